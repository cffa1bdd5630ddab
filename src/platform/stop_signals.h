#pragma once

// Stop requests from outside a program without a window (on POSIX systems SIGINT,
// SIGTERM and SIGHUP, the last when its terminal goes away), taken by one watcher
// thread so that they reach the work as a call, which ends it through its summary,
// instead of ending the process half-way. The watcher sleeps until a request comes or
// the work ends, so a command ends as soon as its work does.

#include <functional>
#include <memory>

namespace vesk {

class StopSignals {
public:
    // Call first in main, before any other thread exists: from then on the stop
    // requests wait for a watcher instead of ending the process, and a closed output
    // (SIGPIPE) makes a write fail instead of ending the process.
    static void prepareProcess();

    // Starts watching. A request that comes before there is anything to stop is kept.
    StopSignals();
    // finish().
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Every request from now on calls `stop` on the watcher's thread; one that came
    // earlier calls it at once, on the caller's thread.
    void onStop(std::function<void()> stop);
    // Until the next onStop, a request ends the process at once, as it would without a
    // watcher: for a wait before anything has been changed (input being typed).
    void endProcessOnStop();
    // Whether a request has come.
    bool requested() const;
    // The work has ended: the watcher ends now, without waiting for a request, and
    // `stop` is not called once this has returned.
    void finish();

private:
    struct Watcher;
    std::unique_ptr<Watcher> watcher_;
};

} // namespace vesk
