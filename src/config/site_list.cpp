/*
 * Keeps the sites in row order together with two indexes: keys_ finds sites by their key, and
 * rows_ finds a row by its id. Because keys_ holds ids and not rows, reordering leaves it
 * untouched, and only rows_ has to be corrected or rebuilt. Add and modify read the form, validate
 * it, look for a duplicate and only then touch the list. Edits by the user are refused while
 * running_ is set, whereas the date directories and greyed marks are still taken. Ticks go to the
 * store as they are set.
 */
#include "config/site_list.h"

#include <algorithm>

#include "config/site_fields.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

std::string duplicateQuestion(const SiteConfig& site) {
    return "网站列表中已存在相同的‘域名(用户名)’：" + site.domain + "(" + site.userName +
           ")\r\n\r\n请更改域名、用户名，或者点击‘确定’按钮定位相同项目";
}

// Shared by the operations a run blocks; the message is empty, so no box is shown.
const SiteOpResult kRefusedDuringRun{SiteOpStatus::RunInProgress, -1, {}};

} // namespace

// The row index is a cache that this const method may refill. After a removal the first lookup
// walks the list once, and later ones use the map again.
int SiteList::rowOf(SiteId id) const {
    if (id == SiteId::None) return -1;
    if (!rowsValid_) {
        rows_.clear();
        for (int i = 0; i < size(); ++i) rows_.emplace(static_cast<std::uint64_t>(entries_[static_cast<size_t>(i)].id), i);
        rowsValid_ = true;
    }
    const auto it = rows_.find(static_cast<std::uint64_t>(id));
    return it == rows_.end() ? -1 : it->second;
}

int SiteList::findSiteKey(std::string_view key, int except) const {
    const auto it = keys_.find(std::string(key));
    if (it == keys_.end()) return -1;
    int first = -1;
    // Several sites can share a key, because appendLoaded checks for no duplicates. Their ids
    // stand in the order they were filed, which moves do not follow, so the rows are compared to
    // find the topmost.
    for (const SiteId id : it->second) {
        const int row = rowOf(id);
        if (row >= 0 && row != except && (first < 0 || row < first)) first = row;
    }
    return first;
}

// Finds the bucket through the entry's present config, so it must run before that config is
// replaced or the entry erased. An emptied bucket is removed as well.
void SiteList::forgetKey(const SiteEntry& entry) {
    const auto it = keys_.find(SiteKey(entry.config));
    if (it == keys_.end()) return;
    std::erase(it->second, entry.id);
    if (it->second.empty()) keys_.erase(it);
}

void SiteList::setConfig(SiteEntry& entry, SiteConfig site) {
    // The id is refiled only when the key differs. The old key is dropped while entry.config still
    // holds the old record.
    if (SiteKey(site) != SiteKey(entry.config)) {
        forgetKey(entry);
        keys_[SiteKey(site)].push_back(entry.id);
    }
    entry.config = std::move(site);
}

void SiteList::changed(int row) {
    if (observer_ && validRow(row)) observer_->rowChanged(row);
}

void SiteList::setCurrentRow(int row) {
    // Any row outside the list becomes -1, meaning no current row.
    const int next = validRow(row) ? row : -1;
    if (next == current_) return;
    current_ = next;
    if (observer_) observer_->currentRowChanged(current_);
}

int SiteList::appendLoaded(SiteConfig site) {
    const int row = size();
    if (observer_) observer_->rowsAboutToBeInserted(row, row);
    const SiteId id{++lastId_};
    // The key is taken before site is moved into the entry below. The row index gets the new row
    // only while it is valid; otherwise the next rebuild picks it up.
    keys_[SiteKey(site)].push_back(id);
    if (rowsValid_) rows_.emplace(static_cast<std::uint64_t>(id), row);
    entries_.push_back(SiteEntry{id, std::move(site), false});
    if (observer_) observer_->rowsInserted(row, row);
    return row;
}

SiteOpResult SiteList::addSite(const SiteFormValues& form) {
    if (running_) return kRefusedDuringRun;
    SiteConfig site = readFromControls(form);
    if (std::string why = validateSite(site); !why.empty()) return {SiteOpStatus::Invalid, -1, why};
    // The row of the existing site is returned, so that the caller can offer to go to it.
    if (const int dup = findSiteKey(SiteKey(site)); dup >= 0)
        return {SiteOpStatus::Duplicate, dup, duplicateQuestion(site)};
    // readFromControls leaves the tick at its initial value; a site added by hand starts ticked.
    site.enabled = true;
    const int row = appendLoaded(std::move(site));
    setCurrentRow(row);
    return {SiteOpStatus::Done, row, {}};
}

SiteOpResult SiteList::modifySite(const SiteFormValues& form, bool ctrlHeld, int row) {
    if (running_) return kRefusedDuringRun;
    if (row < 0) row = current_;
    if (!validRow(row)) return {SiteOpStatus::NoCurrentRow, -1, "请先选定一个站点配置再修改！"};
    SiteConfig site = readFromControls(form);
    if (std::string why = validateSite(site); !why.empty()) return {SiteOpStatus::Invalid, -1, why};
    // The row itself is skipped, otherwise saving a site under its unchanged key would count as a
    // duplicate.
    if (const int dup = findSiteKey(SiteKey(site), row); dup >= 0)
        return {SiteOpStatus::Duplicate, dup, duplicateQuestion(site)};
    SiteEntry& old = entries_[static_cast<size_t>(row)];
    // The form carries neither the tick nor the date directories, so both come from the old
    // record; with Ctrl held the directories stay as readFromControls left them.
    site.enabled = old.config.enabled;
    if (!ctrlHeld) site.columnDateDirs = old.config.columnDateDirs;
    // Without a tree (never read) the form cannot show the columns, so it cannot have
    // changed them: the record keeps its own.
    if (form.columnTree.empty()) site.columnIds = old.config.columnIds;
    setConfig(old, std::move(site));
    changed(row);
    return {SiteOpStatus::Done, row, {}};
}

SiteOpResult SiteList::replaceConfig(int row, SiteConfig site) {
    if (running_) return kRefusedDuringRun;
    if (!validRow(row)) return {SiteOpStatus::NoCurrentRow, -1, {}};
    setConfig(entries_[static_cast<size_t>(row)], std::move(site));
    changed(row);
    return {SiteOpStatus::Done, row, {}};
}

// Works by id and without the run check, since the row may have changed since the caller learned
// the id.
bool SiteList::setColumnDateDirs(SiteId id, DateDirList dirs) {
    const int row = rowOf(id);
    if (row < 0) return false;
    entries_[static_cast<size_t>(row)].config.columnDateDirs = std::move(dirs);
    changed(row);
    return true;
}

void SiteList::setGreyed(SiteId id, bool greyed) {
    const int row = rowOf(id);
    // An unchanged mark returns early, so the observer hears only of real changes.
    if (row < 0 || entries_[static_cast<size_t>(row)].greyed == greyed) return;
    entries_[static_cast<size_t>(row)].greyed = greyed;
    changed(row);
}

void SiteList::clearGreyed() {
    for (int i = 0; i < size(); ++i) {
        if (!entries_[static_cast<size_t>(i)].greyed) continue;
        entries_[static_cast<size_t>(i)].greyed = false;
        changed(i);
    }
}

SiteOpResult SiteList::deleteSite() {
    if (running_) return kRefusedDuringRun;
    if (!validRow(current_)) return {SiteOpStatus::NoCurrentRow, -1, "请先选定一个站点配置再删除！"};
    const int row = current_;
    if (observer_) observer_->rowsAboutToBeRemoved(row, row);
    forgetKey(entries_[static_cast<size_t>(row)]);
    entries_.erase(entries_.begin() + row);
    // Every row below the removed one moves up by one, so the whole index is marked stale instead
    // of being corrected.
    rowsValid_ = false;
    // The row index stays; only when it fell off the end does the current row change.
    if (current_ >= size()) current_ = size() - 1;
    if (observer_) observer_->rowsRemoved(row, row);
    // Sent even if the number stayed the same, because a different site now stands at that row.
    if (observer_) observer_->currentRowChanged(current_);
    return {SiteOpStatus::Done, current_, {}};
}

SiteOpResult SiteList::clear() {
    if (running_) return kRefusedDuringRun;
    if (!entries_.empty()) {
        const int last = size() - 1;
        if (observer_) observer_->rowsAboutToBeRemoved(0, last);
        entries_.clear();
        keys_.clear();
        // The empty map matches the empty list. lastId_ keeps counting, so ids of removed sites do
        // not come back.
        rows_.clear();
        if (observer_) observer_->rowsRemoved(0, last);
    }
    setCurrentRow(-1);
    return {SiteOpStatus::Done, -1, {}};
}

SiteOpResult SiteList::move(int delta, const char* noRowMessage) {
    if (running_) return kRefusedDuringRun;
    if (!validRow(current_)) return {SiteOpStatus::NoCurrentRow, -1, noRowMessage};
    const int from = current_;
    const int to = current_ + delta;
    // Moving the first row up or the last one down changes nothing and shows no message.
    if (!validRow(to)) return {SiteOpStatus::Unchanged, current_, {}};
    if (observer_) observer_->rowAboutToBeMoved(from, to);
    std::swap(entries_[static_cast<size_t>(from)], entries_[static_cast<size_t>(to)]);
    // Only the two swapped sites changed rows, so a valid index is corrected in place.
    if (rowsValid_) {
        rows_[static_cast<std::uint64_t>(entries_[static_cast<size_t>(from)].id)] = from;
        rows_[static_cast<std::uint64_t>(entries_[static_cast<size_t>(to)].id)] = to;
    }
    // Set before rowMoved, so an observer that asks for the current row already gets the new one.
    current_ = to;
    if (observer_) observer_->rowMoved(from, to);
    if (observer_) observer_->currentRowChanged(current_);
    return {SiteOpStatus::Done, current_, {}};
}

SiteOpResult SiteList::moveUp() { return move(-1, "请选中一个网站配置再向上移动"); }
SiteOpResult SiteList::moveDown() { return move(1, "请选中一个网站配置再向下移动"); }

void SiteList::tickSave(int row, bool ticked) {
    if (!validRow(row)) return;
    SiteConfig& site = entries_[static_cast<size_t>(row)].config;
    const bool was = site.enabled;
    site.enabled = ticked;
    if (store_ && store_->isOpen()) {
        // Sections count from 1, rows from 0: row 0 is saved in the section siteSectionName(1).
        // The write happens even if the tick is unchanged, but the observer is told only of a
        // change.
        store_->setSection(siteSectionName(row + 1));
        store_->writeBool("启用", ticked);
    }
    if (was != ticked) changed(row);
}

template <class F>
void SiteList::inOneSave(F&& f) {
    // Many tick saves, one write of the file.
    if (store_ && store_->isOpen()) {
        // The batch must live until f() has returned, so it is a named local in this block.
        ConfigFile::Batch batch(*store_);
        f();
    } else {
        f();
    }
}

void SiteList::tickAll() {
    if (running_) return;
    inOneSave([&] {
        for (int i = 0; i < size(); ++i) tickSave(i, true);
    });
}

void SiteList::tickNone() {
    if (running_) return;
    inOneSave([&] {
        for (int i = 0; i < size(); ++i) tickSave(i, false);
    });
}

void SiteList::invertTicks() {
    if (running_) return;
    inOneSave([&] {
        for (int i = 0; i < size(); ++i) tickSave(i, !isTicked(i));
    });
}

bool SiteList::tickChanged(int row, bool ticked) {
    if (!validRow(row)) return false;
    setCurrentRow(row);
    if (running_) {
        changed(row);  // the row shows its own tick again
        return isTicked(row);
    }
    tickSave(row, ticked);
    return ticked;
}

SelectResult SiteList::select(KeyState keys) {
    SelectResult result;
    result.hasRow = validRow(current_);
    // A run returns before the anchor moves, so clicks made meanwhile do not shift the start of a
    // later Shift range.
    if (running_) return result;
    if (keys.shift) {
        inOneSave([&] {
            if (!keys.ctrl) {
                for (int i = 0; i < size(); ++i)
                    if (isTicked(i)) tickSave(i, false);
            }
            // The range runs from the last click to this one, in either direction: anchor 5 and
            // current 2 tick rows 2 to 5. Clamping covers an anchor left past the end by removals.
            // Without Ctrl the earlier ticks were cleared first.
            const int from = std::max(0, std::min(anchor_, current_));
            const int to = std::min(size() - 1, std::max(anchor_, current_));
            for (int i = from; i <= to; ++i) tickSave(i, true);
        });
        result.ticksChanged = true;
    } else if (keys.ctrl) {
        tickSave(current_, true);
        result.ticksChanged = validRow(current_);
    }
    anchor_ = current_;
    return result;
}

SelectResult SiteList::selectRow(int row, KeyState keys) {
    setCurrentRow(row);
    return select(keys);
}

} // namespace vesk
