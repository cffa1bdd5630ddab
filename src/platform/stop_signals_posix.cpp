#include "platform/stop_signals.h"

#include <csignal>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace vesk {
namespace {

sigset_t stopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

struct StopSignals::Watcher {
    std::mutex mutex;
    std::function<void()> stop;  // guarded by mutex
    bool endProcess = false;     // guarded by mutex
    bool requested = false;      // guarded by mutex
    bool finishing = false;      // guarded by mutex
    std::thread thread;

    void run() {
        const sigset_t set = stopSignalSet();
        // So that finish()'s signal waits here even where prepareProcess() was not called.
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0) continue;
            std::lock_guard lock(mutex);
            // finish() wakes the watcher with a signal of the set, sent to it alone.
            if (finishing) return;
            if (endProcess) {
                // The signal's own default action, as if nobody had been watching.
                std::signal(signal, SIG_DFL);
                sigset_t one;
                sigemptyset(&one);
                sigaddset(&one, signal);
                pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
                raise(signal);
            }
            requested = true;
            if (stop) stop();
        }
    }
};

void StopSignals::prepareProcess() {
    // Blocked in this thread, so in every thread started from it: only sigwait takes them.
    const sigset_t set = stopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A reader that went away (`| head`) is lost output, not a reason to stop the work.
    std::signal(SIGPIPE, SIG_IGN);
}

StopSignals::StopSignals() : watcher_(std::make_unique<Watcher>()) {
    watcher_->thread = std::thread([w = watcher_.get()] { w->run(); });
}

StopSignals::~StopSignals() { finish(); }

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
    pthread_kill(watcher_->thread.native_handle(), SIGTERM);
    watcher_->thread.join();
}

} // namespace vesk
