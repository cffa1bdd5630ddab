#pragma once

// What a run reports to its host (the main window, the headless runner).
//
// Threads: calls come from the run's own thread and from its site threads, and
// runStateChanged(Stopping) also from the thread that asked for the stop. No engine
// lock is held during a call, so a call may read the engine (the controller's state,
// the log's rows). Calls made by one thread arrive in the order that thread made them,
// and log rows in the order they were written. A window host only queues each call
// onto its own thread and returns; it never touches a widget from inside a call.
//
// The engine reports states and ids; captions, colours and rows belong to the host.
// Every method has a do-nothing default.

#include <string>

#include "config/site_config.h"
#include "config/site_list.h"

namespace vesk {

// One row of the run log: the time hh:mm:ss, the site label (or "全局"), the message.
// All GBK text.
struct LogRow {
    std::string time;
    std::string label;
    std::string message;
};

enum class RunState { Idle, Running, Stopping };

// Where a site stands in the current run.
enum class SitePhase {
    Waiting,   // ticked, not started (yet)
    Excluded,  // not ticked: does not run in this run
    Running,   // started
    Finished,  // done for this run
};

struct SiteCounts {
    int posted = 0;    // articles posted on the site in this run
    int articles = 0;  // article files found at its last preparation
};

// What the host does once a run has ended.
struct RunEnd {
    enum class Action {
        ShowMessage,  // show `message` ("更新完成！...")
        HideLog,      // a scheduled run: no message; hide the log window if shown
        Shutdown,     // save the global settings, then hand over to the shutdown countdown
    };
    Action action = Action::ShowMessage;
    std::string message;
    int totalPosted = 0;
    bool stopped = false;  // the run was stopped before it ran through
};

class RunObserver {
public:
    virtual ~RunObserver() = default;

    // Idle -> Running at the start, -> Stopping on a stop request, -> Idle after the
    // summary; the list is locked for exactly the time the state is not Idle.
    virtual void runStateChanged(RunState state) {}
    // A new run log: rows cleared; the file is at `path` ("" when none could be made).
    virtual void logOpened(const std::string& path) {}
    virtual void logRow(const LogRow& row) {}
    // At the start for every row (Waiting or Excluded), when a site starts, after each
    // article it posts, and when it finishes. A host greys Excluded and Finished rows
    // until the run is Idle again.
    virtual void siteStateChanged(SiteId site, SitePhase phase, SiteCounts counts) {}
    // A finished site learned date-directory formats: the site's record should take
    // `dirs` (the whole list, old pairs first), on the host's own thread.
    virtual void dateDirsLearned(SiteId site, const DateDirList& dirs) {}
    // The last call of a run, after runStateChanged(Idle).
    virtual void runFinished(const RunEnd& end) {}
};

} // namespace vesk
