#pragma once

// One update run without a window: `vesk-tessivane-cli run --config FILE [--wildcard]`.
// The folder of FILE is the program directory (the run log and the login failure dump
// go there); the run takes the global settings and the ticked sites of FILE, prints
// every log row, and saves the site list at the end when the sites learned
// date-directory formats, so that they persist. A configuration or run log that could
// not be written is said on the error stream and in the exit status.

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/site_list.h"
#include "engine/run_log.h"
#include "engine/update_run.h"
#include "platform/desktop.h"

namespace vesk {

class HeadlessRunner {
public:
    static constexpr int kExitDone = 0;
    static constexpr int kExitUsage = 2;
    static constexpr int kExitNotSaved = 3;  // the configuration or the run log could not be written

    HeadlessRunner(Desktop& desktop, std::FILE* out, std::FILE* err);
    ~HeadlessRunner();

    // Reads the arguments and opens the configuration. kExitDone when ready to run,
    // else kExitUsage with the reason on the error stream.
    int prepare(const std::vector<std::string>& args);
    // Runs the update to its summary, saves what it learned, and returns the exit code.
    int run();
    // A stop request from any thread (a signal): the run ends through its summary.
    void requestStop();

    static std::string usage();

private:
    class Printer;
    // Tells of a configuration that could not be written: a row and the error stream.
    void reportNotSaved(int error);

    Desktop& desktop_;
    std::FILE* out_;
    std::FILE* err_;
    bool wildcard_ = false;
    bool allowShutdown_ = false;
    std::string programDir_;
    std::string configPath_;
    ConfigFile config_;
    SiteList sites_;
    GlobalSettings settings_;
    std::unique_ptr<SettingsRunOptions> options_;
    std::unique_ptr<Printer> printer_;
    std::unique_ptr<RunLog> log_;
    std::unique_ptr<UpdateRunController> controller_;
    std::atomic<bool> stopRequested_{false};
};

} // namespace vesk
