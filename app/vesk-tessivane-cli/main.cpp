#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <vector>

#include "console.h"
#else
#include <csignal>
#include <pthread.h>
#include <unistd.h>
#endif

#include "command_line.h"
#include "headless/headless_batch.h"
#include "headless/headless_runner.h"
#include "headless/headless_schedule.h"
#include "headless/headless_sites.h"
#include "http/threaded_request.h"

namespace {

#ifdef _WIN32
// The console's stop events stand for the signals.
struct ConsoleEvents {};
int runStoppable(ConsoleEvents, const std::function<int()>& work, const std::function<void()>& stop) {
    return vesk::cli::runStoppableOnConsole(work, stop);
}
#else
// Runs `work` while SIGINT and SIGTERM become `stop` calls, taken by one thread with
// sigtimedwait (the signals are blocked in every thread).
int runStoppable(const sigset_t& stopSignals, const std::function<int()>& work, const std::function<void()>& stop) {
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        const timespec tick{0, 200 * 1000 * 1000};
        while (!done) {
            if (sigtimedwait(&stopSignals, nullptr, &tick) > 0) stop();
        }
    });
    const int code = work();
    done = true;
    watcher.join();
    // Requests given up on a time-out may still be closing their connections.
    vesk::ThreadedRequest::waitForTransfers(std::chrono::seconds(5));
    return code;
}
#endif

std::string readStandardInput() {
    std::string bytes;
    char buffer[65536];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, stdin)) bytes.append(buffer, n);
    return bytes;
}

// The schedule's clock: the time of day given, on today's date, running on in real time.
vesk::HeadlessSchedule::Clock clockFrom(int secondOfDay) {
    vesk::DateTime base = vesk::DateTime::now();
    base.hour = secondOfDay / 3600;
    base.minute = secondOfDay / 60 % 60;
    base.second = secondOfDay % 60;
    const auto started = std::chrono::steady_clock::now();
    return [base, started] {
        const auto elapsed = std::chrono::steady_clock::now() - started;
        return base.addSeconds(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    };
}

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    const ConsoleEvents stopSignals;
    vesk::cli::useUtf8Console();
    std::vector<std::string> utf8Args = vesk::cli::consoleArguments();
    std::vector<char*> utf8Argv;
    for (std::string& a : utf8Args) utf8Argv.push_back(a.data());
    utf8Argv.push_back(nullptr);
    argc = static_cast<int>(utf8Args.size());
    argv = utf8Argv.data();
    _setmode(_fileno(stdin), _O_BINARY);  // the bytes as they are, CR LF included
#else
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
#endif

    using namespace vesk;
    cli::CommandLine line;
    if (const std::optional<int> code = cli::parseCommandLine(argc, argv, line)) return *code;

    HeadlessSession session(stdout, stderr);
    if (line.command == cli::Command::Init) {
        const int code = session.create(line.configPath);
        if (code == headless::kExitDone)
            session.print("a new configuration with no site: " + line.configPath +
                          "\nadd sites with: vesk-tessivane-cli sites add --config \"" + line.configPath + "\"");
        return code;
    }
    if (const int code = session.open(line.configPath); code != headless::kExitDone) return code;
    auto desktop = makeSystemDesktop();

    switch (line.command) {
    case cli::Command::Run: {
        HeadlessRunner runner(*desktop, session,
                              line.allowShutdown ? HeadlessShutdown::Allowed : HeadlessShutdown::NeedsFlag);
        const StartTrigger trigger = line.wildcard ? StartTrigger::RightClick : StartTrigger::LeftClick;
        return runStoppable(stopSignals, [&] { return runner.run(trigger); }, [&] { runner.requestStop(); });
    }
    case cli::Command::Schedule: {
        HeadlessSchedule schedule(*desktop, session,
                                  line.clockFrom ? clockFrom(*line.clockFrom) : HeadlessSchedule::Clock(DateTime::now),
                                  line.allowShutdown ? HeadlessShutdown::Allowed : HeadlessShutdown::NeedsFlag);
        if (const int code = schedule.prepare(); code != headless::kExitDone) return code;
        return runStoppable(stopSignals, [&] { return schedule.run(); }, [&] { schedule.requestStop(); });
    }
    case cli::Command::Sites: {
        HeadlessSites sites(session, line.sites);
        if (const int code = sites.prepare(); code != headless::kExitDone) return code;
        if (sites.needsStandardInput()) {
            // Nothing has changed yet: a stop signal while the input is awaited simply ends the program.
#ifdef _WIN32
            if (_isatty(_fileno(stdin))) std::fputs("reading from standard input; end it with Ctrl-Z and Enter\n", stderr);
            const std::string input = readStandardInput();
#else
            if (isatty(STDIN_FILENO)) std::fputs("reading from standard input; end it with Ctrl-D\n", stderr);
            pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
            const std::string input = readStandardInput();
            pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
#endif
            if (const int code = sites.takeStandardInput(input); code != headless::kExitDone) return code;
        }
        return runStoppable(stopSignals, [&] { return sites.run(); }, [&] { sites.requestStop(); });
    }
    case cli::Command::Init: break;
    case cli::Command::Batch: {
        HeadlessBatch batch(session, line.batch);
        if (const int code = batch.prepare(); code != headless::kExitDone) return code;
        return runStoppable(stopSignals, [&] { return batch.run(); }, [&] { batch.requestStop(); });
    }
    }
    return headless::kExitUsage;
}
