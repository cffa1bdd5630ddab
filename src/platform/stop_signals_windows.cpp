#include "platform/stop_signals.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// The console's events stand for the signals: Ctrl+C and Ctrl+Break for SIGINT, the
// console window's closing, a log-off and a shutdown for SIGTERM and SIGHUP. Windows
// runs the handler on a thread of its own and ends the process once a closing
// console's handler returns (five seconds on at the latest): that handler waits for
// the work to end.
namespace vesk {
namespace {

std::mutex watchersMutex;
// The watching object's request, guarded by watchersMutex; empty when none watches.
std::function<bool(DWORD)> currentRequest;

} // namespace

struct StopSignals::Watcher {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> stop;  // guarded by mutex
    bool endProcess = false;     // guarded by mutex
    bool requested = false;      // guarded by mutex
    bool pending = false;        // a request the thread has still to pass on
    bool finishing = false;      // guarded by mutex
    std::thread thread;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return pending || finishing; });
            if (finishing) return;
            pending = false;
            if (stop) stop();
        }
    }

    // From the console's handler thread; true when the event was taken.
    bool request(DWORD event) {
        std::unique_lock lock(mutex);
        if (finishing) return false;
        if (endProcess) return false;  // the default: the process ends
        requested = true;
        pending = true;
        changed.notify_all();
        if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
            changed.wait_for(lock, std::chrono::milliseconds(4500), [this] { return finishing; });
        return true;
    }
};

namespace {

BOOL WINAPI onConsoleEvent(DWORD event) {
    std::lock_guard lock(watchersMutex);
    return currentRequest && currentRequest(event) ? TRUE : FALSE;
}

} // namespace

void StopSignals::prepareProcess() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

StopSignals::StopSignals() : watcher_(std::make_unique<Watcher>()) {
    watcher_->thread = std::thread([w = watcher_.get()] { w->run(); });
    std::lock_guard lock(watchersMutex);
    currentRequest = [w = watcher_.get()](DWORD event) { return w->request(event); };
}

StopSignals::~StopSignals() {
    finish();
    std::lock_guard lock(watchersMutex);
    currentRequest = nullptr;
}

void StopSignals::onStop(std::function<void()> stop) {
    std::lock_guard lock(watcher_->mutex);
    if (watcher_->finishing) return;
    watcher_->endProcess = false;
    watcher_->stop = std::move(stop);
    if (watcher_->requested && watcher_->stop) watcher_->stop();
}

void StopSignals::endProcessOnStop() {
    std::lock_guard lock(watcher_->mutex);
    watcher_->stop = nullptr;
    watcher_->endProcess = true;
}

bool StopSignals::requested() const {
    std::lock_guard lock(watcher_->mutex);
    return watcher_->requested;
}

void StopSignals::finish() {
    if (!watcher_->thread.joinable()) return;
    {
        std::lock_guard lock(watcher_->mutex);
        watcher_->finishing = true;
        watcher_->stop = nullptr;
    }
    watcher_->changed.notify_all();
    watcher_->thread.join();
}

} // namespace vesk
