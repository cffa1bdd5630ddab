#pragma once

// What the scheduled-tasks window asks of the main window that owns it. Everything here
// is called on the window thread.

namespace vesk::ui {

class ScheduleHost {
public:
    virtual ~ScheduleHost() = default;
    // True from the start of a run until the controller reports it idle again.
    virtual bool runGoingOn() const = 0;
    // Starts a run in unattended mode: no end message, the log window hidden at the end.
    virtual void startScheduledRun() = 0;
};

} // namespace vesk::ui
