/*
 * Checks how a column menu page becomes a ColumnTree, first by parsing hand-built HTML and then by
 * reading it over the network from a FakeSite. The first half builds pages from small row helpers,
 * compares parseColumnList with expected trees and with a plain reference parser on random pages,
 * and bounds its time and tree depth on very large ones. The second half logs in through
 * readColumnList and readColumnListsBatch, makes logins and menu pages fail on purpose, and checks
 * which tree, failure text and progress reports come back. Trees are flat vectors in page order
 * whose parent links are indices.
 */
#include "cms/column_list.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <thread>

#include "cms/html_elements.h"
#include "support/build_speed.h"
#include "support/deep_columns.h"
#include "fake_site.h"
#include "support/repeated_text.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

// Rows as a real back end writes its column menu: unquoted handlers, all on one line,
// the children of a parent in a table nested in a wrapper row.
std::string parentRow(int parent, int id, const std::string& name) {
    // The cell class has no "file" in it, which is what makes the column a folder. ShRM carries
    // the parent id first and the column's own id second, so parentRow(1, 4, ...) writes
    // ShRM(this,1,4,'',0).
    return "<tr><td id=\"pr" + std::to_string(id) + "\" class=\"menu1\" onclick=\"chengstate('" + std::to_string(id) +
           "')\"><a onmouseout=chft(this,0," + std::to_string(id) + ") onmouseover=chft(this,1," + std::to_string(id) +
           ") oncontextmenu=ShRM(this," + std::to_string(parent) + "," + std::to_string(id) + ",'',0)>" + name +
           "</a></td></tr>";
}

// The class begins with "file" right after its quote, and that marks a terminal column, the only
// kind that can be ticked. The ids stand in both tourl() and ShRM(), parent first.
std::string fileRow(int parent, int id, const std::string& name) {
    return "<tr><td id=\"pr" + std::to_string(id) + "\" class=\"file1\" onclick=\"\"><a onclick=tourl(" +
           std::to_string(parent) + "," + std::to_string(id) + ") onmouseout=chft(this,0," + std::to_string(id) +
           ") oncontextmenu=ShRM(this," + std::to_string(parent) + "," + std::to_string(id) + ",'',1)>" + name +
           "</a></td></tr>";
}

// This row holds a table and no column of its own. Its id "item" plus the folder's id ties the
// rows inside to that folder.
std::string wrapped(int id, const std::string& rows) {
    return "<tr id=\"item" + std::to_string(id) +
           "\" style=\"display:none\"><td class=\"list\"><table border=0 cellspacing=0 cellpadding=0>" + rows +
           "</table></td></tr>";
}

// The bold heading up to its </td> and the closing </html> are the two marks between which the
// menu is looked for, so a page built without this helper must supply both.
std::string menuPage(const std::string& rows) {
    return "<html><head><title>menu</title></head><body><table><tr><td><a href=#><b>管理信息</b></a></td></tr>" +
           rows + "</table></body></html>";
}

// The parent is an index into the tree, not a column id, and -1 stands for the top. A child of
// column 4 has parent 3 when column 4 is the fourth item.
ColumnNode node(const std::string& text, int id, int parent, bool terminal, int tick) {
    return ColumnNode{text, id, parent, terminal, tick};
}

TEST(ParseColumnList, NestedTablesOfARealBackEnd) {
    const std::string page = menuPage(
        parentRow(0, 1, "新闻中心") +
        wrapped(1, fileRow(1, 2, "国内新闻") + fileRow(1, 3, "国际新闻") + parentRow(1, 4, "专题") +
                       wrapped(4, fileRow(4, 5, "专题一"))) +
        fileRow(0, 7, "体育"));
    // Of the ids asked for, 99 is not on the page and 1 is a folder. Neither gives a tick nor an
    // error; only the terminal columns 2 and 7 come back ticked.
    const ColumnTree tree = parseColumnList(page, {2, 7, 99, 1});
    const ColumnTree expected = {
        node("新闻中心[1]", 1, -1, false, ColumnNode::kNotTickable),
        node("国内新闻[2]", 2, 0, true, ColumnNode::kTicked),
        node("国际新闻[3]", 3, 0, true, ColumnNode::kUnticked),
        node("专题[4]", 4, 0, false, ColumnNode::kNotTickable),
        node("专题一[5]", 5, 3, true, ColumnNode::kUnticked),
        node("体育[7]", 7, -1, true, ColumnNode::kTicked),
    };
    EXPECT_EQ(tree, expected);
}

// 8.0 draws no right-click handler: a column names itself in chft(), a terminal column
// its parent in tourl(), and a folder's parent is the wrapper row around it.
TEST(ParseColumnList, MenuWithoutTheRightClickHandler) {
    const std::string page =
        "<html><body><table><tr><td><a href=\"#ecms\" onclick=\"parent.main.location.href='ListAllInfo.php';\">"
        "<b>管理信息</b></a></td></tr></table><table border=0 cellspacing=0 cellpadding=0>"
        "<tr><td id=\"pr1\" class=\"file\" onclick=\"\"><a onclick=tourl(0,1) onmouseout=chft(this,0,1) "
        "onmouseover=chft(this,1,1)>新闻</a></td></tr>"
        "<tr><td id=\"pr4\" class=\"menu3\" onclick=\"chengstate('4')\"><a onmouseout=chft(this,0,4) "
        "onmouseover=chft(this,1,4)>专题</a></td></tr><tr id=\"item4\" style=\"display:none\"><td class=\"list1\">"
        "<table border=0 cellspacing=0 cellpadding=0><tr><td id=\"pr5\" class=\"file\" onclick=\"\"><a "
        "onclick=tourl(4,5) onmouseout=chft(this,0,5) onmouseover=chft(this,1,5)>国内</a></td></tr>"
        "<tr><td id=\"pr7\" class=\"menu3\" onclick=\"chengstate('7')\"><a onmouseout=chft(this,0,7) "
        "onmouseover=chft(this,1,7)>子专题</a></td></tr><tr id=\"item7\" style=\"display:none\"><td class=\"list1\">"
        "<table border=0 cellspacing=0 cellpadding=0><tr><td id=\"pr8\" class=\"file1\" onclick=\"\"><a "
        "onclick=tourl(7,8) onmouseout=chft(this,0,8) onmouseover=chft(this,1,8)>深层</a></td></tr></table></td></tr>"
        "</table></td></tr><tr><td id=\"pr9\" class=\"menu3\" onclick=\"chengstate('9')\"><a "
        "onmouseout=chft(this,0,9) onmouseover=chft(this,1,9)>顶层</a></td></tr></table></body>\r\n</html>";
    // 国内 finds its parent through tourl(4,5): id 4 is at index 1. 子专题 has no tourl() and takes the
    // same parent from the row "item4" around it. 顶层 comes after that wrapper has closed, so it is
    // at the top again.
    const ColumnTree expected = {
        node("新闻[1]", 1, -1, true, ColumnNode::kTicked),
        node("专题[4]", 4, -1, false, ColumnNode::kNotTickable),
        node("国内[5]", 5, 1, true, ColumnNode::kUnticked),
        node("子专题[7]", 7, 1, false, ColumnNode::kNotTickable),
        node("深层[8]", 8, 3, true, ColumnNode::kTicked),
        node("顶层[9]", 9, -1, false, ColumnNode::kNotTickable),
    };
    EXPECT_EQ(parseColumnList(page, {1, 8}), expected);
}

TEST(ParseColumnList, ParentSearchLooksBackwardsAmongItemsAlreadyRead) {
    // Items come out in page order: 9, 8, 4, 4, 6. Column 9 asks for parent 8 before 8 has been
    // read and stays at the top, while column 6 searches back from index 3 and stops at the second
    // item with id 4.
    const std::string page = menuPage(fileRow(8, 9, "先于父栏目") + parentRow(0, 8, "父栏目") +
                                      parentRow(0, 4, "甲") + parentRow(0, 4, "乙") + fileRow(4, 6, "子"));
    const ColumnTree tree = parseColumnList(page, {});
    ASSERT_EQ(tree.size(), 5u);
    EXPECT_EQ(tree[0].parent, -1);  // its parent comes later
    EXPECT_EQ(tree[4].parent, 3);   // the later of the two items with id 4
}

TEST(ParseColumnList, RowsThatAreNoColumns) {
    const std::string page = menuPage(
        fileRow(0, 11, "") +                                                        // empty name: nothing added
        "<tr><td class=\"file1\"><a oncontextmenu=ShRM(this,x,y,'',1)>坏编号</a></td></tr>" +  // ids not numbers
        "<tr><td>无链接</td></tr>" +                                                // no anchor
        fileRow(0, 12, "顶级"));
    // The ids "x,y" read as 0, so asking for 0 ticks that item. It must still not become the
    // parent of 顶级, whose parent id 0 means the top.
    const ColumnTree tree = parseColumnList(page, {0, 12});
    const ColumnTree expected = {
        node("坏编号[0]", 0, -1, true, ColumnNode::kTicked),
        node("顶级[12]", 12, -1, true, ColumnNode::kTicked),  // parent 0 is the top, not the item with id 0
    };
    EXPECT_EQ(tree, expected);
}

TEST(ParseColumnList, PagesWithoutAColumnMenu) {
    const std::string rows = fileRow(0, 2, "国内新闻");
    // Both marks are required. A page cut off before </html> gives no columns at all instead of
    // the part that arrived, so a broken transfer cannot pass for a shorter menu.
    for (const std::string& page : {std::string(), std::string("<b>您还未登录</b>"), std::string("<b>非法来源</b>"),
                                   "<tr>" + rows,                                   // no menu heading
                                   "<b>管理信息</b></a></td>" + rows + "</body>"})  // cut before </html>
        EXPECT_TRUE(parseColumnList(page, {2}).empty()) << page;
}

TEST(ParseColumnList, StopKeepsNothingMoreThanWasRead) {
    // The stop is requested before the parse begins, so nothing has been read and the result is
    // empty although the page holds a column.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(parseColumnList(menuPage(fileRow(0, 2, "国内新闻")), {}, stop.get_token()).empty());
}

// Rows or links left open make several rows reach one "</a>": they describe one column,
// the one whose link that "</a>" closes, the last of them.
TEST(ParseColumnList, RowsThatReachTheSameLinkGiveOneColumn) {
    // The two rows left open at the start and the row of 甲 all run to the same first "</a>". Three
    // row starts therefore give one column, and 乙 with its own link gives the second.
    const std::string openRows = menuPage("<tr><tr id=x>" + fileRow(0, 5, "甲") + fileRow(0, 6, "乙"));
    EXPECT_EQ(parseColumnList(openRows, {}), (ColumnTree{node("甲[5]", 5, -1, true, ColumnNode::kUnticked),
                                                         node("乙[6]", 6, -1, true, ColumnNode::kUnticked)}));
    // The link of column 3 is never closed, so its text runs on into the row of column 4 and both
    // end at one "</a>". Column 4 is the last to reach it and column 3 leaves no item.
    const std::string openLink =
        menuPage("<tr><td class=\"file1\"><a oncontextmenu=ShRM(this,0,3,'',1)>外" + fileRow(0, 4, "内"));
    EXPECT_EQ(parseColumnList(openLink, {4}), (ColumnTree{node("内[4]", 4, -1, true, ColumnNode::kTicked)}));
}

// The rules applied to each row as a piece of text of its own, the way they read, with
// the rule above on top.
// What TextBetween takes out of a piece of text, as a view into it.
std::optional<std::string_view> between(std::string_view piece, std::string_view open, std::string_view close) {
    // FindText counts positions from 1 and string_view from 0, hence the shifts by one. For
    // "<a>x</a>" with "<a" and "</a>", at is 1, begin is 2 and end is 5, so two characters from
    // index 2 are returned: ">x".
    const int at = FindText(piece, open, 1, true);
    if (at < 0) return std::nullopt;
    const size_t begin = static_cast<size_t>(at) - 1 + open.size();
    const int end = FindText(piece, close, static_cast<int>(begin) + 1, true);
    if (end < 0) return std::nullopt;
    return piece.substr(begin, static_cast<size_t>(end) - 1 - begin);
}

// Slow but simple counterpart of parseColumnList. It takes ids from ShRM() alone and knows neither
// chft(), tourl() nor the depth limit, so pages compared against it must not depend on those.
ColumnTree referenceParse(std::string_view page, const std::vector<int>& ticked) {
    struct Read {
        // Offset in the menu at which the closing "</a>" starts. Rows with the same value describe
        // the same link.
        size_t linkEnd;
        bool terminal;
        std::string ids, name;
    };
    // The rows, cells and links below are views into this string, so it has to stay a named local
    // and unchanged until the last offset is taken.
    const std::string menu = TextBetween(page, "<b>管理信息</b></a></td>", "</html>");
    std::vector<Read> reads;
    for (const std::string_view row : html::rowsOf(menu)) {
        if (ContainsText(row, "<table", true)) continue;
        const std::optional<std::string_view> cell = between(row, "<td", "</td>");
        const std::optional<std::string_view> link = cell ? between(*cell, "<a", "</a>") : std::nullopt;
        if (!link) continue;
        // The name is all that follows the first '>' in the link. A link without one gets an empty
        // name and is dropped later.
        const size_t gt = link->find('>');
        Read read{static_cast<size_t>(link->data() + link->size() - menu.data()), ContainsText(*cell, "\"file"),
                  TextBetween(*link, "ShRM(this,", ",'"),
                  gt == std::string_view::npos ? std::string() : std::string(link->substr(gt + 1))};
        // The later row replaces the earlier one before names are looked at. If the last row to
        // reach a link has no name, the column disappears even when an earlier row had one.
        if (!reads.empty() && reads.back().linkEnd == read.linkEnd) reads.back() = read;
        else reads.push_back(read);
    }
    ColumnTree tree;
    for (const Read& read : reads) {
        if (read.name.empty()) continue;
        const std::vector<std::string> ids = SplitText(read.ids, ",");
        ColumnNode n;
        // The ids "1,2" give parent 1 and id 2. A lone "3" is taken as the parent, and the
        // column's own id becomes 0.
        n.id = ids.size() > 1 ? TextToInt(ids[1]) : 0;
        n.text = read.name + "[" + IntToText(n.id) + "]";
        n.terminal = read.terminal;
        const int parentId = TextToInt(ids[0]);
        // Searching from the end makes the nearest earlier item win when an id occurs twice. A
        // parent id of 0 or below skips the loop, and a parent not found leaves n.parent at its
        // default, the top.
        for (int i = static_cast<int>(tree.size()) - 1; i >= 0 && parentId > 0; --i) {
            if (tree[static_cast<size_t>(i)].id == parentId) {
                n.parent = i;
                break;
            }
        }
        // The folder test comes first, so a folder's id in the ticked list has no effect.
        n.tick = !n.terminal ? ColumnNode::kNotTickable
                 : std::find(ticked.begin(), ticked.end(), n.id) != ticked.end() ? ColumnNode::kTicked
                                                                                 : ColumnNode::kUnticked;
        tree.push_back(n);
    }
    return tree;
}

TEST(ParseColumnList, MatchesTheRulesOnEachRowOnRandomPages) {
    // Rows of a real menu, each piece left out now and then, the markers' odd cases and
    // stray markers among them.
    std::mt19937 rng(20250115);
    const auto maybe = [&](std::vector<std::string> choices) {
        // One piece in six is left out, which yields open rows, open cells and missing ids.
        // Otherwise one of the spellings is picked at random.
        return rng() % 6 == 0 ? std::string() : choices[rng() % choices.size()];
    };
    int columns = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string rows;
        for (int n = static_cast<int>(rng() % 8); n > 0; --n) {
            rows += maybe({"<tr>", "<TR id=x>"}) + maybe({"<td class=\"file1\">", "<td>", "<TD id=\"pr1\">"}) +
                    maybe({"<a oncontextmenu=ShRM(this,", "<A x>shrm(THIS,", "<a>"}) +
                    maybe({"0,1", "1,2", "2,3", "x,y", "3"}) + maybe({",'',1)>", ",'>", ">"}) + maybe({"名", "乙"}) +
                    maybe({"</a>", "</A>"}) + maybe({"</td>"}) + maybe({"</tr>"});
            if (rng() % 8 == 0) rows += std::vector<std::string>{"<table>", "</table>", "\"file", ",'", ">"}[rng() % 5];
        }
        const std::string page = "<b>管理信息</b></a></td>" + rows + "</html>";
        const ColumnTree tree = parseColumnList(page, {1, 2});
        ASSERT_EQ(tree, referenceParse(page, {1, 2})) << rows;
        columns += static_cast<int>(tree.size());
    }
    // Guards the comparison itself: if the random pages mostly gave empty trees, both parsers
    // would agree without showing anything.
    EXPECT_GT(columns, 2000);
}

struct LargePageCase {
    // Becomes part of the test's name in GoogleTest, so it may hold only letters and digits,
    // without spaces.
    const char* name;
    std::string rows;  // about 10 MB
    size_t columns;
};

// GoogleTest finds this overload by the argument's type. Without it a failing case would be shown
// as the raw bytes of the struct.
void PrintTo(const LargePageCase& c, std::ostream* os) { *os << c.name; }

// The strings are built when the program starts, not when a test runs. The cases differ in what
// stays open: in the first each row still has its own link, while in the other three hundreds of
// thousands of rows or more run to one "</a>" and must give a single column.
const LargePageCase kLargePages[] = {
    {"RowsWithoutEndTags", [] {
         std::string rows;
         for (int id = 1; id <= 130'000; ++id) {
             const std::string row = fileRow(0, id, "栏目");
             rows += row.substr(0, row.size() - 5);  // no </tr>
         }
         return rows;
     }(),
     130'000},
    {"RowsSharingOneCell",
     test::Repeated("<tr>", 2'500'000) + "<td class=\"file1\"><a oncontextmenu=ShRM(this,0,1,'',1)>x</a></td>", 1},
    {"LinksLeftOpen", test::Repeated("<tr><td><a>", 900'000) + ">x</a></td>", 1},
    {"CellsLeftOpen", test::Repeated("<tr><td class=\"file1\">", 450'000) + "<a>x</a></td>", 1},
};

class LargePage : public testing::TestWithParam<LargePageCase> {};

TEST_P(LargePage, IsReadInTimeThatFollowsItsSize) {
    const std::string page = menuPage(GetParam().rows);
    // The page is put together before the clock starts, so only the parse counts against the
    // limit.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(parseColumnList(page, {1}).size(), GetParam().columns);
    // One pass over 10 MB is well under a second; row after row to the end of the page
    // took minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5) * test::kBuildSlowdown);
}

INSTANTIATE_TEST_SUITE_P(ParseColumnList, LargePage, testing::ValuesIn(kLargePages),
                         [](const auto& info) { return std::string(info.param.name); });

// A menu nesting 60,000 columns each in the wrapper table of the one before (4.5 MB),
// as a back end draws any depth it holds: every column is read, the tree no deeper
// than a site's, the deepest ones under the column at the level before the last.
TEST(ParseColumnList, AMenuOfAnyDepthGivesATreeWithinTheLimit) {
    constexpr int kLevels = 60'000;
    std::string open, close;
    for (int id = 1; id <= kLevels; ++id) {
        if (id == kLevels) {
            open += fileRow(id - 1, id, "末");
            break;
        }
        // The '|' marks where the children go, and the helper's markup has none of its own. The
        // part before it is opened now and the part after it is saved up, so all wrappers close
        // after the innermost row.
        const std::string wrapper = wrapped(id, "|");
        open += parentRow(id - 1, id, "层") + wrapper.substr(0, wrapper.find('|'));
        close += wrapper.substr(wrapper.find('|') + 1);
    }
    const ColumnTree tree = parseColumnList(menuPage(open + close), {kLevels});
    ASSERT_EQ(tree.size(), size_t(kLevels));
    EXPECT_EQ(test::columnDepth(tree), kMaxColumnDepth);
    // Index i is at level i + 1 while the chain is intact. Were the limit 5, indices 0 to 3 would
    // form a chain down to level 4, and the last column would hang under index 3, at level 5.
    EXPECT_EQ(tree[kMaxColumnDepth - 2].parent, kMaxColumnDepth - 3);
    EXPECT_EQ(tree.back().parent, kMaxColumnDepth - 2);
    EXPECT_EQ(tree.back().text, "末[" + std::to_string(kLevels) + "]");
    EXPECT_EQ(tickedIds(tree), std::vector<int>{kLevels});
}

TEST(TickedIds, OnlyTickedItems) {
    const ColumnTree tree = {node("a[1]", 1, -1, false, ColumnNode::kNotTickable),
                             node("b[2]", 2, 0, true, ColumnNode::kTicked),
                             node("c[3]", 3, 0, true, ColumnNode::kUnticked),
                             node("d[5]", 5, -1, true, ColumnNode::kTicked)};
    // The ids come in tree order. Folders and unticked columns are left out alike.
    EXPECT_EQ(tickedIds(tree), (std::vector<int>{2, 5}));
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

using test::ContextInTemp;
using test::FakeSite;
using test::fakeOptions;

class ReadOnFake : public testing::TestWithParam<test::BackendProfile> {
protected:
    ContextInTemp temp;
};

TEST_P(ReadOnFake, NestedMenuOfARealBackEnd) {
    fake::Options options = fakeOptions(GetParam());
    // A folder inside a folder, a sibling after it, an empty folder, then the top again.
    options.columns = {{1, 0, "新闻中心", false, "news", "Y-m-d", 1},   {2, 1, "国内新闻", true, "news/gn", "Y-m-d", 1},
                       {5, 1, "专题", false, "news/zt", "Y-m-d", 1},       {6, 5, "专题一", true, "news/zt/1", "Y-m-d", 1},
                       {3, 1, "国际新闻", true, "news/gj", "Y-m-d", 1},   {8, 0, "空栏目", false, "kong", "Y-m-d", 1},
                       {4, 0, "体育", true, "tiyu", "Y-m-d", 1}};
    FakeSite site(options);
    // The fake server must be listening before its address is used, so the test ends here if it
    // has no port.
    ASSERT_GT(site.port, 0);
    site.config.domain = "http://" + site.config.domain + "/";  // as typed: the reader strips it
    // Column 1 is a folder, so asking for it changes nothing and only column 3 is ticked.
    const ColumnListRead read = readColumnList(site.config, temp.context, {3, 1});
    EXPECT_TRUE(read.loggedIn);
    const ColumnTree expected = {
        node("新闻中心[1]", 1, -1, false, ColumnNode::kNotTickable),
        node("国内新闻[2]", 2, 0, true, ColumnNode::kUnticked),
        node("专题[5]", 5, 0, false, ColumnNode::kNotTickable),
        node("专题一[6]", 6, 2, true, ColumnNode::kUnticked),
        node("国际新闻[3]", 3, 0, true, ColumnNode::kTicked),
        node("空栏目[8]", 8, -1, false, ColumnNode::kNotTickable),
        node("体育[4]", 4, -1, true, ColumnNode::kUnticked),
    };
    EXPECT_EQ(read.tree, expected);
    // The address reported for the menu carries the token that belongs to the login, appended
    // straight after the question mark.
    EXPECT_EQ(read.address, site.backend.adminUrl("ListEnews.php?") + site.backend.tokenFor("admin"));
}

INSTANTIATE_TEST_SUITE_P(Profiles, ReadOnFake, testing::ValuesIn(test::kBackendProfiles), test::profileName);

TEST(ReadColumnList, FlatMenuPutsAChildBeforeItsParentAtTheTop) {
    ContextInTemp temp;
    fake::Options options = fakeOptions();
    // The flat layout sends the columns in the order given here. Column 5 comes before its parent
    // 7 and ends at the top; column 6 comes after it and gets index 1.
    options.menuLayout = fake::MenuLayout::Flat;
    options.columns = {{5, 7, "手机", true, "keji/shouji", "Y-m-d", 1},
                       {7, 0, "科技", false, "keji", "Y-m-d", 1},
                       {6, 7, "电脑", true, "keji/diannao", "Y-m-d", 1}};
    FakeSite site(options);
    const ColumnListRead read = readColumnList(site.config, temp.context, {});
    ASSERT_EQ(read.tree.size(), 3u);
    EXPECT_EQ(read.tree[0].text, "手机[5]");
    EXPECT_EQ(read.tree[0].parent, -1);
    EXPECT_EQ(read.tree[2].text, "电脑[6]");
    EXPECT_EQ(read.tree[2].parent, 1);
}

TEST(ReadColumnList, ALoginThatFailsGivesNoTree) {
    ContextInTemp temp;
    FakeSite site;
    site.config.password = "wrong";
    const ColumnListRead refused = readColumnList(site.config, temp.context, {});
    EXPECT_FALSE(refused.loggedIn);
    EXPECT_FALSE(refused.gotTree());
    EXPECT_EQ(columnReadFailure(refused), "登录失败");
    // A refused login is expected to leave a dump in the temporary context, besides the failure
    // text.
    EXPECT_TRUE(temp.dumpExists());
}

// After a good login the menu page fails or holds no column: a failed read, never an
// empty tree to take.
TEST(ReadColumnList, AMenuPageThatFailsOrHoldsNoColumnIsAFailedRead) {
    struct Case {
        const char* name;
        fake::Fault fault;
        // None here does not mean success. In the last two cases a page did arrive but holds no
        // column, so gotTree() has to be asked as well.
        FetchFailure pageFailure;
        const char* failure;
        bool pageShown;  // a page came and is kept for inspection
    };
    const Case cases[] = {
        {"Dropped", fake::Fault::drop(), FetchFailure::Network, "读取栏目列表失败：无法连接服务器或连接中断", false},
        {"TimedOut", fake::Fault::hang(), FetchFailure::TimedOut,
         "读取栏目列表失败：服务器在限定时间内没有应答，已放弃该请求", false},
        {"NoColumn", fake::Fault::noMarker(), FetchFailure::None, "读取栏目列表失败：栏目列表页面中没有栏目", true},
        {"NotFound", fake::Fault::notFound(), FetchFailure::None, "读取栏目列表失败：栏目列表页面中没有栏目", true},
    };
    ContextInTemp temp;
    // Keeps the hanging case to about one second; it must be set before the first read.
    temp.context.requestTimeoutSeconds = 1;
    FakeSite site;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // All cases share one site, so the fault of the case before is removed first.
        site.backend.clearFaults();
        site.backend.setFault("ListEnews.php", k.fault);
        const ColumnListRead read = readColumnList(site.config, temp.context, {2});
        EXPECT_TRUE(read.loggedIn);
        EXPECT_EQ(read.pageFailure, k.pageFailure);
        EXPECT_TRUE(read.tree.empty());
        EXPECT_FALSE(read.gotTree());
        EXPECT_EQ(columnReadFailure(read), k.failure);
        EXPECT_EQ(!read.page.empty(), k.pageShown);
    }
    site.backend.clearFaults();
    // The same site reads well once its faults are gone, so the failures above came from the
    // faults and not from the setup.
    const ColumnListRead good = readColumnList(site.config, temp.context, {2});
    EXPECT_TRUE(good.gotTree());
    EXPECT_EQ(columnReadFailure(good), "");
}

// Three sites: a good one whose column 3 was ticked, one with a wrong password that
// had a tree, and one already read.
class BatchRead : public testing::Test {
protected:
    BatchRead() {
        for (int i = 0; i < 3; ++i) sites.push_back(std::make_unique<FakeSite>());
        SiteConfig good = sites[0]->config;
        good.columnTree = {node("国际新闻[3]", 3, -1, true, ColumnNode::kTicked)};
        SiteConfig refused = sites[1]->config;
        refused.password = "wrong";
        refused.columnTree = {node("旧栏目[9]", 9, -1, true, ColumnNode::kTicked)};
        SiteConfig read = sites[2]->config;
        read.columnTree = {node("体育[4]", 4, -1, true, ColumnNode::kUnticked)};
        // These are copies. Tests change configs to alter what the batch is given, while
        // sites[i]->config keeps the values the servers started with.
        configs = {good, refused, read};
    }
    // Each report as "site index, sites contacted, step".
    struct Captions final : ProgressSink {
        void progress(const BatchProgress& p) override {
            // "1,2,failed" means that site index 1 is finished without success and two sites have
            // been contacted so far. Any step other than SiteDone is written as "reading".
            seen.push_back(std::to_string(p.siteIndex) + "," + std::to_string(p.sitesContacted) + "," +
                           (p.step == BatchProgress::Step::SiteDone ? (p.succeeded ? "done" : "failed") : "reading"));
        }
        std::vector<std::string> seen;
    };
    // Collects a copy of each result in the order reported. The captions are not cleared between
    // calls, so a second run in the same test adds to those of the first.
    std::vector<std::pair<size_t, BatchColumnRead>> run(const BatchColumnReadInput& input, std::stop_token stop = {}) {
        std::vector<std::pair<size_t, BatchColumnRead>> results;
        readColumnListsBatch(configs, input, temp.context, stop, &captions,
                             [&](size_t index, const BatchColumnRead& read) { results.emplace_back(index, read); });
        return results;
    }

    ContextInTemp temp;
    std::vector<std::unique_ptr<FakeSite>> sites;
    std::vector<SiteConfig> configs;
    Captions captions;
};

TEST_F(BatchRead, ReadsEverySiteKeepingTicksAndWhatAFailedSiteHad) {
    const auto results = run({});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].second.outcome, BatchColumnRead::Outcome::Read);
    EXPECT_EQ(tickedIds(results[0].second.tree), (std::vector<int>{3}));
    // The tree given held one item and the fresh one has four, so the tree was replaced while the
    // tick on column 3 was carried over by id.
    EXPECT_EQ(results[0].second.tree.size(), 4u);
    EXPECT_EQ(results[1].second.outcome, BatchColumnRead::Outcome::LoginFailed);
    EXPECT_EQ(results[1].second.tree, configs[1].columnTree);
    EXPECT_EQ(results[2].second.outcome, BatchColumnRead::Outcome::Read);
    EXPECT_EQ(captions.seen,
              (std::vector<std::string>{"0,1,reading", "0,1,done", "1,2,reading", "1,2,failed", "2,3,reading", "2,3,done"}));
}

// All three configs start with a tree, which is what counts as already read. Skipped sites still
// report a result, hence three entries.
TEST_F(BatchRead, SkipsSitesAlreadyReadAndTicksEverythingWhenAsked) {
    const auto results = run({true, true});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].second.outcome, BatchColumnRead::Outcome::Skipped);
    EXPECT_EQ(results[2].second.outcome, BatchColumnRead::Outcome::Skipped);
    EXPECT_TRUE(sites[0]->backend.logins().empty());  // not contacted
    // Without a tree site 0 counts as unread, so the second run contacts it.
    configs[0].columnTree.clear();
    const auto again = run({true, true});
    EXPECT_EQ(again[0].second.outcome, BatchColumnRead::Outcome::Read);
    EXPECT_EQ(tickedIds(again[0].second.tree), (std::vector<int>{2, 3, 4}));  // every terminal column
}

// The login succeeds, the menu does not: the site keeps its tree and is told of.
TEST_F(BatchRead, AMenuThatFailsLeavesTheSiteItsTree) {
    // Two kinds of failure after a good login: for site 0 the connection breaks, for site 2 a page
    // arrives without columns. Site 1 still fails at its password, so the three lines below
    // differ.
    sites[0]->backend.setFault("ListEnews.php", fake::Fault::drop());
    sites[2]->backend.setFault("ListEnews.php", fake::Fault::noMarker());
    const auto results = run({});
    ASSERT_EQ(results.size(), 3u);
    for (const size_t i : {size_t(0), size_t(2)}) {
        EXPECT_EQ(results[i].second.outcome, BatchColumnRead::Outcome::ReadFailed) << i;
        EXPECT_EQ(results[i].second.tree, configs[i].columnTree) << i;
    }
    EXPECT_EQ(batchColumnReadFailureLine(configs[0], results[0].second),
              sites[0]->config.domain + " 读取栏目列表失败：无法连接服务器或连接中断");
    EXPECT_EQ(batchColumnReadFailureLine(configs[1], results[1].second), sites[1]->config.domain + " 登录失败");
    EXPECT_EQ(batchColumnReadFailureLine(configs[2], results[2].second),
              sites[2]->config.domain + " 读取栏目列表失败：栏目列表页面中没有栏目");
    // Each site reports twice, reading and then its end, so index 1 is the end of site 0.
    EXPECT_EQ(captions.seen[1], "0,1,failed");
}

TEST_F(BatchRead, AStopEndsTheBatchAtTheSiteBeingRead) {
    sites[0]->backend.setFault("*", fake::Fault::hang());
    std::stop_source stop;
    // run() blocks this thread, so the stop has to come from another one, after a pause that lets
    // the first request start hanging.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    const auto results = run({}, stop.get_token());
    // Joined before the ASSERT below, which may leave the function early; destroying a thread that
    // is still joinable would terminate the whole program.
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // Only the interrupted site reports. Sites 1 and 2 get no result, and site 0 keeps the tree it
    // had.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].second.outcome, BatchColumnRead::Outcome::Stopped);
    EXPECT_EQ(results[0].second.tree, configs[0].columnTree);
}

} // namespace
} // namespace vesk
