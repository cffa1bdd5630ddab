/*
 * Carries the global settings and the site list between the program's structures and the sections
 * of one ConfigFile. Reads and writes go to the file's current section, so the functions that use
 * plain keys set that section first. One table of keys and members drives both loading and saving
 * of the global settings. Row i of the list belongs to section number i + 1, and loading, saving
 * and the clean-up at exit all rest on that numbering.
 */
#include "config/config_store.h"

#include <algorithm>
#include <charconv>
#include <variant>

#include "config/site_fields.h"

namespace vesk {
namespace {

constexpr const char* kGlobalSection = "基本配置";
constexpr const char* kListSection = "站点配置";
constexpr const char* kSiteCount = "站点数";
constexpr const char* kCurrentRow = "现行项";
constexpr const char* kAutoStartSchedule = "自动开启计划任务";
constexpr const char* kSiteSectionPrefix = "站点序号_";

// The type held by the variant decides how a setting is stored: bool through readBool and
// writeBool, string as text, int as a number. A member of another type needs a new alternative
// here and a branch in both loops that walk the table.
struct GlobalField {
    const char* key;
    std::variant<bool GlobalSettings::*, std::string GlobalSettings::*, int GlobalSettings::*> member;
};

// In the order of the global save.
const GlobalField kGlobalFields[] = {
    {"同步循环", &GlobalSettings::synchronousLoop},
    {"循环间隔1", &GlobalSettings::loopInterval},
    {"先后独立", &GlobalSettings::sequentialIndependent},
    {"同时站点数", &GlobalSettings::parallelSites},
    {"启用全局更新数量", &GlobalSettings::globalCountEnabled},
    {"全局更新数量", &GlobalSettings::globalCount},
    {"访问方式", &GlobalSettings::accessMode},
    {"选择框完成关机", &GlobalSettings::shutdownWhenDone},
    {"选择框失败时重复尝试", &GlobalSettings::retryOnFailure},
    {"选择框按读入顺序发布", &GlobalSettings::postInReadOrder},
    {"导入路径", &GlobalSettings::importPath},
    {"导出路径", &GlobalSettings::exportPath},
    {kAutoStartSchedule, &GlobalSettings::autoStartSchedule},
};


// The n of every section 站点序号_<n> in the file with 1 <= n <= count, in order. The
// count is only a claim: the cost follows the sections the file really holds.
std::vector<int> siteSectionsInFile(const ConfigFile& file, int count) {
    const std::string_view prefix = kSiteSectionPrefix;
    std::vector<int> numbers;
    // Walks the names present instead of counting up to the claimed number, so a count of a
    // million over three sections costs three steps.
    for (const std::string& name : file.sectionNames()) {
        if (!std::string_view(name).starts_with(prefix)) continue;
        const std::string_view digits = std::string_view(name).substr(prefix.size());
        int n = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // The whole rest of the name must be a number: "12a" stops before its end, an empty or
        // overflowing one gives an error, and "-3" parses but falls below 1.
        if (error != std::errc() || end != digits.data() + digits.size() || n < 1 || n > count) continue;
        if (siteSectionName(n) == name) numbers.push_back(n);  // the very name, no leading zeros
    }
    // sectionNames gives no order, and the rows of the list follow the order of these numbers, so
    // 10 must come after 9.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

} // namespace

SiteListLoad loadSiteList(ConfigFile& file, SiteList& list) {
    SiteListLoad result;
    file.setSection(kListSection);
    // A missing count reads as 0, which lets no section through.
    const int count = configNumberToInt(file.readNumber(kSiteCount));
    const int savedRow = configNumberToInt(file.readNumber(kCurrentRow, -1));
    // A section that is missing adds no site; the sites after it move up a row, and the
    // saved current row follows its site.
    const bool wholeList = list.size() == 0;
    bool gaps = false;
    for (const int n : siteSectionsInFile(file, count)) {
        // Sections count from 1 and the saved row from 0. With sections 1, 3 and 4 and saved row
        // 2, the match comes at n = 3 when one site has been added, so the current row becomes 1.
        // If the section of the saved row is missing, it stays -1.
        if (n - 1 == savedRow) result.currentRow = result.added;
        list.appendLoaded(readSiteSection(file, n));
        ++result.added;
        // Without a hole, n equals the number added so far. Sections 1 and 3 give n = 3 against 2
        // added. Sections missing only at the end leave the rows matching and set nothing.
        gaps = gaps || n != result.added;
    }
    // Row i is written into section i + 1 from now on (a tick at once, the rest at the
    // next save): number the sections that way now, or a tick would land on another site.
    if (gaps && wholeList) {
        // saveSiteList writes the row it finds in the list, so the moved row has to be set before
        // the save.
        list.setCurrentRow(result.currentRow);
        saveSiteList(file, list);
    }
    // Taken after the last site is read, since the call also clears the notes.
    result.unreadSideFiles = file.takeReadProblems();
    return result;
}

bool saveSiteList(ConfigFile& file, const SiteList& list) {
    ConfigFile::Batch batch(file);
    file.setSection(kListSection);
    file.writeNumber(kSiteCount, list.size());
    file.writeNumber(kCurrentRow, list.currentRow());
    for (int i = 0; i < list.size(); ++i) writeSiteSection(file, i + 1, list.entry(i).config);
    return batch.commit();
}

bool saveColumnDateDirs(ConfigFile& file, const SiteList& list, const std::vector<SiteId>& sites) {
    ConfigFile::Batch batch(file);
    for (const SiteId id : sites)
        if (const int row = list.rowOf(id); row >= 0) writeSiteDateDirs(file, row + 1, list.config(row));
    // Covers the sites found by rowOf; an id without a row is passed over and does not make the
    // result false.
    return batch.commit();
}

GlobalSettings loadGlobalSettings(ConfigFile& file, const GlobalSettings& shown) {
    GlobalSettings s = shown;
    file.setSection(kGlobalSection);
    for (const GlobalField& f : kGlobalFields) {
        // The present value of the member is the default of its own read, so a missing key leaves
        // it as it was in the copy of `shown`.
        if (auto b = std::get_if<bool GlobalSettings::*>(&f.member)) s.**b = file.readBool(f.key, s.**b);
        else if (auto t = std::get_if<std::string GlobalSettings::*>(&f.member)) s.**t = file.readText(f.key, s.**t);
        else if (auto n = std::get_if<int GlobalSettings::*>(&f.member))
            s.**n = configNumberToInt(file.readNumber(f.key, s.**n));
    }
    return s;
}

bool saveGlobalSettings(ConfigFile& file, const GlobalSettings& s) {
    ConfigFile::Batch batch(file);
    file.setSection(kGlobalSection);
    for (const GlobalField& f : kGlobalFields) {
        // Compared as string_view, because comparing two char pointers would compare addresses and
        // not text.
        if (std::string_view(f.key) == kAutoStartSchedule) continue;
        if (auto b = std::get_if<bool GlobalSettings::*>(&f.member)) file.writeBool(f.key, s.**b);
        else if (auto t = std::get_if<std::string GlobalSettings::*>(&f.member)) file.writeText(f.key, s.**t);
        else if (auto n = std::get_if<int GlobalSettings::*>(&f.member)) file.writeNumber(f.key, s.**n);
    }
    return batch.commit();
}

bool saveAutoStartSchedule(ConfigFile& file, bool autoStart) {
    file.setSection(kGlobalSection);
    return file.writeBool(kAutoStartSchedule, autoStart);
}

bool loadAutoStartSchedule(ConfigFile& file, bool shown) {
    file.setSection(kGlobalSection);
    return file.readBool(kAutoStartSchedule, shown);
}

// The batches opened by the two inner saves nest in this one, so their commits write nothing yet
// and their results say nothing about the disk. The outer commit writes both parts together and
// gives the answer.
bool globalSave(ConfigFile& file, const GlobalSettings& settings, const SiteList& list) {
    ConfigFile::Batch batch(file);
    saveGlobalSettings(file, settings);
    saveSiteList(file, list);
    return batch.commit();
}

int removeStaleSiteSections(ConfigFile& file, int siteCount) {
    ConfigFile::Batch batch(file);
    int removed = 0;
    // Stops at the first result other than kDeleted, so a closed or read-only store ends the loop
    // at once. With siteCount 3 and sections 4, 5 and 7, it removes 4 and 5 and leaves 7.
    for (int n = siteCount + 1; file.deleteSection(siteSectionName(n)) == ConfigFile::kDeleted; ++n) ++removed;
    batch.commit();
    return removed;
}

} // namespace vesk
