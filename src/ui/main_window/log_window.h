#pragma once

#include <QWidget>
#include <atomic>
#include <unordered_set>
#include <string>
#include <thread>
#include <vector>

#include "engine/run_observer.h"

class QPushButton;
class QTableView;

namespace vesk {
class Desktop;
}

namespace vesk::ui {

class LogModel;

// The window "日志": the rows of the current run and, under them, the button that shows
// the run's log file in the file manager. Owned by the main window and created hidden;
// a close request only hides it (hiddenByUser tells the owner). New rows are followed
// while the list is scrolled to its end; once the user scrolls up, the list stays put
// until they scroll back down.
class LogWindow : public QWidget {
    Q_OBJECT
public:
    // `desktop` outlives the window.
    LogWindow(Desktop& desktop, QWidget* parent);
    ~LogWindow() override;

    LogModel* model() const { return model_; }
    // The current run's log file (GBK), "" before the first run or without a file.
    const std::string& logPath() const { return logPath_; }

public slots:
    // A new run: its rows replace the old ones; `path` is "" when it has no file.
    void logOpened(const std::string& path);
    void appendRows(const std::vector<vesk::LogRow>& rows);
    void bringToFront();

signals:
    // The user (or anyone) asked the window to close; it is hidden instead.
    void hiddenByUser();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setLocateCaption(const QString& caption);
    void locateLog();
    // The site column grows to the widest label of the run so far, so none is cut short.
    void fitLabels(const std::vector<LogRow>& rows);

    Desktop& desktop_;
    LogModel* model_ = nullptr;
    QTableView* list_ = nullptr;
    QPushButton* locateButton_ = nullptr;
    std::string logPath_;
    std::unordered_set<std::string> labelsSeen_;  // labels of this run, measured once
    // The file manager is started off the window thread: the desktop waits for the
    // program it starts. One request at a time; last member, so it is joined first.
    std::atomic<bool> locating_{false};
    std::jthread locator_;
};

} // namespace vesk::ui
