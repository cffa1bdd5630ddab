#pragma once

// The ordered list of sites that the main window shows as its check-list, one row per
// entry, without the widgets: the window mirrors rows (text rowText(i), tick
// isTicked(i)) and current row from here after every operation, shows the messages
// that the operations return, and passes in what only it knows (the form values, the
// Ctrl and Shift keys). Tick changes are saved to the store at once; everything else
// waits for the next site list save.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "config/site_config.h"
#include "config/site_form.h"
#include "engine/site_run_state.h"
#include "http/http_session.h"

namespace vesk {

// One site. Entries stay where they are in memory while the list is reordered, so a
// worker's reference to its entry and the logged-in session both travel with it.
struct SiteEntry {
    SiteConfig config;
    std::unique_ptr<HttpSession> session = std::make_unique<HttpSession>();
    SiteRunState runState;
    bool greyed = false;  // the row is greyed: the site does not (any more) run in this run
};

struct KeyState {
    bool shift = false;
    bool ctrl = false;
};

enum class SiteOpStatus { Done, Invalid, Duplicate, NoCurrentRow, Unchanged, RunInProgress };

struct SiteOpResult {
    SiteOpStatus status = SiteOpStatus::Done;
    // The row added, changed or made current; for Duplicate the matching row.
    int row = -1;
    // An information box to show (empty: none). For Duplicate it is an OK/Cancel
    // question whose OK makes `row` current (selectRow).
    std::string message;
    bool ok() const { return status == SiteOpStatus::Done; }
};

struct SelectResult {
    bool hasRow = false;             // show the current entry with writeToControls
    bool stopButtonEnabled = false;  // enable "停止更新选定站点"
    bool ticksChanged = false;       // the click rules changed ticks: refresh the rows' ticks
};

class SiteList {
public:
    explicit SiteList(ConfigFile* store = nullptr) : store_(store) {}
    void setStore(ConfigFile* store) { store_ = store; }

    int size() const { return static_cast<int>(entries_.size()); }
    bool validRow(int row) const { return row >= 0 && row < size(); }
    SiteEntry& entry(int row) { return *entries_.at(static_cast<size_t>(row)); }
    const SiteEntry& entry(int row) const { return *entries_.at(static_cast<size_t>(row)); }
    std::string rowText(int row) const { return SiteKey(entry(row).config); }
    bool isTicked(int row) const { return entry(row).config.enabled; }
    int currentRow() const { return current_; }
    int clickAnchor() const { return anchor_; }
    // "网站列表(" + rows + ") - ...": the caption of the group box around the list.
    std::string caption() const;
    // The first row whose SiteKey is exactly `key`, skipping `except`; -1 for none.
    int findSiteKey(std::string_view key, int except = -1) const;

    // While a run is going on the list keeps its shape and its ticks.
    void setRunInProgress(bool running) { running_ = running; }
    bool runInProgress() const { return running_; }

    // The add and modify buttons. Silent callers ignore the message.
    SiteOpResult addSite(const SiteFormValues& form);
    // ctrlHeld: the Ctrl key is down, which drops the site's date-directory formats.
    SiteOpResult modifySite(const SiteFormValues& form, bool ctrlHeld, int row = -1);
    // Removes the current row; the row now at its place (or the one before) becomes
    // current, and the window then performs select().
    SiteOpResult deleteSite();
    // The question to ask before clear().
    static std::string clearQuestion();
    void clear();
    SiteOpResult moveUp();
    SiteOpResult moveDown();

    void tickAll();
    void tickNone();
    void invertTicks();
    // The user clicked the tick box of `row` (which makes it current). Returns the tick
    // the row must show: the new one, or during a run the entry's own.
    bool tickChanged(int row, bool ticked);
    // Writes the row's tick into its section at once and into the entry.
    void tickSave(int row, bool ticked);

    // A row became current by a click: the click rules with the keys held down now.
    SelectResult select(KeyState keys = {});
    SelectResult selectRow(int row, KeyState keys = {});
    void setCurrentRow(int row) { current_ = validRow(row) ? row : -1; }

    // Loading and importing: appends with its tick, the current row unchanged.
    int appendLoaded(SiteConfig site);

private:
    SiteOpResult move(int delta, const char* noRowMessage);
    template <class F>
    void inOneSave(F&& f);

    ConfigFile* store_;
    std::vector<std::unique_ptr<SiteEntry>> entries_;
    int current_ = -1;
    int anchor_ = 0;
    bool running_ = false;
};

} // namespace vesk
