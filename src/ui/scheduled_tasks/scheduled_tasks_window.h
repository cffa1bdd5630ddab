#pragma once

// The scheduled-tasks window: a list of times of day at which the main window's update
// run starts by itself, unattended, every day, while the task runs. It belongs to the
// main window and never blocks it. Everything here runs on the window thread.

#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

#include "engine/task_schedule.h"
#include "engine/time_points.h"
#include "text/date_time.h"
#include "ui/scheduled_tasks/schedule_host.h"

class QCheckBox;
class QCloseEvent;
class QLineEdit;
class QListView;
class QPushButton;
class QTimer;

namespace vesk {
class ConfigFile;
}

namespace vesk::ui {

class TimePointModel;

class ScheduledTasksWindow : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<DateTime()>;

    // Loads the time points of `programDir` (engine path text) and the auto-start box
    // from `config`. The window is a top-level window of `owner`. Closed while the task
    // is stopped it deletes itself (keep it in a QPointer); closed while the task runs
    // it only hides, and show() brings it back with the task still running. The rows
    // reach their file at start and at close, so the owner closes it before exiting.
    ScheduledTasksWindow(std::string_view programDir, ConfigFile& config, ScheduleHost& host,
                         QWidget* owner = nullptr);
    ~ScheduledTasksWindow() override;

    // A click on 按钮开始任务: starts the task when stopped, otherwise asks it to stop at
    // the next tick.
    void pressStart();
    // The task's timer is on: running, or stopping until the next tick.
    bool taskRunning() const;

    // What the task reads as the time (DateTime::now unless replaced).
    void setClock(Clock clock);
    // The sound of a fired time point (QApplication::beep unless replaced).
    void setBeep(std::function<void()> beep);
    // The period of the task's timer, 1000 ms unless changed.
    void setTickInterval(int milliseconds);
    // One tick of the task's timer.
    void step();

    TimePointModel* model() const { return model_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    enum class TaskState { Stopped, Running, Stopping };

    void buildControls();
    void connectControls();
    void setTaskState(TaskState state);
    void loadPoints();
    void savePoints(QWidget* messageOwner);
    QWidget* messageOwner();
    void currentRowChanged(int row);
    void showCurrentRow();
    void addPoint();
    void modifyPoint();
    void deletePoint();
    void clearPoints();

    TimePointFile file_;
    ConfigFile& config_;
    ScheduleHost& host_;
    Clock clock_;
    std::function<void()> beep_;
    TaskSchedule schedule_;
    TaskState state_ = TaskState::Stopped;

    TimePointModel* model_ = nullptr;
    QPushButton* statusButton_ = nullptr;
    QListView* listView_ = nullptr;
    QPushButton* readTimeButton_ = nullptr;
    QLineEdit* timeEdit_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* modifyButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QCheckBox* autoStartBox_ = nullptr;
    QTimer* timer_ = nullptr;
};

// The window's caption and the texts a user reads in it.
QString scheduledTasksCaption();
QString scheduleHelpText();

} // namespace vesk::ui
