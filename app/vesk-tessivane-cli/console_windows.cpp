#include "console.h"

#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "http/threaded_request.h"
#include "platform/windows_text.h"

namespace vesk::cli {
namespace {

std::mutex stopMutex;
std::condition_variable stopChanged;
bool stopAsked = false;
bool workEnded = false;

BOOL WINAPI onConsoleEvent(DWORD event) {
    std::unique_lock lock(stopMutex);
    stopAsked = true;
    stopChanged.notify_all();
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The process ends when this returns, and five seconds on at the latest.
        stopChanged.wait_for(lock, std::chrono::milliseconds(4500), [] { return workEnded; });
    }
    return TRUE;
}

} // namespace

std::vector<std::string> consoleArguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; wide && i < count; ++i) args.push_back(windows::narrow(wide[i]));
    if (wide) LocalFree(wide);
    return args;
}

void useUtf8Console() { SetConsoleOutputCP(CP_UTF8); }

int runStoppableOnConsole(const std::function<int()>& work, const std::function<void()>& stop) {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    std::thread watcher([&] {
        std::unique_lock lock(stopMutex);
        while (!workEnded) {
            stopChanged.wait(lock, [] { return stopAsked || workEnded; });
            if (stopAsked && !workEnded) {
                stopAsked = false;
                lock.unlock();
                stop();
                lock.lock();
            }
        }
    });
    const int code = work();
    {
        std::lock_guard lock(stopMutex);
        workEnded = true;
    }
    stopChanged.notify_all();
    watcher.join();
    // Requests given up on a time-out may still be closing their connections.
    ThreadedRequest::waitForTransfers(std::chrono::seconds(5));
    return code;
}

} // namespace vesk::cli
