/*
 * Checks how the window's form values become a SiteConfig and how a SiteList guards, orders and
 * ticks its rows. readFromControls and writeToControls are the two directions of the conversion;
 * addSite and modifySite take form values, refuse missing fields and repeated keys, and answer
 * with a SiteOpResult. The fixture ListTest attaches the list to an open ConfigFile, because tick
 * changes are written there at once while added rows wait for a save. A row is just a position
 * that moves and deletions change, whereas a SiteId stays with its site.
 */
#include "config/site_list.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include "config/site_fields.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

// Starts from a complete first-start record, so a test varies only what it names. Domain and user
// together form the key by which the list recognises a site.
SiteFormValues form(const std::string& domain, const std::string& user = "admin", const std::string& password = "pw") {
    SiteFormValues f = writeToControls(firstStartSiteConfig());
    f.domain = domain;
    f.userName = user;
    f.password = password;
    return f;
}

struct ControlsCase {
    const char* name;
    std::function<void(SiteFormValues&)> edit;
    std::function<void(const SiteConfig&)> check;
};

const ControlsCase kControlsCases[] = {
    {"SchemeAndSlashesLeaveTheDomain", [](SiteFormValues& f) { f.domain = " http://www.a.com/ "; },
     [](const SiteConfig& s) { EXPECT_EQ(s.domain, "www.a.com"); }},
    {"SubDirectoryStaysInTheDomain", [](SiteFormValues& f) { f.domain = "https://a.com/zml/"; },
     [](const SiteConfig& s) { EXPECT_EQ(s.domain, "a.com/zml"); }},
    {"EmptyAdminDirectoryIsTheDefault", [](SiteFormValues& f) { f.adminDir = ""; },
     [](const SiteConfig& s) { EXPECT_EQ(s.adminDir, "e/admin"); }},
    {"AdminDirectoryLosesItsOuterSlashes", [](SiteFormValues& f) { f.adminDir = "/e/admin2/"; },
     [](const SiteConfig& s) { EXPECT_EQ(s.adminDir, "e/admin2"); }},
    {"NumbersFromText",
     [](SiteFormValues& f) {
         // Text that is no number reads as 0, as does an empty box, and a leading blank is
         // skipped: " 12" gives 12.
         f.postLimit = "abc";
         f.clicksMax = " 12";
         f.thumbImageIndex = "";
     },
     [](const SiteConfig& s) {
         EXPECT_EQ(s.postLimit, 0);
         EXPECT_EQ(s.clicksMax, 12);
         EXPECT_EQ(s.thumbImageIndex, 0);
     }},
    {"IntervalsAreSinglePrecision",
     [](SiteFormValues& f) {
         f.intervalMin = "0.01";
         f.intervalMax = "x";
     },
     [](const SiteConfig& s) {
         // The expected values are float literals because the fields are floats. Compared with the
         // double 0.01, the stored value would not be equal.
         EXPECT_EQ(s.intervalMin, 0.01f);
         EXPECT_EQ(s.intervalMax, 0.0f);
     }},
    {"RandomLettersWinOverTitleInitials",
     [](SiteFormValues& f) {
         // Both choices are set at once, which settles the precedence: the random letters are used
         // and the initials ignored.
         f.urlDefault = false;
         f.urlTitleInitials = true;
         f.urlRandomLetters = true;
     },
     [](const SiteConfig& s) { EXPECT_EQ(s.urlNameMode, PageNameMode::RandomLetters); }},
    {"TitleInitials",
     [](SiteFormValues& f) {
         f.urlDefault = false;
         f.urlTitleInitials = true;
     },
     [](const SiteConfig& s) { EXPECT_EQ(s.urlNameMode, PageNameMode::TitleInitials); }},
    {"ColumnIdsFromTheTicksInTreeOrder",
     [](SiteFormValues& f) {
         // Only the ticked nodes b and d contribute, giving "12,7". The order is that of the tree
         // and not of the numbers; a cannot be ticked and c is not.
         f.columnTree = {{"a[1]", 1, -1, false, ColumnNode::kNotTickable},
                         {"b[12]", 12, 0, true, ColumnNode::kTicked},
                         {"c[3]", 3, 0, true, ColumnNode::kUnticked},
                         {"d[7]", 7, -1, true, ColumnNode::kTicked}};
         f.columnTreeSelection = 2;
     },
     [](const SiteConfig& s) {
         EXPECT_EQ(s.columnIds, "12,7");
         EXPECT_EQ(s.columnTreeSelection, 2);
     }},
};

class ReadFromControls : public testing::TestWithParam<ControlsCase> {};

TEST_P(ReadFromControls, Converts) {
    SiteFormValues f = form("www.a.com");
    GetParam().edit(f);
    GetParam().check(readFromControls(f));
}

INSTANTIATE_TEST_SUITE_P(SiteList, ReadFromControls, testing::ValuesIn(kControlsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SiteForm, ARecordShownAndReadBackIsTheSame) {
    SiteConfig s = firstStartSiteConfig();
    s.intervalMin = 0.3f;
    s.thumbImageIndex = 4;
    s.urlNameMode = PageNameMode::TitleInitials;
    s.columnTree = {{"b[12]", 12, -1, true, ColumnNode::kTicked}};
    // Must agree with the ticks above. Reading the form back rebuilds the ids from the tree, so
    // any other value here would break the equality.
    s.columnIds = "12";
    EXPECT_EQ(readFromControls(writeToControls(s)), s);
    // The form shows a short decimal, "0.01", though the float is slightly less than that; the
    // configuration file writes more digits.
    EXPECT_EQ(writeToControls(firstStartSiteConfig()).intervalMin, "0.01");
    EXPECT_EQ(writeToControls(firstStartSiteConfig()).thumbImageIndex, "");
}

#ifndef _WIN32  // HOME is the POSIX home; Windows has its profile folder
// A fresh install's record points at a folder of the user's own, and nothing makes it yet.
TEST(SiteForm, FirstStartArticleFolderIsInTheHomeFolder) {
    test::TempDir dir;
    const char* old = std::getenv("HOME");
    // Copied before setenv, which may invalidate the text that getenv returned. Afterwards the old
    // pointer serves only to tell an unset HOME from an empty one.
    const std::string saved = old ? old : "";
    ::setenv("HOME", dir.path().c_str(), 1);
    // Has to be computed while HOME points at the temporary folder, because the path is built from
    // the variable at the time of the call.
    const std::string folder = firstStartSiteConfig().articleDir;
    if (old) ::setenv("HOME", saved.c_str(), 1);
    else ::unsetenv("HOME");
    EXPECT_EQ(folder, fs::fromNative(dir.path()) + "/文章");
    EXPECT_FALSE(fs::exists(folder));
}
#endif

struct RefusalCase {
    const char* name;
    SiteFormValues form;
    const char* message;
};

const RefusalCase kRefusals[] = {
    {"NoDomain", form("http:// /"), "域名不能为空！"},
    {"NoDomainComesFirst", form("", "", ""), "域名不能为空！"},
    {"NoUser", form("a.com", "", ""), "用户不能为空！"},
    {"NoPassword", form("a.com", "admin", ""), "密码不能为空！"},
};

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, LeaveTheListAsItWas) {
    SiteList list;
    // Gives the list a current row. Without one, modifySite would answer that a site must be
    // selected and the form's own refusal would not show.
    ASSERT_TRUE(list.addSite(form("b.com")).ok());
    const SiteOpResult add = list.addSite(GetParam().form);
    EXPECT_EQ(add.status, SiteOpStatus::Invalid);
    EXPECT_EQ(add.message, GetParam().message);
    const SiteOpResult modify = list.modifySite(GetParam().form, false);
    EXPECT_EQ(modify.message, GetParam().message);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.rowText(0), "b.com(admin)");
}

INSTANTIATE_TEST_SUITE_P(SiteList, Refusals, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A list on a real store, so that tick saves can be seen in the file.
class ListTest : public testing::Test {
protected:
    void SetUp() override {
        path_ = fs::joinPath(fs::fromNative(dir_.path()), "c.ini");
        ASSERT_EQ(file_.open(path_), ConfigOpenResult::Opened);
        list_.setStore(&file_);
    }
    // Returns void because the ASSERT macros need that: on failure they leave the function with a
    // plain return.
    void addRows(int n) {
        for (int i = 0; i < n; ++i) ASSERT_TRUE(list_.addSite(form("site" + std::to_string(i) + ".cn")).ok());
    }
    std::string ticks() const {
        std::string t;
        for (int i = 0; i < list_.size(); ++i) t += list_.isTicked(i) ? '1' : '0';
        return t;
    }
    // Reads the ticks from the store instead of the list. Row i lives in section i + 1, and '?'
    // stands for a key that is missing or holds neither 真 nor 假.
    std::string storedTicks() {
        std::string t;
        for (int i = 0; i < list_.size(); ++i) {
            file_.setSection(siteSectionName(i + 1));
            t += file_.readText("启用", "?") == "真" ? '1' : file_.readText("启用", "?") == "假" ? '0' : '?';
        }
        return t;
    }
    // The order of these members matters. Destruction runs backwards, so list_ goes before the
    // file_ it points to, and file_ goes before the folder that contains it.
    test::TempDir dir_;
    std::string path_;
    ConfigFile file_;
    SiteList list_;
};

TEST_F(ListTest, AddAppendsATickedCurrentRowAndCountsIt) {
    addRows(2);
    EXPECT_EQ(list_.currentRow(), 1);
    EXPECT_EQ(ticks(), "11");
    EXPECT_EQ(list_.rowText(1), "site1.cn(admin)");
    EXPECT_EQ(list_.size(), 2);
    EXPECT_EQ(file_.text(), "");  // the list reaches the file with the next save only
}

TEST_F(ListTest, DuplicateSiteKeyIsRefusedAfterStripping) {
    addRows(2);
    const SiteOpResult r = list_.addSite(form("http://site0.cn/"));
    EXPECT_EQ(r.status, SiteOpStatus::Duplicate);
    EXPECT_EQ(r.row, 0);
    EXPECT_EQ(r.message,
              "网站列表中已存在相同的‘域名(用户名)’：site0.cn(admin)\r\n\r\n请更改域名、用户名，或者点击‘确定’按钮定位相同项目");
    EXPECT_EQ(list_.size(), 2);
    EXPECT_TRUE(list_.addSite(form("site0.cn", "other")).ok());  // another user is another site
    EXPECT_TRUE(list_.addSite(form("Site0.cn")).ok());           // compared exactly
}

// Row 1 may keep its own key while other values change. Taking row 0's key is refused and leaves
// the entry as it was.
TEST_F(ListTest, ModifyIsNotComparedWithItselfButWithTheOthers) {
    addRows(2);
    list_.selectRow(1);
    SiteFormValues f = form("site1.cn");
    f.postLimit = "9";
    EXPECT_TRUE(list_.modifySite(f, false).ok());
    EXPECT_EQ(list_.entry(1).config.postLimit, 9);
    const SiteOpResult dup = list_.modifySite(form("site0.cn"), false);
    EXPECT_EQ(dup.status, SiteOpStatus::Duplicate);
    EXPECT_EQ(list_.rowText(1), "site1.cn(admin)");
}

TEST_F(ListTest, ModifyKeepsTheTickAndTheDateFormatsUnlessCtrlIsHeld) {
    addRows(1);
    const SiteId id = list_.idAt(0);
    ASSERT_TRUE(list_.setColumnDateDirs(id, {{"3", "Y-m-d"}}));
    list_.tickChanged(0, false);

    // The second argument stands for the held Ctrl key. With false the learned date formats
    // survive even a change of domain; with true, further down, they are emptied.
    ASSERT_TRUE(list_.modifySite(form("renamed.cn"), false).ok());
    EXPECT_EQ(list_.rowText(0), "renamed.cn(admin)");
    EXPECT_FALSE(list_.isTicked(0));
    EXPECT_EQ(list_.entry(0).config.columnDateDirs, (DateDirList{{"3", "Y-m-d"}}));
    EXPECT_EQ(list_.idAt(0), id);  // the same site with a new record

    ASSERT_TRUE(list_.modifySite(form("renamed.cn"), true).ok());
    EXPECT_TRUE(list_.entry(0).config.columnDateDirs.empty());
}

// A record whose tree was never read (a configuration written by hand, an import) shows
// no tree: modifying it must not take its columns away. With a tree shown, its ticks decide.
TEST_F(ListTest, ModifyTakesTheColumnsFromTheTreeShownOrKeepsThem) {
    const ColumnTree tree{{"新闻[1]", 1, -1, false, ColumnNode::kNotTickable},
                          {"国内[2]", 2, 0, true, ColumnNode::kTicked},
                          {"国际[5]", 5, 0, true, ColumnNode::kUnticked}};
    struct Case {
        const char* name;
        ColumnTree shown;
        std::string columnIds;
    };
    // All three start from the stored ids "2,7". An empty tree says nothing about columns and
    // keeps both. A tree with 2 ticked gives "2", so 7 is lost, and a tree that is shown but has
    // no ticks really clears them.
    const Case cases[] = {
        {"no tree shown keeps them", {}, "2,7"},
        {"the tree's ticks", tree, "2"},
        {"a tree with nothing ticked clears them", {{"国内[2]", 2, -1, true, ColumnNode::kUnticked}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SiteList list;
        SiteConfig stored = readFromControls(form("a.cn"));
        // Set after the conversion, which would derive the ids from the form's tree. The record
        // now has ids but no tree.
        stored.columnIds = "2,7";
        list.appendLoaded(stored);
        // appendLoaded leaves no row current, and modifySite without a row argument works on the
        // current one.
        list.setCurrentRow(0);
        SiteFormValues shown = writeToControls(list.config(0));
        shown.columnTree = c.shown;
        // A change unrelated to columns, which shows that the modification took place in the case
        // where the ids stay the same.
        shown.postLimit = "9";
        ASSERT_TRUE(list.modifySite(shown, false).ok());
        EXPECT_EQ(list.config(0).columnIds, c.columnIds);
        EXPECT_EQ(list.config(0).postLimit, 9);
    }
}

// A fresh list has no current row, and each operation names its own action in the refusal.
TEST_F(ListTest, ModifyAndDeleteNeedACurrentRow) {
    EXPECT_EQ(list_.modifySite(form("a.cn"), false).message, "请先选定一个站点配置再修改！");
    EXPECT_EQ(list_.deleteSite().message, "请先选定一个站点配置再删除！");
    EXPECT_EQ(list_.moveDown().message, "请选中一个网站配置再向下移动");
    EXPECT_EQ(list_.moveUp().message, "请选中一个网站配置再向上移动");
}

// Starting from rows 0, 1 and 2, deleting row 1 moves site2 into its place. Row 1 is then the
// last, so deleting it steps back to row 0, and deleting that leaves -1.
TEST_F(ListTest, DeleteMakesTheNextOrElseThePreviousRowCurrent) {
    addRows(3);
    list_.selectRow(1);
    ASSERT_TRUE(list_.deleteSite().ok());
    EXPECT_EQ(list_.currentRow(), 1);
    EXPECT_EQ(list_.rowText(1), "site2.cn(admin)");
    ASSERT_TRUE(list_.deleteSite().ok());  // the last row
    EXPECT_EQ(list_.currentRow(), 0);
    ASSERT_TRUE(list_.deleteSite().ok());  // the only row
    EXPECT_EQ(list_.currentRow(), -1);
    EXPECT_FALSE(list_.select().hasRow);
    EXPECT_EQ(list_.size(), 0);
}

TEST_F(ListTest, MovesCarryTheWholeEntryAndStopAtTheEnds) {
    addRows(3);
    list_.selectRow(0);
    // A move past the end is reported as Unchanged, which is distinct from the refusal for having
    // no current row.
    EXPECT_EQ(list_.moveUp().status, SiteOpStatus::Unchanged);
    const SiteId moved = list_.idAt(0);
    const SiteId other = list_.idAt(1);
    ASSERT_TRUE(list_.moveDown().ok());
    EXPECT_EQ(list_.currentRow(), 1);
    EXPECT_EQ(list_.rowText(1), "site0.cn(admin)");
    EXPECT_EQ(list_.rowText(0), "site1.cn(admin)");
    EXPECT_EQ(list_.idAt(1), moved);  // the identity travels with the entry
    EXPECT_EQ(list_.rowOf(moved), 1);
    EXPECT_EQ(list_.rowOf(other), 0);
    ASSERT_TRUE(list_.moveDown().ok());
    EXPECT_EQ(list_.moveDown().status, SiteOpStatus::Unchanged);
    EXPECT_EQ(list_.currentRow(), 2);
    ASSERT_TRUE(list_.moveUp().ok());
    EXPECT_EQ(list_.currentRow(), 1);
}

TEST_F(ListTest, ClearEmptiesTheList) {
    addRows(2);
    list_.clear();
    EXPECT_EQ(list_.size(), 0);
    EXPECT_EQ(list_.currentRow(), -1);
}

TEST_F(ListTest, TickButtonsSaveEveryRowAtOnce) {
    addRows(3);
    // The ticks run 111, 000, then 010 after row 1 is ticked, 101 after inverting and 111 again.
    // The stored ticks keep pace although the sites themselves were not saved.
    list_.tickNone();
    EXPECT_EQ(ticks(), "000");
    EXPECT_EQ(storedTicks(), "000");
    list_.tickChanged(1, true);
    EXPECT_EQ(list_.currentRow(), 1);
    list_.invertTicks();
    EXPECT_EQ(ticks(), "101");
    EXPECT_EQ(storedTicks(), "101");
    list_.tickAll();
    EXPECT_EQ(storedTicks(), "111");
    // Exactly the tick key, nothing else of the site.
    file_.setSection(siteSectionName(1));
    EXPECT_EQ(file_.readText("域名", "missing"), "missing");
}

TEST_F(ListTest, TickChangesSnapBackDuringARun) {
    addRows(2);
    list_.setRunInProgress(true);
    EXPECT_TRUE(list_.tickChanged(0, false));
    EXPECT_EQ(ticks(), "11");
    list_.tickNone();
    // The keys are Shift and Ctrl, in that order. Outside a run this click would tick a range;
    // here it changes nothing.
    list_.selectRow(1, {true, false});
    EXPECT_EQ(ticks(), "11");
    // Question marks mean that no tick key was written, so the refused changes did not reach the
    // store either.
    EXPECT_EQ(storedTicks(), "??");
    EXPECT_EQ(list_.deleteSite().status, SiteOpStatus::RunInProgress);
    EXPECT_EQ(list_.size(), 2);
}

// The length of startTicks sets the number of rows, one digit per row from row 0. A click pairs a
// row with its keys, Shift first and Ctrl second.
struct ClickCase {
    const char* name;
    std::vector<std::pair<int, KeyState>> clicks;
    std::string startTicks;
    std::string ticksAfter;
    int anchorAfter;
};

// A plain click at 2 and Shift at 5 tick rows 2 to 5 and clear the rest: 0011110. With Ctrl held
// too, ticks outside the range stay, so 1000001 becomes 1011111. In the Ctrl case row 4 becomes
// the new anchor, and Shift at 6 then covers 4 to 6 and clears the others.
const ClickCase kClicks[] = {
    {"ShiftRangesFromThePlainClick", {{2, {}}, {5, {true, false}}}, "1111111", "0011110", 5},
    {"ShiftRangesBackwards", {{5, {}}, {2, {true, false}}}, "0000000", "0011110", 2},
    {"CtrlShiftKeepsTheOtherTicks", {{2, {}}, {5, {true, true}}}, "1000001", "1011111", 5},
    {"ShiftBeforeAnyClickRangesFromRowZero", {{3, {true, false}}}, "0000011", "1111000", 3},
    {"CtrlTicksAndStartsTheNextRange", {{1, {}}, {4, {false, true}}, {6, {true, false}}}, "0000000", "0000111", 6},
    {"PlainClickOnlyMovesTheAnchor", {{4, {}}}, "0101010", "0101010", 4},
};

class ClickRules : public testing::TestWithParam<ClickCase> {};

TEST_P(ClickRules, TickAndSave) {
    test::TempDir dir;
    ConfigFile file;
    ASSERT_EQ(file.open(fs::joinPath(fs::fromNative(dir.path()), "c.ini")), ConfigOpenResult::Opened);
    SiteList list(&file);
    const ClickCase& c = GetParam();
    // Adding rows makes each new one current but does not move the click anchor. That is why the
    // case without an earlier click ranges from row 0.
    for (size_t i = 0; i < c.startTicks.size(); ++i) {
        ASSERT_TRUE(list.addSite(form("s" + std::to_string(i) + ".cn")).ok());
        list.tickSave(static_cast<int>(i), c.startTicks[i] == '1');
    }
    for (const auto& [row, keys] : c.clicks) list.selectRow(row, keys);
    std::string t, stored;
    for (int i = 0; i < list.size(); ++i) {
        t += list.isTicked(i) ? '1' : '0';
        file.setSection(siteSectionName(i + 1));
        // The fallback is the list's own tick, but it does not mask a lost write here: tickSave
        // stored the key for every row before the clicks.
        stored += file.readBool("启用", list.isTicked(i)) ? '1' : '0';
    }
    EXPECT_EQ(t, c.ticksAfter);
    EXPECT_EQ(stored, c.ticksAfter);
    EXPECT_EQ(list.clickAnchor(), c.anchorAfter);
}

INSTANTIATE_TEST_SUITE_P(SiteList, ClickRules, testing::ValuesIn(kClicks),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
