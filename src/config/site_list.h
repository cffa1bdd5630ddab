#pragma once

// The ordered list of sites that the main window shows as its check-list, one row per
// entry, without the widgets. Every entry has a SiteId that stays with it while the
// list is reordered or the record is modified, so that a run, a model or a batch
// operation can name a site independently of its row. The list tells one observer
// about every change in the shape a list model needs (about-to / done pairs), so a
// window mirrors it one to one. Tick changes are saved to the store at once;
// everything else waits for the next site list save.
//
// Threads: the list belongs to one thread (the window's); only runInProgress() may be
// read from others. While a run holds the lock (setRunInProgress) the list keeps its
// shape and its ticks: edits return RunInProgress.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/config_file.h"
#include "config/site_config.h"
#include "config/site_form.h"

namespace vesk {

// A site's identity for as long as the program runs; never reused. None names no site.
enum class SiteId : std::uint64_t { None = 0 };

struct SiteEntry {
    SiteId id = SiteId::None;
    SiteConfig config;
    bool greyed = false;  // the host's mark: the site does not (any more) run in this run
};

// Told of every change; each "about to" call is followed by its "done" call before
// anything else happens to the list.
class SiteListObserver {
public:
    virtual ~SiteListObserver() = default;
    virtual void rowsAboutToBeInserted(int first, int last) {}
    virtual void rowsInserted(int first, int last) {}
    virtual void rowsAboutToBeRemoved(int first, int last) {}
    virtual void rowsRemoved(int first, int last) {}
    // The row at `from` is going to `to` (its index once it has moved).
    virtual void rowAboutToBeMoved(int from, int to) {}
    virtual void rowMoved(int from, int to) {}
    // The row's record, tick or greyed mark changed.
    virtual void rowChanged(int row) {}
    virtual void currentRowChanged(int row) {}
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
    bool hasRow = false;        // show the current entry with writeToControls
    bool ticksChanged = false;  // the click rules changed ticks
};

class SiteList {
public:
    explicit SiteList(ConfigFile* store = nullptr) : store_(store) {}
    SiteList(const SiteList&) = delete;
    SiteList& operator=(const SiteList&) = delete;

    void setStore(ConfigFile* store) { store_ = store; }
    void setObserver(SiteListObserver* observer) { observer_ = observer; }

    int size() const { return static_cast<int>(entries_.size()); }
    bool validRow(int row) const { return row >= 0 && row < size(); }
    const SiteEntry& entry(int row) const { return entries_.at(static_cast<size_t>(row)); }
    const SiteConfig& config(int row) const { return entry(row).config; }
    SiteId idAt(int row) const { return validRow(row) ? entry(row).id : SiteId::None; }
    // The row of the site, -1 when it is not (any more) in the list.
    int rowOf(SiteId id) const;
    std::string rowText(int row) const { return SiteKey(config(row)); }
    bool isTicked(int row) const { return config(row).enabled; }
    int currentRow() const { return current_; }
    int clickAnchor() const { return anchor_; }
    // The first row whose SiteKey is exactly `key`, skipping `except`; -1 for none.
    int findSiteKey(std::string_view key, int except = -1) const;

    // Set by the run controller for the length of a run.
    void setRunInProgress(bool running) { running_ = running; }
    bool runInProgress() const { return running_; }

    // The add and modify buttons. Silent callers ignore the message.
    SiteOpResult addSite(const SiteFormValues& form);
    // ctrlHeld: the Ctrl key is down, which drops the site's date-directory formats. A
    // form without a column tree keeps the record's target columns.
    SiteOpResult modifySite(const SiteFormValues& form, bool ctrlHeld, int row = -1);
    // Removes the current row; the row now at its place (or the one before) becomes
    // current, and the window then performs select().
    SiteOpResult deleteSite();
    SiteOpResult clear();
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
    void setCurrentRow(int row);

    // Loading and importing: appends with its tick, the current row unchanged.
    int appendLoaded(SiteConfig site);
    // A record replaced outside the form (a column tree read, an import's extra fields);
    // refused during a run.
    SiteOpResult replaceConfig(int row, SiteConfig site);
    // What a run learned about a site; taken also during a run. False when the site is gone.
    bool setColumnDateDirs(SiteId id, DateDirList dirs);
    // The host's greyed mark of a row (a run greys the sites that do not run).
    void setGreyed(SiteId id, bool greyed);
    void clearGreyed();

private:
    SiteOpResult move(int delta, const char* noRowMessage);
    void changed(int row);
    template <class F>
    void inOneSave(F&& f);
    // Every change of a record goes through here, so that the key index follows it.
    void setConfig(SiteEntry& entry, SiteConfig site);
    void forgetKey(const SiteEntry& entry);

    ConfigFile* store_;
    SiteListObserver* observer_ = nullptr;
    std::vector<SiteEntry> entries_;
    // The sites by SiteKey and the rows by id, so that adding a site (an import of
    // thousands of lines adds one a line) never walks the whole list. The row index is
    // rebuilt on demand after a removal.
    std::unordered_map<std::string, std::vector<SiteId>> keys_;
    mutable std::unordered_map<std::uint64_t, int> rows_;
    mutable bool rowsValid_ = true;
    std::uint64_t lastId_ = 0;
    int current_ = -1;
    int anchor_ = 0;
    std::atomic<bool> running_{false};
};

} // namespace vesk
