#pragma once

// The command line of vesk-tessivane-cli: its subcommands and their options, read into
// what the engine's headless commands take (paths already turned into engine text).

#include <optional>
#include <string>

#include "headless/headless_batch.h"
#include "headless/headless_sites.h"

namespace vesk::cli {

enum class Command { Run, Schedule, Batch, Init, Sites };

struct CommandLine {
    Command command = Command::Run;
    std::string configPath;  // engine text
    // run
    bool wildcard = false;
    bool allowShutdown = false;
    // schedule: the second of the day the schedule's clock starts from (tests only)
    std::optional<int> clockFrom;
    // columns, delete-articles, delete-columns, create-columns
    HeadlessBatchRequest batch;
    // sites list, add, remove, tick, untick, export, import
    HeadlessSitesRequest sites;
};

// Reads the arguments into `line`. None when a subcommand is to run; otherwise the
// exit status, the help or version already on standard output, or the reason for
// bad arguments on standard error (status 2).
std::optional<int> parseCommandLine(int argc, char** argv, CommandLine& line);

} // namespace vesk::cli
