/*
 * Checks that sites and global settings survive the way through a configuration file, in many
 * places byte for byte. saveSiteList writes the count and current row to [站点配置], one section per
 * site numbered from 1, and the column trees to side files in inibin; loadSiteList reads them back
 * into a list and returns the current row for the caller to apply. Saving fewer sites leaves the
 * old sections behind, so removeStaleSiteSections has to run after the save with the new count.
 * Tests that open the same path twice close the first store beforehand.
 */
#include "config/config_store.h"

#include <chrono>
#include <gtest/gtest.h>

#include "config/site_fields.h"
#include "platform/file_system.h"
#include "support/build_speed.h"
#include "support/temp_dir.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

// A site with every field away from its initial value.
SiteConfig everyFieldSet(int n) {
    // A field added to SiteConfig needs a value here too. If it stayed at its initial value, its
    // loss in saving or loading could pass unnoticed. The number n varies the domain, user,
    // password and article folder.
    SiteConfig s;
    s.enabled = false;
    s.domain = "www.site" + std::to_string(n) + ".cn/zml";
    s.userName = "编辑" + std::to_string(n);
    // Contains '=' and '|' to show that a value runs on past its first '=' and that '|', a
    // separator in the date directories, has no meaning here.
    s.password = "p@ss=word|" + std::to_string(n);
    s.siteEncoding = SiteCharset::Gbk;
    s.adminDir = "e/admin2";
    s.securityQuestion = 3;
    s.securityAnswer = "北京";
    s.loginAuthCode = "code";
    s.useHttps = true;
    s.articleDir = "/home/文章/" + std::to_string(n);
    s.fileFilter = "*.htm";
    s.fileEncoding = 4;
    s.postLimit = 12;
    s.intervalMin = 1.5f;
    // A float cannot hold 0.3 exactly. The file gets 0.3000000119209, and reading that must yield
    // the same float again.
    s.intervalMax = 0.3f;
    s.deleteAfterPost = true;
    s.firstLineTitle = true;
    s.paragraphTags = true;
    // Ends with a line break while tagList below does not. Both forms have to come back unchanged,
    // although line breaks are stored as "┊*┊".
    s.keywordList = "关键词一\r\n关键词二\r\n";
    s.keywordCountMin = 1;
    s.keywordCountMax = 9;
    s.keywordMode = WordMode::RandomLines;
    s.tagList = "标签\r\n二";
    s.tagCountMin = 3;
    s.tagCountMax = 4;
    s.tagMode = WordMode::Empty;
    s.authorList = "张三\r\n李四";
    s.summaryLenMin = 10;
    s.summaryLenMax = 20;
    s.urlNameMode = PageNameMode::RandomLetters;
    s.urlLettersMin = 4;
    s.urlLettersMax = 8;
    s.urlNoDate = false;
    s.infoSource = "来源";
    s.clicksMin = 1;
    s.clicksMax = 2;
    s.downloadsMin = 3;
    s.downloadsMax = 4;
    s.titleBold = true;
    s.titleItalic = true;
    s.titleStrike = true;
    s.titleColor = 0x0000FF;
    s.recommendLevel = 1;
    s.headlineLevel = 2;
    s.topLevel = 3;
    s.accessGroup = 4;
    s.deductPoints = 5;
    s.closeComments = true;
    s.scheduleUnit = 4;
    s.scheduleStep = 2;
    s.scheduleTimeOfDay = "08:00:00";
    s.firstPostImmediate = true;
    s.keywordLinks = true;
    s.saveRemoteImages = true;
    s.watermark = true;
    s.saveRemoteFlash = true;
    s.flashPrefix = "flash";
    s.imagePaging = true;
    s.bytePaging = true;
    s.pageBytes = 3000;
    s.thumbImageIndex = 2;
    s.thumbWidth = 200;
    s.thumbHeight = 150;
    s.refreshMode = RefreshMode::AfterEach;
    s.columnTree = {{"新闻[1]", 1, -1, false, ColumnNode::kNotTickable},
                    {"国内[2]", 2, 0, true, ColumnNode::kTicked},
                    {"国际[3]", 3, 0, true, ColumnNode::kUnticked}};
    // Matches the tree above, where node 2 is the only ticked one. The date directories below also
    // name the unticked column 3, since they do not depend on the ticks.
    s.columnIds = "2";
    s.columnTreeSelection = 1;
    s.columnDateDirs = {{"2", "Y-m-d"}, {"3", "Y/m"}};
    return s;
}

class StoreTest : public testing::Test {
protected:
    std::string path(const std::string& name = "Vesk·Tessivane.ini") const {
        return fs::joinPath(fs::fromNative(dir_.path()), name);
    }
    // Reads the bytes from the disk and not from a ConfigFile, so a comparison sees what was
    // really written.
    std::string disk(const std::string& name = "Vesk·Tessivane.ini") const {
        std::string bytes;
        fs::readFile(path(name), bytes);
        return bytes;
    }
    test::TempDir dir_;
};

// The file of an earlier installation, as it wrote it: GBK, CR LF, keys at the top of
// their sections (so in the reverse of the write order), "┊*┊", "%.13g", 真/假.
const std::string kEarlierInstallation =
    "[基本配置]\r\n导出路径=D:\\备份\\站点.ini\r\n导入路径=\r\n选择框按读入顺序发布=真\r\n选择框失败时重复尝试=假\r\n"
    "选择框完成关机=假\r\n访问方式=1\r\n全局更新数量=3\r\n启用全局更新数量=真\r\n同时站点数=8\r\n先后独立=假\r\n"
    "循环间隔1=0.5\r\n同步循环=真\r\n自动开启计划任务=真\r\n"
    "[站点配置]\r\n现行项=1\r\n站点数=2\r\n"
    "[站点序号_1]\r\n刷新HTML类型=2\r\n段落标签=真\r\n首行标题=假\r\n更新后删除=真\r\n更新间隔2=2.5\r\n"
    "更新间隔1=0.009999999776483\r\n更新数量=10\r\n文件过滤=*.txt\r\n文件编码=1\r\n文章目录=C:\\文章\\站一\r\n"
    "栏目选择项=2\r\n栏目ID=7,9\r\n缩略图高=118\r\n缩略图宽=105\r\n缩略图序号=0\r\n分页字节数=5000\r\n字节分页=假\r\n"
    "图片分页=假\r\nFlash前缀=swfdir\r\n远程保存Flash=假\r\n加水印=真\r\n远程保存图片=假\r\n关键字替换=假\r\n"
    "首篇立即显示=真\r\n当天时间=10:50:33\r\n定时值=1\r\n定时类型=2\r\n关闭评论=假\r\n扣除点数=0\r\n权限设置=1\r\n"
    "头条类型=2\r\n置顶类型=3\r\n推荐类型=4\r\n颜色=-16777216\r\n删除线=假\r\n斜体=真\r\n粗体=假\r\n下载数2=150\r\n"
    "下载数1=50\r\n点击数2=150\r\n点击数1=50\r\n信息来源=http://www.site1.cn\r\n字母数2=7\r\n字母数1=3\r\n"
    "地址无日期=真\r\n文章地址=1\r\n内容摘要数2=200\r\n内容摘要数1=100\r\n作者数据=Vesk┊*┊小编\r\n标签方式=1\r\n"
    "标签数2=5\r\n标签数1=2\r\n标签数据=新闻┊*┊体育\r\n关键词方式=2\r\n关键词数2=5\r\n关键词数1=2\r\n"
    "关键词数据=中国┊*┊世界┊*┊\r\n认证码=\r\nHTTPS=假\r\n答案=\r\n提问=0\r\n目录=e/admin\r\n编码=1\r\n"
    "域名=www.site1.cn\r\n密码=站一密码\r\n用户=admin\r\n启用=真\r\n目录日期=7|Y-m-d┊*┊9|Ymd┊*┊\r\n"
    "[站点序号_2]\r\n域名=www.site2.cn\r\n用户=editor\r\n启用=假\r\n目录=\r\n";

TEST_F(StoreTest, FileOfAnEarlierInstallationLoadsFieldForField) {
    ASSERT_TRUE(fs::writeFile(path(), kEarlierInstallation));
    const ColumnTree tree = {{"栏目[5]", 5, -1, false, ColumnNode::kNotTickable},
                             {"子栏目[7]", 7, 0, true, ColumnNode::kTicked},
                             {"子栏目[9]", 9, 0, true, ColumnNode::kTicked}};
    // Nothing has created this folder yet, and the side file for section 1 has to be in place
    // before the list is loaded.
    ASSERT_TRUE(fs::createDirectories(path("inibin")));
    ASSERT_TRUE(fs::writeFile(path("inibin/站点序号_1-栏目数据.ibn"), serializeColumnTree(tree)));

    ConfigFile file;
    ASSERT_EQ(file.open(path()), ConfigOpenResult::Opened);
    SiteList list;
    const SiteListLoad load = loadSiteList(file, list);
    EXPECT_EQ(load.added, 2);
    EXPECT_EQ(load.currentRow, 1);
    ASSERT_EQ(list.size(), 2);

    // Fields not assigned below are expected to equal the initial values of SiteConfig, though the
    // file does store them, as with 缩略图宽=105.
    SiteConfig one;
    one.enabled = true;
    one.domain = "www.site1.cn";
    one.userName = "admin";
    one.password = "站一密码";
    one.siteEncoding = SiteCharset::Gbk;
    one.adminDir = "e/admin";
    one.securityQuestion = 0;
    one.useHttps = false;
    one.articleDir = "C:\\文章\\站一";
    one.fileFilter = "*.txt";
    one.fileEncoding = 1;
    one.postLimit = 10;
    // The file holds 0.009999999776483, which is 0.01f written with 13 significant digits and
    // reads back as exactly that float.
    one.intervalMin = 0.01f;
    one.intervalMax = 2.5f;
    one.deleteAfterPost = true;
    one.firstLineTitle = false;
    one.paragraphTags = true;
    // Each "┊*┊" becomes a CR LF, including the one at the end. The tag data has no closing mark
    // and so gets no closing line break.
    one.keywordList = "中国\r\n世界\r\n";
    one.tagList = "新闻\r\n体育";
    one.authorList = "Vesk\r\n小编";
    one.urlNameMode = PageNameMode::TitleInitials;
    one.infoSource = "http://www.site1.cn";
    one.titleItalic = true;
    one.recommendLevel = 4;
    one.topLevel = 3;
    one.headlineLevel = 2;
    one.accessGroup = 1;
    one.scheduleUnit = 2;
    one.firstPostImmediate = true;
    one.watermark = true;
    one.refreshMode = RefreshMode::AfterEach;
    one.columnTree = tree;
    one.columnIds = "7,9";
    one.columnTreeSelection = 2;
    // Entries are split at "┊*┊" and then at '|', so "7|Y-m-d┊*┊9|Ymd┊*┊" gives two pairs, and the
    // last mark adds no empty third.
    one.columnDateDirs = {{"7", "Y-m-d"}, {"9", "Ymd"}};
    EXPECT_EQ(list.entry(0).config, one);

    // Missing keys: empty, zero or false; the admin directory never empty.
    const SiteConfig& two = list.entry(1).config;
    EXPECT_EQ(two.domain, "www.site2.cn");
    EXPECT_EQ(two.userName, "editor");
    EXPECT_EQ(two.password, "");
    EXPECT_FALSE(two.enabled);
    // The key 目录 is present but has no value, which is treated like a missing one.
    EXPECT_EQ(two.adminDir, "e/admin");
    EXPECT_EQ(two.fileFilter, "");
    EXPECT_EQ(two.keywordCountMax, 0);
    EXPECT_EQ(two.intervalMin, 0.0f);
    EXPECT_FALSE(two.urlNoDate);
    // Site 2 has no side file. That gives an empty tree and does not stop the site from loading.
    EXPECT_TRUE(two.columnTree.empty());
    EXPECT_TRUE(two.columnDateDirs.empty());

    GlobalSettings shown;
    shown.importPath = "shown";
    const GlobalSettings g = loadGlobalSettings(file, shown);
    EXPECT_TRUE(g.synchronousLoop);
    EXPECT_EQ(g.loopInterval, "0.5");
    EXPECT_FALSE(g.sequentialIndependent);
    EXPECT_EQ(g.parallelSites, "8");
    EXPECT_TRUE(g.globalCountEnabled);
    EXPECT_EQ(g.globalCount, "3");
    EXPECT_EQ(g.accessMode, 1);
    EXPECT_TRUE(g.postInReadOrder);
    EXPECT_EQ(g.importPath, "");  // present and empty: not the shown value
    EXPECT_EQ(g.exportPath, "D:\\备份\\站点.ini");
    EXPECT_TRUE(g.autoStartSchedule);
}

TEST_F(StoreTest, SiteWithEveryFieldSetSurvivesSaveAndLoad) {
    SiteList list;
    list.appendLoaded(everyFieldSet(1));
    list.appendLoaded(firstStartSiteConfig());
    list.setCurrentRow(1);
    {
        // The inner scope ends the life of this store before the same path is opened again, so the
        // second load depends on the file alone.
        ConfigFile file;
        ASSERT_EQ(file.open(path()), ConfigOpenResult::Opened);
        ASSERT_TRUE(saveSiteList(file, list));
    }
    std::string side;
    ASSERT_TRUE(fs::readFile(path("inibin/站点序号_1-栏目数据.ibn"), side));
    // The tree is checked in its own file because the section in the main file does not contain
    // it.
    EXPECT_EQ(side, serializeColumnTree(everyFieldSet(1).columnTree));

    ConfigFile file;
    ASSERT_EQ(file.open(path()), ConfigOpenResult::Opened);
    SiteList loaded;
    const SiteListLoad load = loadSiteList(file, loaded);
    EXPECT_EQ(load.currentRow, 1);
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded.entry(0).config, everyFieldSet(1));
    EXPECT_EQ(loaded.entry(1).config, firstStartSiteConfig());
}

// A new key goes to the top of its section, so a first save leaves the keys in the reverse of the
// order in which they were written. Later saves find the keys and replace the values without
// moving them.
TEST_F(StoreTest, FirstSaveListsEachSectionInReverseWriteOrderAndResavesInPlace) {
    SiteList list;
    list.appendLoaded(everyFieldSet(1));
    ConfigFile file;
    ASSERT_EQ(file.open(path()), ConfigOpenResult::Opened);
    ASSERT_TRUE(saveSiteList(file, list));
    const std::string first = disk();

    // The current row is -1 because appendLoaded selects nothing. It stands above the count since
    // the count was written first and then pushed down.
    const std::string head = "[站点配置]\r\n现行项=-1\r\n站点数=1\r\n[站点序号_1]\r\n";
    ASSERT_EQ(first.substr(0, head.size()), head);
    std::vector<std::string> keys;
    for (const std::string& line : SplitText(first.substr(head.size()), "\r\n")) keys.push_back(line.substr(0, line.find('=')));
    std::vector<std::string> expected;
    // Each key is put in front of the earlier ones, which turns the table's write order round.
    // 栏目数据 is left out because the tree is stored in the side file.
    for (const SiteField& f : siteFields())
        if (std::string_view(f.key) != "栏目数据") expected.insert(expected.begin(), f.key);
    EXPECT_EQ(keys, expected);
    // Numbers appear with at most 13 significant digits: 0.3f becomes 0.3000000119209 while 1.5
    // stays short. The colour 0x0000FF is written in decimal as 255.
    for (const char* line : {"\r\n更新间隔2=0.3000000119209\r\n", "\r\n更新间隔1=1.5\r\n",
                             "\r\n关键词数据=关键词一┊*┊关键词二┊*┊\r\n", "\r\n启用=假\r\n", "\r\nHTTPS=真\r\n",
                             "\r\n颜色=255\r\n", "\r\n目录日期=2|Y-m-d┊*┊3|Y/m┊*┊"})
        EXPECT_NE(first.find(line), std::string::npos) << line;

    // A second save with other values changes those values where they stand.
    SiteConfig changed = list.config(0);
    // One value gets shorter and the other longer, so the text behind them has to shift both ways
    // without loss.
    changed.domain = "a.cn";
    changed.postLimit = 123456;
    ASSERT_TRUE(list.replaceConfig(0, changed).ok());
    ASSERT_TRUE(saveSiteList(file, list));
    // The expected file is the first one with just these two values exchanged. Equality therefore
    // also shows that no key was moved, added or repeated.
    std::string moved = first;
    moved.replace(moved.find("域名=www.site1.cn/zml"), std::string("域名=www.site1.cn/zml").size(), "域名=a.cn");
    moved.replace(moved.find("更新数量=12"), std::string("更新数量=12").size(), "更新数量=123456");
    EXPECT_EQ(disk(), moved);
}

// Both rounds start from the earlier installation's file with two site sections and save three
// sites. That covers values replaced in place, keys missing from section 2 and a section that is
// entirely new.
TEST_F(StoreTest, BatchedSaveWritesWhatKeyByKeyWritingWrites) {
    SiteList list;
    for (int n = 1; n <= 3; ++n) list.appendLoaded(everyFieldSet(n));
    list.replaceConfig(1, firstStartSiteConfig());
    std::string batched, keyByKey;
    for (const bool batch : {true, false}) {
        // Each round gets its own folder and starts from the same bytes, so nothing of the batched
        // result reaches the second one.
        test::TempDir dir;
        const std::string p = fs::joinPath(fs::fromNative(dir.path()), "c.ini");
        ASSERT_TRUE(fs::writeFile(p, kEarlierInstallation));
        ConfigFile file;
        ASSERT_EQ(file.open(p), ConfigOpenResult::Opened);
        if (batch) {
            ASSERT_TRUE(saveSiteList(file, list));
        } else {
            file.setSection("站点配置");
            // Count before current row, as saveSiteList does it. New keys go to the top, so
            // another order could give another file.
            file.writeNumber("站点数", list.size());
            file.writeNumber("现行项", list.currentRow());
            for (int i = 0; i < list.size(); ++i) writeSiteSection(file, i + 1, list.entry(i).config);
        }
        // The store is still open here, so both ways of writing must have reached the disk without
        // waiting for a close.
        fs::readFile(p, batch ? batched : keyByKey);
    }
    EXPECT_EQ(batched, keyByKey);
    // Equality alone would also hold if neither round had written anything. Section 3 is not in
    // the starting file, so it proves a save.
    EXPECT_NE(batched.find("[站点序号_3]"), std::string::npos);
}

// What a run learned goes into the file alone: the date directories of the sites that
// learned some, in their own sections, the rest of the file as it was (keys that are
// missing stay missing); a site removed meanwhile is left out.
TEST_F(StoreTest, LearnedDateDirectoriesAreWrittenAndNothingElse) {
    const std::string p = path("c.ini");
    ASSERT_TRUE(fs::writeFile(p, kEarlierInstallation));
    ConfigFile file;
    ASSERT_EQ(file.open(p), ConfigOpenResult::Opened);
    SiteList list;
    loadSiteList(file, list);
    ASSERT_EQ(list.size(), 2);
    const SiteId first = list.idAt(0), second = list.idAt(1);
    ASSERT_TRUE(list.setColumnDateDirs(first, {{"7", "Y/m/d"}}));
    ASSERT_TRUE(list.setColumnDateDirs(second, {{"3", "Ymd"}}));

    // The ids are given against the file's order and include one that belongs to no row. Neither
    // affects the result: each value goes to its site's own section, and the unknown id is passed
    // over without failing the save.
    ASSERT_TRUE(saveColumnDateDirs(file, list, {second, first, SiteId::None}));
    // Site 1 already has the key, so its value is replaced as a whole and the entry for column 9
    // disappears. Site 2 lacks the key, which is therefore inserted at the top of its section.
    std::string expected = ReplaceAll(kEarlierInstallation, "目录日期=7|Y-m-d┊*┊9|Ymd┊*┊", "目录日期=7|Y/m/d┊*┊");
    expected = ReplaceAll(expected, "[站点序号_2]\r\n", "[站点序号_2]\r\n目录日期=3|Ymd┊*┊\r\n");
    EXPECT_EQ(disk("c.ini"), expected);
}

TEST_F(StoreTest, StaleSiteSectionsGoAtExitAndTheOthersStay) {
    SiteList list;
    for (int n = 1; n <= 5; ++n) list.appendLoaded(everyFieldSet(n));
    ConfigFile file;
    ASSERT_EQ(file.open(path()), ConfigOpenResult::Opened);
    ASSERT_TRUE(saveSiteList(file, list));
    const std::string withFive = disk();

    for (int i = 0; i < 3; ++i) {
        // Deleting the last row makes the one before it current. Three rounds take the list from
        // five sites to two and leave row 1 current, which is the value expected in the file
        // below.
        list.setCurrentRow(list.size() - 1);
        ASSERT_TRUE(list.deleteSite().ok());
    }
    // The save renumbers and rewrites sites 1 and 2 but leaves sections 3 to 5. Only the call
    // after it removes them, by the count it is given.
    ASSERT_TRUE(saveSiteList(file, list));
    EXPECT_EQ(removeStaleSiteSections(file, list.size()), 3);
    const std::string text = disk();
    EXPECT_NE(text.find("[站点序号_2]"), std::string::npos);
    for (const char* gone : {"[站点序号_3]", "[站点序号_4]", "[站点序号_5]"}) EXPECT_EQ(text.find(gone), std::string::npos);
    // What stays is byte for byte what the save wrote, up to the end of site 2.
    const size_t end2 = withFive.find("\r\n[站点序号_3]");
    std::string kept = withFive.substr(0, end2);
    kept.replace(kept.find("站点数=5"), std::string("站点数=5").size(), "站点数=2");
    kept.replace(kept.find("现行项=-1"), std::string("现行项=-1").size(), "现行项=1");
    // The text was cut in front of the line break before section 3. Each of the three removed
    // sections leaves one such break, hence three at the end.
    EXPECT_EQ(text, kept + "\r\n\r\n\r\n");
    // The clean-up takes sections out of the main file only; the side file of a removed site
    // stays.
    EXPECT_TRUE(fs::exists(path("inibin/站点序号_5-栏目数据.ibn")));

    SiteList reloaded;
    loadSiteList(file, reloaded);
    EXPECT_EQ(reloaded.size(), 2);
    // A second run with the same count finds nothing more, so repeating the clean-up does no harm.
    EXPECT_EQ(removeStaleSiteSections(file, 2), 0);
}

// 站点数 is only a claim: the sites are the sections the file holds, up to that count.
struct ClaimedCountCase {
    const char* name;
    std::string count;          // 站点数 as stored
    std::string currentRow;     // 现行项 as stored
    std::vector<int> sections;  // the n of each section 站点序号_<n>, in file order
    std::string otherText;      // more sections that are no sites
    std::vector<int> loaded;    // the sections whose sites load, in order
    int currentLoaded;          // the row for the caller to select
};

// GoogleTest finds this function by the argument's type and prints the case by name. Without it, a
// failure would show the raw bytes of the struct.
void PrintTo(const ClaimedCountCase& c, std::ostream* os) { *os << c.name; }

// Rows count from 0 and sections from 1, so a stored row 3 means section 4; with section 3 absent,
// that site becomes row 2. A stored row 2 means section 3 itself, which is missing, so nothing is
// selected. A negative or unreadable count loads no site. In the last case "01", "+2", "3x", an
// empty number and 99999999999 are not accepted, while text after the closing bracket does not
// spoil section 3.
const ClaimedCountCase kClaimedCounts[] = {
    {"CountBackedBySections", "3", "1", {1, 2, 3}, "", {1, 2, 3}, 1},
    {"CountBelowTheSections", "2", "0", {1, 2, 3}, "", {1, 2}, 0},
    {"SectionsOutOfOrder", "3", "2", {3, 1, 2}, "", {1, 2, 3}, 2},
    {"HugeCountOneSection", "100000", "0", {1}, "", {1}, 0},
    {"CountBeyondEveryNumber", "1e30", "0", {1}, "", {1}, 0},
    // A missing section adds no empty site: the later ones move up, the current row
    // follows its site.
    {"GapInTheSections", "5", "3", {1, 2, 4}, "", {1, 2, 4}, 2},
    {"CurrentRowOnAMissingSection", "5", "2", {1, 2, 4}, "", {1, 2, 4}, -1},
    {"NegativeCount", "-3", "0", {1}, "", {}, -1},
    {"CountNotANumber", "abc", "0", {1}, "", {}, -1},
    {"NamesThatAreNoSiteNumbers", "3", "0", {1},
     "\r\n[站点序号_01]\r\n域名=a\r\n[站点序号_+2]\r\n域名=b\r\n[站点序号_3x]\r\n域名=c\r\n[站点序号_]\r\n"
     "[站点序号_99999999999]\r\n[站点序号_3]x\r\n域名=site3.cn",
     {1, 3}, 0},
};

std::string siteDomain(int n) { return "site" + std::to_string(n) + ".cn"; }

class ClaimedCount : public testing::TestWithParam<ClaimedCountCase> {};

TEST_P(ClaimedCount, LoadsTheSectionsThatExistAndSavesThemInOrder) {
    const ClaimedCountCase& c = GetParam();
    test::TempDir dir;
    std::string text = "[站点配置]\r\n现行项=" + c.currentRow + "\r\n站点数=" + c.count;
    for (const int n : c.sections)
        text += "\r\n[站点序号_" + std::to_string(n) + "]\r\n域名=" + siteDomain(n) + "\r\n用户=admin\r\n密码=pw";
    text += c.otherText;
    const std::string path = fs::joinPath(fs::fromNative(dir.path()), "c.ini");
    ASSERT_TRUE(fs::writeFile(path, text));

    // The measured time covers opening, loading, saving and cleaning up. A claimed count of 100000
    // with one section must not cost 100000 steps of work in any of them.
    const auto start = std::chrono::steady_clock::now();
    ConfigFile file;
    ASSERT_EQ(file.open(path), ConfigOpenResult::Opened);
    SiteList list;
    const SiteListLoad load = loadSiteList(file, list);
    std::vector<std::string> domains, expected;
    for (int i = 0; i < list.size(); ++i) domains.push_back(list.entry(i).config.domain);
    for (const int n : c.loaded) expected.push_back(siteDomain(n));
    EXPECT_EQ(domains, expected);
    EXPECT_EQ(load.added, static_cast<int>(c.loaded.size()));
    EXPECT_EQ(load.currentRow, c.currentLoaded);

    // The save writes what was loaded, numbered from 1, and the exit's clean-up takes
    // the sections past them.
    list.setCurrentRow(load.currentRow);
    ASSERT_TRUE(saveSiteList(file, list));
    removeStaleSiteSections(file, list.size());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5) * test::kBuildSlowdown);  // linear: milliseconds
    // Growth is allowed for loaded sites only, at most 4000 bytes each. Where none load, the file
    // has to end up smaller than it began.
    EXPECT_LT(file.text().size(), text.size() + 4000 * c.loaded.size());

    ConfigFile again;
    // The path must be released first, since the store below opens the same file.
    file.close();
    ASSERT_EQ(again.open(path), ConfigOpenResult::Opened);
    again.setSection("站点配置");
    // The false claim is gone after one save: a stored 1e30 has become the number of sites that
    // were really loaded.
    EXPECT_EQ(again.readNumber("站点数"), static_cast<double>(c.loaded.size()));
    SiteList reloaded;
    const SiteListLoad second = loadSiteList(again, reloaded);
    ASSERT_EQ(reloaded.size(), list.size());
    for (int i = 0; i < reloaded.size(); ++i) EXPECT_EQ(reloaded.entry(i).config, list.entry(i).config) << i;
    // Saving closed the gaps in the numbering, so the row that was adjusted on the first load is
    // now stored as it is, including -1 for no selection.
    EXPECT_EQ(second.currentRow, c.currentLoaded);
    // Checks the numbers past the loaded sites up to 5, which is beyond the highest usable section
    // number in the cases. The fallback text appears when the section or its key is missing.
    for (int n = static_cast<int>(c.loaded.size()) + 1; n <= 5; ++n) {
        again.setSection(siteSectionName(n));
        EXPECT_EQ(again.readText("域名", "<none>"), "<none>") << n;
    }
}

INSTANTIATE_TEST_SUITE_P(StoreTest, ClaimedCount, testing::ValuesIn(kClaimedCounts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, ATickRightAfterLoadingAFileWithGapsReachesItsOwnSite) {
    test::TempDir dir;
    std::string text = "[站点配置]\r\n现行项=0\r\n站点数=5";
    for (const int n : {1, 2, 4})
        text += "\r\n[站点序号_" + std::to_string(n) + "]\r\n域名=" + siteDomain(n) + "\r\n用户=admin\r\n密码=pw\r\n启用=真";
    const std::string path = fs::joinPath(fs::fromNative(dir.path()), "c.ini");
    ASSERT_TRUE(fs::writeFile(path, text));
    {
        ConfigFile file;
        ASSERT_EQ(file.open(path), ConfigOpenResult::Opened);
        SiteList list(&file);
        loadSiteList(file, list);
        // Row 2 holds the site of section 4, because section 3 does not exist and the later site
        // moved up.
        ASSERT_EQ(list.config(2).domain, siteDomain(4));
        list.tickSave(2, false);  // written at once; the program then ends without a save
    }
    ConfigFile file;
    ASSERT_EQ(file.open(path), ConfigOpenResult::Opened);
    SiteList reloaded;
    loadSiteList(file, reloaded);
    // Had the tick gone to section 3, counted simply as row + 1, that section would now exist and
    // load as a fourth site without a domain, and section 4 would still be ticked.
    ASSERT_EQ(reloaded.size(), 3);
    EXPECT_EQ(reloaded.config(2).domain, siteDomain(4));
    EXPECT_FALSE(reloaded.isTicked(2));
    EXPECT_TRUE(reloaded.isTicked(0) && reloaded.isTicked(1));
}

TEST_F(StoreTest, ManyStaleSectionsGoInTimeThatFollowsTheirNumber) {
    std::string text = "[站点配置]\r\n站点数=0";
    // The count claims no sites, so all 30,000 sections are stale. Each begins with the line break
    // that separates it from the text before it.
    for (int n = 1; n <= 30'000; ++n) text += "\r\n[" + siteSectionName(n) + "]\r\n域名=" + siteDomain(n);
    ASSERT_TRUE(fs::writeFile(path(), text));
    ConfigFile file;
    // Opening is left out of the measured time, which covers the removal alone.
    ASSERT_EQ(file.open(path()), ConfigOpenResult::Opened);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(removeStaleSiteSections(file, 0), 30'000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5) * test::kBuildSlowdown);  // took most of a minute
    std::string left = "[站点配置]\r\n站点数=0";
    for (int n = 1; n <= 30'000; ++n) left += "\r\n";  // each section leaves its line break
    EXPECT_EQ(disk(), left);
}

TEST_F(StoreTest, GlobalSaveWritesTheSettingsInTableOrderThenTheSites) {
    GlobalSettings g;
    g.synchronousLoop = true;
    g.loopInterval = "1.5";
    g.accessMode = 1;
    g.exportPath = "/tmp/x.ini";
    // Set in the settings, yet its key is absent from the text expected below: globalSave does not
    // write this one.
    g.autoStartSchedule = true;
    SiteList list;
    list.appendLoaded(everyFieldSet(1));
    ConfigFile file;
    ASSERT_EQ(file.open(path()), ConfigOpenResult::Opened);
    ASSERT_TRUE(globalSave(file, g, list));
    const std::string text = disk();
    // The cut at [站点配置] also shows that the settings stand before the sites. Within the section
    // the keys are reversed again, since new ones go to the top, and an empty path is still
    // written as a key without a value.
    EXPECT_EQ(text.substr(0, text.find("\r\n[站点配置]")),
              "[基本配置]\r\n导出路径=/tmp/x.ini\r\n导入路径=\r\n选择框按读入顺序发布=假\r\n选择框失败时重复尝试=假\r\n"
              "选择框完成关机=假\r\n访问方式=1\r\n全局更新数量=0\r\n启用全局更新数量=假\r\n同时站点数=5\r\n先后独立=真\r\n"
              "循环间隔1=1.5\r\n同步循环=真");
    // The schedule box is written on its own.
    ASSERT_TRUE(saveAutoStartSchedule(file, true));
    GlobalSettings shown;
    // The comparison covers the schedule box as well, so it holds only because
    // saveAutoStartSchedule wrote that key just before.
    EXPECT_EQ(loadGlobalSettings(file, shown), g);
    SiteList loaded;
    loadSiteList(file, loaded);
    EXPECT_EQ(loaded.size(), 1);
}

} // namespace
} // namespace vesk
