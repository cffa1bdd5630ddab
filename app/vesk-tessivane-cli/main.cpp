#include <chrono>
#include <cstdio>
#include <cstdint>
#include <string>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <vector>

#include "console.h"
#else
#include <unistd.h>
#endif

#include "command_line.h"
#include "headless/headless_batch.h"
#include "headless/headless_runner.h"
#include "headless/headless_schedule.h"
#include "headless/headless_sites.h"
#include "platform/stop_signals.h"

namespace {

// Up to one byte past the limit, so that what is longer can be told apart and refused.
std::string readStandardInput(std::uint64_t limit) {
    std::string bytes;
    char buffer[65536];
    while (bytes.size() <= limit)
        if (const size_t n = std::fread(buffer, 1, sizeof buffer, stdin)) bytes.append(buffer, n);
        else break;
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
    using namespace vesk;
    // Before anything that can wait: a stop request must reach the work, whatever comes.
    StopSignals::prepareProcess();
    StopSignals signals;
#ifdef _WIN32
    cli::useUtf8Console();
    std::vector<std::string> utf8Args = cli::consoleArguments();
    std::vector<char*> utf8Argv;
    for (std::string& a : utf8Args) utf8Argv.push_back(a.data());
    utf8Argv.push_back(nullptr);
    argc = static_cast<int>(utf8Args.size());
    argv = utf8Argv.data();
    _setmode(_fileno(stdin), _O_BINARY);  // the bytes as they are, CR LF included
#endif

    cli::CommandLine line;
    if (const std::optional<int> code = cli::parseCommandLine(argc, argv, line)) return *code;

    HeadlessSession session(stdout, stderr);
    if (line.command == cli::Command::Init) {
        const int code = session.create(line.configPath);
        if (code == headless::kExitDone)
            session.print("a new configuration with no site: " + line.configPath +
                          "\nadd sites with: vesk-tessivane-cli sites add --config \"" + line.configPath + "\"");
        return session.finish(code);
    }
    if (const int code = session.open(line.configPath); code != headless::kExitDone) return code;
    auto desktop = makeSystemDesktop();

    // Each command takes the stop requests for as long as it lives; the watcher ends
    // with its work, so the process ends right after its last row.
    int code = headless::kExitUsage;
    switch (line.command) {
    case cli::Command::Run: {
        HeadlessRunner runner(*desktop, session,
                              line.allowShutdown ? HeadlessShutdown::Allowed : HeadlessShutdown::NeedsFlag);
        signals.onStop([&] { runner.requestStop(); });
        code = runner.run(line.wildcard ? StartTrigger::RightClick : StartTrigger::LeftClick);
        signals.finish();
        break;
    }
    case cli::Command::Schedule: {
        HeadlessSchedule schedule(*desktop, session,
                                  line.clockFrom ? clockFrom(*line.clockFrom) : HeadlessSchedule::Clock(DateTime::now),
                                  line.allowShutdown ? HeadlessShutdown::Allowed : HeadlessShutdown::NeedsFlag);
        signals.onStop([&] { schedule.requestStop(); });
        code = schedule.prepare();
        if (code == headless::kExitDone) code = schedule.run();
        signals.finish();
        break;
    }
    case cli::Command::Sites: {
        HeadlessSites sites(session, line.sites);
        code = sites.prepare();
        if (code == headless::kExitDone && sites.needsStandardInput()) {
            // Nothing has changed yet: a stop while the input is awaited simply ends the program.
#ifdef _WIN32
            if (_isatty(_fileno(stdin))) std::fputs("reading from standard input; end it with Ctrl-Z and Enter\n", stderr);
#else
            if (isatty(STDIN_FILENO)) std::fputs("reading from standard input; end it with Ctrl-D\n", stderr);
#endif
            signals.endProcessOnStop();
            code = sites.takeStandardInput(readStandardInput(vesk::headless::kMaxListFileBytes));
        }
        signals.onStop([&] { sites.requestStop(); });
        if (code == headless::kExitDone) code = sites.run();
        signals.finish();
        break;
    }
    case cli::Command::Init: break;
    case cli::Command::Batch: {
        HeadlessBatch batch(session, line.batch);
        signals.onStop([&] { batch.requestStop(); });
        code = batch.prepare();
        if (code == headless::kExitDone) code = batch.run();
        signals.finish();
        break;
    }
    }
    return session.finish(code);
}
