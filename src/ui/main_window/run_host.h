#pragma once

// Carries a run's reports from the engine's threads onto the thread the host lives on
// (the window's), where they come out as signals in the order the engine made them.
//
// The engine calls observer() from any thread. Each call is put into one buffer under
// a lock and returns at once; a single queued drain is pending at any time (posted
// when the buffer goes from empty to non-empty), and the drain takes everything and
// emits it, rows that follow each other as one logRows batch. So a flood of rows costs
// the window a few large batches rather than one event per row, and no signal ever
// overtakes an earlier call (runFinished comes after the last rows).
//
// The signals are emitted on the host's thread with engine types (GBK text); connect
// widgets directly. The observer and the signals cannot share one class: several
// signals have the very signatures of the RunObserver calls, so the engine's side is
// a separate object owned by the host.
//
// Lifetime: whoever calls observer() (the UpdateRunController) must have stopped
// calling before the host is destroyed; the drains still queued then are dropped.

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "engine/run_observer.h"
#include "ui/shared/engine_metatypes.h"

namespace vesk::ui {

class RunHost : public QObject {
    Q_OBJECT
public:
    explicit RunHost(QObject* parent = nullptr);
    ~RunHost() override;

    // What the engine reports to: give it to the UpdateRunController.
    RunObserver& observer();

signals:
    void runStateChanged(vesk::RunState state);
    // "" when the run has no log file.
    void logOpened(const std::string& path);
    void logRows(const std::vector<vesk::LogRow>& rows);
    void siteStateChanged(vesk::SiteId site, vesk::SitePhase phase, vesk::SiteCounts counts);
    void dateDirsLearned(vesk::SiteId site, const vesk::DateDirList& dirs);
    void runFinished(const vesk::RunEnd& end);

private:
    class Inbox;
    void drain();

    std::unique_ptr<Inbox> inbox_;
    bool draining_ = false;
};

} // namespace vesk::ui
