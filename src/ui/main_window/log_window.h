#pragma once

#include <QWidget>
#include <unordered_set>
#include <string>
#include <vector>

#include "engine/run_observer.h"
#include "ui/main_window/log_model.h"
#include "ui/shared/background_work.h"

class QLabel;
class QPushButton;
class QTableView;

namespace vesk {
class Desktop;
}

namespace vesk::ui {

// The window "日志": the rows of the current run and, under them, the button that shows
// the run's log file in the file manager. Owned by the main window and created hidden;
// a close request only hides it (hiddenByUser tells the owner). New rows are followed
// while the list is scrolled to its end; once the user scrolls up, the list stays put
// until they scroll back down. It lists the run's last `capacity` rows and says how
// many older ones it no longer lists (the log file keeps them all).
class LogWindow : public QWidget {
    Q_OBJECT
public:
    // `desktop` outlives the window.
    LogWindow(Desktop& desktop, QWidget* parent, int capacity = LogModel::kCapacity);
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setLocateCaption(const QString& caption);
    void showDropped(long long rows);
    void locateLog();
    // Nothing could show the file: say where it is.
    void tellLogNotShown(const std::string& path);
    // The site column grows to the widest label of the run so far, so none is cut short.
    void fitLabels(const std::vector<LogRow>& rows);
    // The message column fills the window, wider only when a message of the run needs it.
    void fitMessages(const std::vector<LogRow>& rows);
    void fitMessageColumn();
    int messageRoom() const;
    int cellWidth(int textWidth) const;

    Desktop& desktop_;
    LogModel* model_ = nullptr;
    QTableView* list_ = nullptr;
    QLabel* droppedNote_ = nullptr;
    QPushButton* locateButton_ = nullptr;
    std::string logPath_;
    std::unordered_set<std::string> labelsSeen_;  // labels of this run, measured once
    int widestMessage_ = 0;    // cell width of the run's widest message measured
    int unmeasuredBound_ = 0;  // the most a message not measured may need
    int perByte_ = 0;          // the most a byte of a message takes, once measured
    // The file manager is started off the window thread: the desktop waits for the
    // program it starts. One request at a time.
    BackgroundWork locator_;
};

} // namespace vesk::ui
