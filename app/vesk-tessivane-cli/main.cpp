#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

#include "engine/headless_runner.h"
#include "http/threaded_request.h"

int main(int argc, char** argv) {
    // SIGINT and SIGTERM become stop requests, taken by one thread with sigtimedwait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    auto desktop = vesk::makeSystemDesktop();
    vesk::HeadlessRunner runner(*desktop, stdout, stderr);
    const int prepared = runner.prepare(std::vector<std::string>(argv + 1, argv + argc));
    if (prepared != vesk::HeadlessRunner::kExitDone) return prepared;

    std::atomic<bool> done{false};
    std::thread watcher([&] {
        const timespec tick{0, 200 * 1000 * 1000};
        while (!done) {
            if (sigtimedwait(&stopSignals, nullptr, &tick) > 0) runner.requestStop();
        }
    });
    const int code = runner.run();
    done = true;
    watcher.join();
    // Requests given up on a time-out may still be closing their connections.
    vesk::ThreadedRequest::waitForTransfers(std::chrono::seconds(5));
    return code;
}
