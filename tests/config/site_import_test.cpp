/*
 * Checks the two ways sites enter a SiteList from text: configuration files, which exportSiteFile
 * writes and importSiteFile appends, and single lines of fields split at '|', which go through
 * BatchSiteImport. In the line tests shownForm supplies what the window showed, addLine puts the
 * line's fields over those form values and appends a site, and modifySite then runs on the
 * returned row with the same form. Empty fields fall back to what the form holds at that moment,
 * so values can carry over from an earlier line when the form is reused. A refused line gives row
 * -1 and is kept in the batch with its number and reason.
 */
#include "config/site_import.h"

#include <chrono>
#include <gtest/gtest.h>

#include "config/config_store.h"
#include "platform/file_system.h"
#include "support/build_speed.h"
#include "support/temp_dir.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

// The tree and columnIds are kept in agreement: treeId 1 gives one ticked node "栏目[1]" and the ids
// "1".
SiteConfig site(const std::string& domain, int treeId) {
    SiteConfig s = firstStartSiteConfig();
    s.domain = domain;
    s.password = "pw";
    s.columnTree = {{"栏目[" + std::to_string(treeId) + "]", treeId, -1, true, ColumnNode::kTicked}};
    s.columnIds = std::to_string(treeId);
    return s;
}

// An import appends without comparing keys, so the two sites stand in the list twice afterwards.
// That differs from addSite, which refuses a repeated domain and user.
TEST(SiteFiles, ExportThenImportDoublesTheList) {
    test::TempDir dir;
    const std::string root = fs::fromNative(dir.path());
    const std::string exported = fs::joinPath(root, "导出/站点.ini");
    ASSERT_TRUE(fs::createDirectories(fs::parentPath(exported)));
    // The seed text has no line break at its end. The export has to add one before its own
    // section, which the prefix compared below includes.
    ASSERT_TRUE(fs::writeFile(exported, "[别的]\r\n键=值"));

    SiteList list;
    list.appendLoaded(site("a.cn", 1));
    list.appendLoaded(site("b.cn", 2));
    list.tickSave(1, false);
    list.setCurrentRow(1);

    const SiteFileResult out = exportSiteFile(exported, list);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.message, "导出站点配置成功：" + exported + "\r\n\r\n下次你可以重新导入进来！");
    std::string text;
    ASSERT_TRUE(fs::readFile(exported, text));
    EXPECT_EQ(text.rfind("[别的]\r\n键=值\r\n[站点配置]", 0), 0u);  // the other content stays
    // Column trees go into side files in an inibin folder beside the exported file, numbered from
    // 1, so row 1 has the number 2.
    EXPECT_TRUE(fs::exists(fs::joinPath(root, "导出/inibin/站点序号_2-栏目数据.ibn")));

    // The file was exported with row 1 current. Moving to row 0 first makes it visible that the
    // import leaves the list's own choice alone.
    list.setCurrentRow(0);
    const SiteFileResult in = importSiteFile(exported, list);
    ASSERT_TRUE(in.ok);
    EXPECT_EQ(in.added, 2);
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list.currentRow(), 0);  // the file's current row is not used
    // The copies follow the originals in order: row 2 equals row 0 and row 3 equals row 1, whose
    // tick was taken away before the export.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(list.entry(i + 2).config, list.entry(i).config);
    EXPECT_FALSE(list.isTicked(3));
    EXPECT_EQ(list.entry(3).config.columnTree, site("b.cn", 2).columnTree);
}

TEST(SiteFiles, ImportOfAFileWithoutSitesAddsNothing) {
    test::TempDir dir;
    const std::string root = fs::fromNative(dir.path());
    SiteList list;
    list.appendLoaded(site("a.cn", 1));
    // An empty file, a count of zero and a file with settings but no sites are successful imports
    // of nothing. A file that cannot be read is a failure instead.
    for (const char* bytes : {"", "[站点配置]\r\n站点数=0", "[基本配置]\r\n同步循环=真"}) {
        const std::string p = fs::joinPath(root, "x.ini");
        ASSERT_TRUE(fs::writeFile(p, bytes));
        const SiteFileResult r = importSiteFile(p, list);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.added, 0);
    }
    EXPECT_FALSE(importSiteFile(fs::joinPath(root, "missing.ini"), list).ok);
    EXPECT_EQ(list.size(), 1);
}

TEST(SiteFiles, ExportOntoTheFileOfARunningStoreIsRefused) {
    test::TempDir dir;
    const std::string p = fs::joinPath(fs::fromNative(dir.path()), "Vesk·Tessivane.ini");
    ConfigFile live;
    // The live store has to stay open during the export: that is what makes the path a file in
    // use.
    ASSERT_EQ(live.open(p), ConfigOpenResult::Opened);
    SiteList list;
    list.appendLoaded(site("a.cn", 1));
    const SiteFileResult r = exportSiteFile(p, list);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, configInUseMessage(p));
    EXPECT_EQ(live.text(), "");
}

TEST(SiteImportLine, SplitsIntoEighteenFields) {
    // Fields are numbered from 1. What follows the eighteenth separator is dropped, not joined to
    // field 18, and a short line reads as if padded with empty fields.
    const SiteImportLine full = parseSiteImportLine("1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|19|20");
    EXPECT_EQ(full.field(1), "1");
    EXPECT_EQ(full.field(18), "18");
    const SiteImportLine shortLine = parseSiteImportLine("a.cn|admin");
    EXPECT_EQ(shortLine.field(2), "admin");
    EXPECT_EQ(shortLine.field(3), "");
    EXPECT_EQ(shortLine.field(18), "");
}

// The main window's form before the import: what empty fields keep.
SiteFormValues shownForm() {
    SiteConfig shown = firstStartSiteConfig();
    shown.password = "shown-pw";
    shown.articleDir = "/shown";
    shown.postLimit = 7;
    // This flag and useHttps are ticked so that the cases can tell an empty field, which keeps
    // true, from a field with a text other than 真, which gives false.
    shown.deleteAfterPost = true;
    shown.useHttps = true;
    shown.intervalMin = 2.5f;
    // columnIds is left alone here because reading the form derives it from the ticks: this tree
    // gives "4".
    shown.columnTree = {{"旧栏目[4]", 4, -1, true, ColumnNode::kTicked}};
    return writeToControls(shown);
}

// The line is laid over shownForm, and check sees the stored record after modifySite. The name
// becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct LineCase {
    const char* name;
    const char* line;
    std::function<void(const SiteConfig&)> check;
};

const LineCase kLines[] = {
    {"DomainUserAndPasswordTakeTheRestFromTheWindow", "new.cn|editor|secret",
     [](const SiteConfig& s) {
         EXPECT_EQ(s.domain, "new.cn");
         EXPECT_EQ(s.userName, "editor");
         EXPECT_EQ(s.password, "secret");
         EXPECT_EQ(s.articleDir, "/shown");
         EXPECT_EQ(s.postLimit, 7);
         EXPECT_TRUE(s.deleteAfterPost);
         EXPECT_EQ(s.intervalMin, 2.5f);
         EXPECT_EQ(s.columnIds, "4");  // the tree the window showed
     }},
    {"AllEighteenFields", "http://full.cn/|u|p|1|/adm/|3|答|认证|/art|2|*.htm|5|真|0.5|1.5|真|真|真|ignored",
     [](const SiteConfig& s) {
         // The scheme and the closing slash are stripped from the domain, and "/adm/" loses both
         // slashes, while the article folder "/art" keeps its own.
         EXPECT_EQ(s.domain, "full.cn");
         EXPECT_EQ(s.userName, "u");
         EXPECT_EQ(s.password, "p");
         EXPECT_EQ(s.siteEncoding, SiteCharset::Gbk);
         EXPECT_EQ(s.adminDir, "adm");
         EXPECT_EQ(s.securityQuestion, 3);
         EXPECT_EQ(s.securityAnswer, "答");
         EXPECT_EQ(s.loginAuthCode, "认证");
         EXPECT_EQ(s.articleDir, "/art");
         EXPECT_EQ(s.fileEncoding, 2);
         EXPECT_EQ(s.fileFilter, "*.htm");
         EXPECT_EQ(s.postLimit, 5);
         EXPECT_TRUE(s.deleteAfterPost);
         EXPECT_EQ(s.intervalMin, 0.5f);
         EXPECT_EQ(s.intervalMax, 1.5f);
         EXPECT_TRUE(s.firstLineTitle);
         EXPECT_TRUE(s.paragraphTags);
         EXPECT_TRUE(s.useHttps);
     }},
    {"OnlyZhenSetsAFlag", "f.cn|u|p||||||||||1||||true|假",
     [](const SiteConfig& s) {
         // Fields 13, 17 and 18 hold "1", "true" and "假". None of them is 真, so the flags end up
         // false, even the two that the window showed ticked.
         EXPECT_FALSE(s.deleteAfterPost);
         EXPECT_FALSE(s.firstLineTitle);  // empty: the window's (unticked)
         EXPECT_FALSE(s.paragraphTags);
         EXPECT_FALSE(s.useHttps);
     }},
    {"EmptyFlagsKeepTheWindowsValue", "g.cn|u|p",
     [](const SiteConfig& s) {
         EXPECT_TRUE(s.deleteAfterPost);
         EXPECT_TRUE(s.useHttps);
     }},
};

class ImportLines : public testing::TestWithParam<LineCase> {};

TEST_P(ImportLines, AddASiteWithTheseSettings) {
    SiteList list;
    SiteFormValues f = shownForm();
    BatchSiteImport batch;
    // addLine also changes f: it leaves the line's values in the form. Passing the same f to
    // modifySite below must therefore reproduce the site just added, not overwrite it with the
    // window's earlier values.
    const int row = batch.addLine(list, f, GetParam().line);
    ASSERT_EQ(row, 0) << batch.failures();
    // The window then makes the entry hold what the form shows.
    ASSERT_TRUE(list.modifySite(f, false, row).ok());
    GetParam().check(list.entry(row).config);
    EXPECT_TRUE(list.isTicked(row));
    EXPECT_EQ(list.currentRow(), row);
}

INSTANTIATE_TEST_SUITE_P(SiteImportLine, ImportLines, testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BatchSiteImport, FailedLinesAreCollectedInOrderAndTheOthersStillGoIn) {
    SiteList list;
    SiteFormValues f = shownForm();
    // With the form's password emptied, a password on a line that brings none can only come from
    // an earlier line.
    f.password = "";
    BatchSiteImport batch;
    const std::vector<std::string> lines = {"a.cn|u|p", "a.cn|u|p2", "", "b.cn|u", "c.cn|u|p", "|u|p"};
    std::vector<int> rows;
    for (const std::string& line : lines) rows.push_back(batch.addLine(list, f, line));
    EXPECT_EQ(rows, (std::vector<int>{0, -1, -1, 1, 2, -1}));
    // "b.cn|u" took the password the form was left with: the refused line had put it there.
    EXPECT_EQ(list.entry(1).config.password, "p2");
    EXPECT_EQ(batch.imported(), 3);
    // The refused lines come back unchanged, each ended by CR LF, so the empty line shows as a
    // bare line break.
    EXPECT_EQ(batch.failures(), "a.cn|u|p2\r\n\r\n|u|p\r\n");
    // Each with its number and the refusal's first line.
    std::vector<std::string> why;
    for (const BatchSiteImport::Failure& f : batch.failedLines())
        why.push_back(IntToText(f.lineNumber) + " " + f.line + " " + f.reason);
    // Numbers count the accepted lines too, which gives 2, 3 and 6. The two blanks after 3 enclose
    // the empty line.
    EXPECT_EQ(why, (std::vector<std::string>{"2 a.cn|u|p2 网站列表中已存在相同的‘域名(用户名)’：a.cn(u)",
                                             "3  域名不能为空！", "6 |u|p 域名不能为空！"}));
    EXPECT_EQ(batch.summary(list.size()), "导入完成：导入了 3 个站点，现在总共有 3 个站点");
}

// A value that no control of the window could hold fails its line with the reason,
// before the form is touched; values at the edges of what the controls hold go in.
TEST(BatchSiteImport, ValuesTheWindowCouldNotHoldFailTheirLine) {
    struct Case {
        int field;  // of "a.cn|u|p" and empty fields, this one set to `value`
        const char* value;
        const char* reason;  // empty: the line goes in
    };
    // The cases sit on both sides of the limits: 86400 seconds goes in and 86400.5 does not,
    // question 7 goes in and 8 does not. ".5" counts as a number but "." does not. A control
    // character is refused even in the flag of field 18, where other unknown text would just mean
    // false.
    const Case cases[] = {
        {4, "99", "编码须为 0 到 1 的整数：99"},
        {4, "-1", "编码须为 0 到 1 的整数：-1"},
        {4, "1", ""},
        {6, "-7", "提问须为 0 到 7 的整数：-7"},
        {6, "8", "提问须为 0 到 7 的整数：8"},
        {6, "7", ""},
        {10, "-2147483648", "文件编码须为 0 到 4 的整数：-2147483648"},
        {10, "5", "文件编码须为 0 到 4 的整数：5"},
        {10, "4", ""},
        {12, "-5", "更新数量须为不小于 0 的整数：-5"},
        {12, "many", "更新数量须为不小于 0 的整数：many"},
        {12, "0", ""},
        {14, "1e30", "每篇间隔秒1须为 0 到 86400 的秒数：1e30"},
        {15, "86400.5", "每篇间隔秒2须为 0 到 86400 的秒数：86400.5"},
        {14, "-0.5", "每篇间隔秒1须为 0 到 86400 的秒数：-0.5"},
        {14, ".", "每篇间隔秒1须为 0 到 86400 的秒数：."},
        {14, ".5", ""},
        {15, "86400", ""},
        {1, "\r", "域名含有控制字符"},
        {2, "u\tv", "用户含有控制字符"},
        {18, "\x01", "使用HTTPS发布含有控制字符"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> fields(SiteImportLine::kFieldCount);
        fields[0] = "a.cn";
        fields[1] = "u";
        fields[2] = "p";
        // Set after the three required fields, so a case for field 1 or 2 replaces the valid
        // domain or user.
        fields[static_cast<size_t>(c.field - 1)] = c.value;
        std::string line = fields[0];
        for (size_t i = 1; i < fields.size(); ++i) line += "|" + fields[i];
        SCOPED_TRACE(line);
        SiteList list;
        const SiteFormValues shown = shownForm();
        SiteFormValues f = shown;
        BatchSiteImport batch;
        const int row = batch.addLine(list, f, line);
        if (*c.reason == '\0') {
            // The guard keeps the message from indexing an empty list of failures when the row is
            // wrong for another reason.
            EXPECT_EQ(row, 0) << (batch.failedLines().empty() ? "" : batch.failedLines()[0].reason);
            continue;
        }
        EXPECT_EQ(row, -1);
        EXPECT_EQ(list.size(), 0);
        ASSERT_EQ(batch.failedLines().size(), 1u);
        EXPECT_EQ(batch.failedLines()[0].reason, c.reason);
        EXPECT_EQ(batch.failures(), line + "\r\n");
        EXPECT_EQ(f, shown) << "the form is as it was";
    }
    // A line of a carriage return alone is no site of a blank domain.
    SiteList list;
    SiteFormValues f = shownForm();
    BatchSiteImport batch;
    EXPECT_EQ(batch.addLine(list, f, "\r"), -1);
    EXPECT_EQ(list.size(), 0);
}

// Each line costs the same however many came before it: 40,000 lines took 42 s when
// every line compared its key with every site already in the list.
TEST(BatchSiteImport, ManyLinesGoInTimeThatFollowsTheirNumber) {
    SiteList list;
    const SiteFormValues shown = shownForm();
    BatchSiteImport batch;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 40000; ++i) {
        // A fresh copy for each line, so no line builds on the values of the one before.
        SiteFormValues f = shown;
        const int row = batch.addLine(list, f, "site" + std::to_string(i) + ".cn|admin|pw");
        ASSERT_EQ(row, i);
        // Part of the timed loop because it follows each added line in the window as well. It has
        // to find duplicates as quickly as addLine does.
        ASSERT_TRUE(list.modifySite(f, false, row).ok());
    }
    // One more that repeats the first is still found out.
    SiteFormValues f = shown;
    // The password differs but the key site0.cn(admin) is taken, so a quick lookup must still know
    // the first of 40,000 sites.
    EXPECT_EQ(batch.addLine(list, f, "site0.cn|admin|pw2"), -1);
    EXPECT_EQ(list.size(), 40000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5) * test::kBuildSlowdown);
}

} // namespace
} // namespace vesk
