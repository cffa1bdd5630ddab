#pragma once

// Update runs without a window, on an opened session: `vesk-tessivane-cli run` runs one,
// the scheduled task one per time point. The run takes the global settings and the
// ticked sites of the configuration, prints every log row, and at its end saves the
// site list when the sites learned date-directory formats, so that they persist. A
// configuration or run log that could not be written is said on the error stream and
// in the result.

#include <atomic>
#include <chrono>
#include <memory>

#include "headless/headless_session.h"
#include "engine/run_log.h"
#include "engine/update_run.h"
#include "platform/desktop.h"

namespace vesk {

// What a run that ends with the shutdown option set does.
enum class HeadlessShutdown {
    Allowed,   // shuts the machine down (`run --allow-shutdown`)
    NeedsFlag, // says that it does so only with --allow-shutdown (the run, or the task, goes on)
};

class HeadlessRunner {
public:
    HeadlessRunner(Desktop& desktop, HeadlessSession& session, HeadlessShutdown shutdown);
    ~HeadlessRunner();

    // Starts a run; false when one is going on (it has not been finished yet).
    bool start(StartTrigger trigger);
    // Whether a run has been started and not finished.
    bool running() const { return started_; }
    // Waits at most `timeout` for the run's end; true once it has ended.
    bool waitForEnd(std::chrono::milliseconds timeout);
    // After the end: saves what the run learned and follows its end. kExitDone, or
    // kExitNotSaved when the configuration or the run log could not be written.
    int finish();
    // start, wait for the end, finish.
    int run(StartTrigger trigger);
    // A stop request from any thread (a signal): the run in progress, and any started
    // afterwards, ends through its summary.
    void requestStop();

private:
    class Printer;
    void reportNotSaved(int error);

    Desktop& desktop_;
    HeadlessSession& session_;
    HeadlessShutdown shutdown_;
    std::unique_ptr<SettingsRunOptions> options_;
    std::unique_ptr<Printer> printer_;
    std::unique_ptr<RunLog> log_;
    std::unique_ptr<UpdateRunController> controller_;
    bool started_ = false;
    std::atomic<bool> stopRequested_{false};
};

} // namespace vesk
