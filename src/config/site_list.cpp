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

} // namespace

std::string SiteList::caption() const {
    return "网站列表(" + IntToText(size()) +
           ") - 每个站点独立配置，任何参数改动请点击[修改]按钮来保存当前配置到该站点";
}

std::string SiteList::clearQuestion() { return "确实要清空所有站点配置吗？"; }

int SiteList::findSiteKey(std::string_view key, int except) const {
    for (int i = 0; i < size(); ++i)
        if (i != except && SiteKey(entries_[static_cast<size_t>(i)]->config) == key) return i;
    return -1;
}

SiteOpResult SiteList::addSite(const SiteFormValues& form) {
    if (running_) return {SiteOpStatus::RunInProgress, -1, {}};
    SiteConfig site = readFromControls(form);
    if (std::string why = validateSite(site); !why.empty()) return {SiteOpStatus::Invalid, -1, why};
    if (const int dup = findSiteKey(SiteKey(site)); dup >= 0)
        return {SiteOpStatus::Duplicate, dup, duplicateQuestion(site)};
    site.enabled = true;
    auto entry = std::make_unique<SiteEntry>();
    entry->config = std::move(site);
    entries_.push_back(std::move(entry));
    current_ = size() - 1;
    return {SiteOpStatus::Done, current_, {}};
}

SiteOpResult SiteList::modifySite(const SiteFormValues& form, bool ctrlHeld, int row) {
    if (running_) return {SiteOpStatus::RunInProgress, -1, {}};
    if (row < 0) row = current_;
    if (!validRow(row)) return {SiteOpStatus::NoCurrentRow, -1, "请先选定一个站点配置再修改！"};
    SiteConfig site = readFromControls(form);
    if (std::string why = validateSite(site); !why.empty()) return {SiteOpStatus::Invalid, -1, why};
    if (const int dup = findSiteKey(SiteKey(site), row); dup >= 0)
        return {SiteOpStatus::Duplicate, dup, duplicateQuestion(site)};
    SiteEntry& old = entry(row);
    site.enabled = old.config.enabled;
    if (!ctrlHeld) site.columnDateDirs = old.config.columnDateDirs;
    // A changed site logs in afresh: new session, new run state.
    auto replacement = std::make_unique<SiteEntry>();
    replacement->config = std::move(site);
    entries_[static_cast<size_t>(row)] = std::move(replacement);
    return {SiteOpStatus::Done, row, {}};
}

SiteOpResult SiteList::deleteSite() {
    if (running_) return {SiteOpStatus::RunInProgress, -1, {}};
    if (!validRow(current_)) return {SiteOpStatus::NoCurrentRow, -1, "请先选定一个站点配置再删除！"};
    entries_.erase(entries_.begin() + current_);
    if (current_ >= size()) current_ = size() - 1;
    return {SiteOpStatus::Done, current_, {}};
}

void SiteList::clear() {
    if (running_) return;
    entries_.clear();
    current_ = -1;
}

SiteOpResult SiteList::move(int delta, const char* noRowMessage) {
    if (running_) return {SiteOpStatus::RunInProgress, -1, {}};
    if (!validRow(current_)) return {SiteOpStatus::NoCurrentRow, -1, noRowMessage};
    const int other = current_ + delta;
    if (!validRow(other)) return {SiteOpStatus::Unchanged, current_, {}};
    std::swap(entries_[static_cast<size_t>(current_)], entries_[static_cast<size_t>(other)]);
    current_ = other;
    return {SiteOpStatus::Done, current_, {}};
}

SiteOpResult SiteList::moveUp() { return move(-1, "请选中一个网站配置再向上移动"); }
SiteOpResult SiteList::moveDown() { return move(1, "请选中一个网站配置再向下移动"); }

void SiteList::tickSave(int row, bool ticked) {
    if (!validRow(row)) return;
    entry(row).config.enabled = ticked;
    if (store_ && store_->isOpen()) {
        store_->setSection(siteSectionName(row + 1));
        store_->writeBool("启用", ticked);
    }
}

template <class F>
void SiteList::inOneSave(F&& f) {
    // Many tick saves, one write of the file.
    if (store_ && store_->isOpen()) {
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
    current_ = row;
    if (running_) return isTicked(row);
    tickSave(row, ticked);
    return ticked;
}

SelectResult SiteList::select(KeyState keys) {
    SelectResult result;
    if (validRow(current_)) {
        const SiteEntry& e = entry(current_);
        result.hasRow = true;
        result.stopButtonEnabled = e.config.enabled && !e.greyed;
    }
    if (running_) return result;
    if (keys.shift) {
        inOneSave([&] {
            if (!keys.ctrl) {
                for (int i = 0; i < size(); ++i)
                    if (isTicked(i)) tickSave(i, false);
            }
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

int SiteList::appendLoaded(SiteConfig site) {
    auto entry = std::make_unique<SiteEntry>();
    entry->config = std::move(site);
    entries_.push_back(std::move(entry));
    return size() - 1;
}

} // namespace vesk
