#pragma once

// Work off the window thread, the one way the window layer does it. The work runs on a
// std::jthread of its own and takes a stop token (a stop also ends the request in
// flight). What it posts, and what it hands back when done, runs later on the window
// thread in the order it was sent, unless the context object has gone by then or the
// work was cancelled. Destroying a BackgroundWork asks its work to stop and waits for
// its thread; nothing is ever left running on its own.
//
// Window thread only, except Post, which the work calls from its thread.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

namespace vesk::ui {

class BackgroundWork {
    struct Shared;

public:
    // Runs something on the window thread later, after everything posted before it.
    class Post {
    public:
        void operator()(std::function<void()> onWindowThread) const;

    private:
        friend class BackgroundWork;
        explicit Post(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        std::shared_ptr<Shared> shared_;
    };
    // What a work hands back: run on the window thread once the work is over.
    using Completion = std::function<void()>;
    using Work = std::function<Completion(std::stop_token, const Post&)>;

    BackgroundWork() = default;
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Starts `work` for `context`; a work started before is cancelled first.
    void start(QObject* context, Work work);

    // The common case: `done(result)` on the window thread with what `work(stop)` returns.
    template <class Function, class Done>
    void run(QObject* context, Function work, Done done) {
        using Result = std::invoke_result_t<Function&, std::stop_token>;
        start(context, [work = std::move(work), done = std::move(done)](std::stop_token stop,
                                                                        const Post&) mutable -> Completion {
            auto result = std::make_shared<Result>(work(stop));
            return [done = std::move(done), result] { done(std::move(*result)); };
        });
    }

    void requestStop();
    // Whether the work now or last started was asked to stop.
    bool stopRequested() const;
    // From start() until its completion has run (or has been dropped).
    bool busy() const;
    // Asks the work to stop, waits for its thread and drops what it still had for the
    // window thread.
    void cancel();

private:
    std::shared_ptr<Shared> shared_;
    std::jthread thread_;
};

} // namespace vesk::ui
