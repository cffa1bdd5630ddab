#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vesk {

// One row of the run log: the time hh:mm:ss, the site label (or "全局"), the message.
// All GBK text.
struct LogRow {
    std::string time;
    std::string label;
    std::string message;
};

// What a run reports to its host (the main window, or the headless runner). Calls come
// from the controlling thread and from site worker threads; a window host must carry
// them onto its own thread. Every method has a do-nothing default.
class RunObserver {
public:
    virtual ~RunObserver() = default;

    // A new run log: rows cleared, the log file is at `path` ("" when it could not be
    // created); `buttonCaption` is the text of the locate-log button.
    virtual void logOpened(const std::string& path, const std::string& buttonCaption) {}
    virtual void logRow(const LogRow& row) {}

    // The start button's caption ("开始站群更新", "停止站群更新", "正在停止中..").
    virtual void startCaptionChanged(const std::string& caption) {}
    // The site-list and list buttons are locked for the run, or unlocked after it.
    virtual void runControlsLocked(bool locked) {}
    // A site row (0-based) greyed for the rest of the run, or back to normal.
    virtual void siteRowGreyed(int row, bool greyed) {}
    // The "停止更新选定站点" button: visible during a run; enabled or not.
    virtual void stopSiteButtonVisible(bool visible) {}
    virtual void stopSiteButtonEnabled(bool enabled) {}
    // A finished site learned date-directory formats: its record should take `dirs`
    // (the whole list, old pairs first) on the host's own thread.
    virtual void columnDateDirsLearned(int row, const std::vector<std::pair<std::string, std::string>>& dirs) {}
};

} // namespace vesk
