#pragma once

// Passes a run's observer calls on in the order they were made, one at a time, and
// never while a lock of the engine is held: a caller queues a call under its own lock
// (so the order of the calls is the order of the changes they report), lets go of the
// lock, and then delivers. Whichever caller finds nobody delivering hands on
// everything pending; the others return at once.

#include <functional>
#include <mutex>
#include <vector>

#include "engine/run_observer.h"

namespace vesk {

class ObserverChannel {
public:
    using Call = std::function<void(RunObserver&)>;

    explicit ObserverChannel(RunObserver* target = nullptr) : target_(target) {}
    void setTarget(RunObserver* target);

    // Queues a call. True when the caller must call deliver() once it holds no lock.
    [[nodiscard]] bool enqueue(Call call);
    void deliver();
    // enqueue() and deliver() for a caller that holds no lock.
    void post(Call call);

private:
    std::mutex mutex_;
    RunObserver* target_;
    std::vector<Call> pending_;
    bool delivering_ = false;
};

} // namespace vesk
