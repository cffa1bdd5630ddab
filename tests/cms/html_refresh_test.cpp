/*
 * Tests the refreshing of a site's static pages, from reading column ids out of the back end's
 * list page to the exact requests sent. The first part feeds pages straight to columnListNumbers,
 * comparing it with a plain reference on random markup and timing it on huge pages. The second
 * part logs in to a fake back end, runs refreshColumns or refreshAll, and compares the recorded
 * requests in order, including when the site hangs or the caller stops the run.
 */
#include "cms/html_refresh.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <thread>

#include "cms/admin_login.h"
#include "cms/html_elements.h"
#include "text/text_helpers.h"
#include "support/build_speed.h"
#include "fake_site.h"
#include "support/repeated_text.h"

namespace vesk {
namespace {

// Each row gives one entry, so the result lines up with the rows: the header's ID text, a number
// inside a link and a missing third cell all give 0. The 12 in a fourth cell and the 77 in a
// second matching table are not read.
TEST(ColumnListNumbers, ThirdCellOfEveryRowOfTheTableborderTable) {
    const std::string page =
        "<table class=\"header\"><tr><td>a</td><td>b</td><td>99</td></tr></table>"
        "<table width=\"100%\" border=\"0\" cellpadding=\"3\" class=\"tableborder\">"
        "<tr class=\"header\"><td>选择</td><td>栏目名</td><td>ID</td></tr>"
        "<tr><td><input type=checkbox name=classid[] value=5></td><td><a href='x'>新闻</a></td>"
        "<td align=center>5</td><td>12</td></tr>"
        "<tr><td></td><td></td><td align=center><a href=y>6</a></td></tr>"  // number inside a link: 0
        "<tr><td></td><td></td><td>1</td></tr>"
        "<tr><td>x</td><td>y</td></tr>"                                     // no third cell
        "<tr><td></td><td></td><td align=center> 8 </td></tr>"
        "</table><table class=tableborder><tr><td></td><td></td><td>77</td></tr></table>";
    EXPECT_EQ(columnListNumbers(page), (std::vector<int>{0, 5, 0, 1, 0, 8}));
}

TEST(ColumnListNumbers, PagesWithoutTheTable) {
    EXPECT_TRUE(columnListNumbers("").empty());
    EXPECT_TRUE(columnListNumbers("<b>您还未登录</b>").empty());
    EXPECT_TRUE(columnListNumbers("<table class=list><tr><td></td><td></td><td>5</td></tr></table>").empty());
}

// The rule on each row as a piece of text of its own, the way it reads.
std::vector<int> referenceNumbers(std::string_view page) {
    // A page without the table gives an empty list, unlike a table whose rows hold no numbers,
    // which gives zeros.
    std::vector<int> numbers;
    const auto table = html::tableWithClass(page, "tableborder");
    if (!table) return numbers;
    for (const std::string_view row : html::rowsOf(*table)) {
        std::optional<html::StartTag> cell;
        // Each search starts at the end of the tag found before it, so after three rounds the cell
        // is the third one. The search stays inside the row's own text, and a row with fewer cells
        // leaves the cell empty, which ends up as 0.
        for (std::size_t n = 0, from = 0; n < 3; ++n, from = cell->end)
            if (!(cell = html::findStartTag(row, "td", from))) break;
        const std::string_view rest = cell ? row.substr(cell->end) : std::string_view();
        // Only the text up to the next tag counts; when no tag follows, find returns npos and the
        // whole rest is taken.
        numbers.push_back(TextToInt(rest.substr(0, rest.find('<'))));
    }
    return numbers;
}

// The pieces include an unclosed quote, a bracket inside an attribute, stray brackets and a
// cut-off tag, so cells and rows overlap in ways a written page would seldom show.
TEST(ColumnListNumbers, MatchTheRuleOnEachRowOnRandomPages) {
    const std::vector<std::string> pieces = {"<tr><td>a</td><td>b</td><td>", "<tr>", "</tr>", "<td>", "<td>",
                                             "<TD align=center>", "<td x='>'>",
                                             "<td a=\"", "\">", "</td>", "5", "12", " 7 ", "<b>", ">", "<", "<table>",
                                             "</table>", "<td"};
    // The fixed seed gives the same pages on each run, so a failure can be repeated.
    std::mt19937 rng(20250116);
    int numbers = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string page = "<table class=tableborder>";
        for (int n = static_cast<int>(rng() % 40); n > 0; --n) page += pieces[rng() % pieces.size()];
        if (rng() % 2) page += "</table>";
        const std::vector<int> got = columnListNumbers(page);
        ASSERT_EQ(got, referenceNumbers(page)) << page;
        numbers += static_cast<int>(std::count_if(got.begin(), got.end(), [](int n) { return n > 1; }));
    }
    // Keeps the comparison from passing on pages that give nothing but zeros: over the 4000 rounds
    // more than 500 real ids must turn up.
    EXPECT_GT(numbers, 500);
}

TEST(ColumnListNumbers, LargePagesAreReadInOnePass) {
    using test::Repeated;
    const std::string table = "<table class=tableborder>";
    // The second value is the number of rows expected. A row without an end tag reaches to the end
    // of the page, so searching each one separately to its end would cost rows times page length.
    // The last page leaves its outer table unclosed and holds no row at all, so the count is 0.
    const std::vector<std::pair<std::string, std::size_t>> pages = {
        {table + Repeated("<tr>", 2'500'000) + "<td><td><td>9</table>", 2'500'000},  // rows without end tags
        {table + Repeated("<tr><td>", 1'250'000), 1'250'000},                        // nor a third cell
        {table + Repeated("<tr><td><td><td>", 600'000) + Repeated(" ", 1'000'000), 600'000},
        {table + Repeated("<table>", 1'000'000) + Repeated("</table>", 400'000), 0},  // deep nesting
    };
    for (const auto& [page, rows] : pages) {
        // The clock starts anew for each page, so the limit holds for one page and not for the
        // four together.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(columnListNumbers(page).size(), rows);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5) * test::kBuildSlowdown);  // minutes before
    }
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

using test::ContextInTemp;
using test::FakeSite;

// The requests the back end saw after the login, each as "script?query" without the
// login's token and the actions' own.
std::vector<std::string> refreshTargets(const fake::FakeBackend& backend) {
    // The first branch removes the login's parameters, the second an action token: an e, one to
    // three letters or underscores, one or two digits, then six more characters before the equals
    // sign. The digits are what keep enews in place, since its name has none.
    static const std::regex tokens("&(ehash_|rhash_)[^&]*|&e[A-Za-z_]{1,3}[0-9]{1,2}[A-Za-z0-9]{6}=[A-Za-z0-9]*");
    std::vector<std::string> targets;
    for (const fake::RecordedRequest& request : backend.requests()) {
        // Without a slash rfind gives npos, and adding one wraps to 0, so the whole path is kept.
        const std::string script = request.path.substr(request.path.rfind('/') + 1);
        if (script == "ecmsadmin.php" || script == "admin.php" || script == "CreacjCache.php" || script == "ear.php")
            continue;
        // The question mark is added even when the query is empty, which is why the column list
        // shows up as "ListClass.php?".
        targets.push_back(script + "?" + std::regex_replace(request.query, tokens, ""));
    }
    return targets;
}

// Holds the login state that the handle is built from. Tests change temp.context after logging in
// and count on the next refresh to follow it, so these members have to outlive the handle.
class RefreshOnFake : public testing::Test {
protected:
    AdminSite loggedIn(FakeSite& site) {
        // EXPECT and not ASSERT, because the ASSERT macros can only be used in functions returning
        // void. A failed login is therefore reported, but the test goes on with the handle.
        EXPECT_GT(site.port, 0) << site.backend.lastError();
        AdminSite handle{site.config, session, adminLogin, temp.context};
        EXPECT_TRUE(login(handle));
        return handle;
    }

    ContextInTemp temp;
    HttpSession session;
    AdminLogin adminLogin;
};

using Targets = std::vector<std::string>;

class RefreshOverProfiles : public RefreshOnFake, public testing::WithParamInterface<test::BackendProfile> {};

TEST_P(RefreshOverProfiles, ColumnsInTheOrderGivenThenTheHomePage) {
    FakeSite site(test::fakeOptions(GetParam()));
    AdminSite handle = loggedIn(site);
    // Drops what the login recorded, so that the checks below see the refresh alone.
    site.backend.clearRecords();
    // An empty list sends nothing: neither the home page request nor the form that would show a
    // token.
    refreshColumns(handle, {});
    EXPECT_TRUE(refreshTargets(site.backend).empty());

    // Column 4 is given twice and must be refreshed twice: the ids are neither sorted nor made
    // unique. The request with dore=2 comes once, after the last column.
    refreshColumns(handle, {4, 2, 4});
    Targets expected = {"ecmsinfo.php?enews=AddInfoToReHtml&dore=4&classid=4",
                        "ecmsinfo.php?enews=AddInfoToReHtml&dore=4&classid=2",
                        "ecmsinfo.php?enews=AddInfoToReHtml&dore=4&classid=4",
                        "ecmsinfo.php?enews=AddInfoToReHtml&dore=2&classid=4"};
    // The add form of the first column shows the refresh action's token, once.
    if (test::demandsActionTokens(GetParam())) expected.insert(expected.begin(), "AddNews.php?enews=AddNews&classid=4");
    EXPECT_EQ(refreshTargets(site.backend), expected);
    for (const fake::RecordedRequest& request : site.backend.requestsTo("ecmsinfo.php"))
        EXPECT_TRUE(request.query.ends_with(adminLogin.token)) << request.query;
    EXPECT_EQ(site.backend.refreshes().size(), 4u);  // accepted: every token was right
}

// The walk is one request for the whole, a read of the column list, one request per column above
// 1, the whole again from start=0, and the home page last.
TEST_P(RefreshOverProfiles, AllWalksTheColumnList) {
    FakeSite site(test::fakeOptions(GetParam()));
    AdminSite handle = loggedIn(site);
    site.backend.clearRecords();
    refreshAll(handle);
    // Ids 2, 3 and 4 are above 1; column 1 and the header row send nothing.
    const Targets walk = {"ecmschtml.php?enews=ReListHtml_all&start=2&do=class&from=ListClass.php",
                          "ecmschtml.php?enews=ReListHtml_all&start=3&do=class&from=ListClass.php",
                          "ecmschtml.php?enews=ReListHtml_all&start=4&do=class&from=ListClass.php",
                          "ecmschtml.php?enews=ReListHtml_all&start=0&from=ListClass.php&do=all",
                          "ecmschtml.php?enews=ReIndex"};
    Targets expected = {"ecmschtml.php?enews=ReListHtml_all&from=ListClass.php", "ListClass.php?"};
    // Where actions carry tokens, the list that shows them is read first, and only once.
    if (test::demandsActionTokens(GetParam())) std::swap(expected[0], expected[1]);
    expected.insert(expected.end(), walk.begin(), walk.end());
    EXPECT_EQ(refreshTargets(site.backend), expected);
    // Seven requests are expected, but reading ListClass.php refreshes nothing, which leaves six.
    EXPECT_EQ(site.backend.refreshes().size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Profiles, RefreshOverProfiles, testing::ValuesIn(test::kBackendProfiles), test::profileName);

// A column list of more rows than a site has columns: only the first kMaxRefreshRows
// get a request of their own (100,000 rows were 100,000 requests).
TEST_F(RefreshOnFake, AllFollowsABoundedNumberOfRows) {
    fake::Options options = test::fakeOptions();
    options.columns.clear();
    // The 500 extra columns take the list well past the bound, so a refresh that ignored it would
    // send far more requests than expected below.
    for (int id = 1; id <= kMaxRefreshRows + 500; ++id) options.columns.push_back({id, 0, "栏", true, "", "Y-m-d", 1});
    FakeSite site(options);
    AdminSite handle = loggedIn(site);
    EXPECT_EQ(refreshAll(handle), RefreshEnd::Done);
    const std::vector<std::string> targets = refreshTargets(site.backend);
    // The bound counts rows that lead to a request: the header and column 1 use none of it, so ids
    // 2 to kMaxRefreshRows + 1 are sent. The other four are the first request, the list, the whole
    // site and the home page.
    ASSERT_EQ(targets.size(), size_t(kMaxRefreshRows) + 4);
    EXPECT_EQ(targets[2], "ecmschtml.php?enews=ReListHtml_all&start=2&do=class&from=ListClass.php");
    EXPECT_EQ(targets[targets.size() - 3], "ecmschtml.php?enews=ReListHtml_all&start=" +
                                               std::to_string(kMaxRefreshRows + 1) + "&do=class&from=ListClass.php");
    EXPECT_EQ(targets.back(), "ecmschtml.php?enews=ReIndex");
}

// A refresh ends at its stop, or after requests in a row that all timed out, sending
// nothing more.
TEST_F(RefreshOnFake, AllEndsAtAStopOrWhenTheSiteStopsAnswering) {
    FakeSite site;
    AdminSite handle = loggedIn(site);
    // The faults are set after the login, which would otherwise run with them in place.
    site.backend.setFault("ecmschtml.php", fake::Fault::hang());
    site.backend.setFault("ListClass.php", fake::Fault::hang());
    // One second per request keeps the three timeouts short.
    temp.context.requestTimeoutSeconds = 1;
    EXPECT_EQ(refreshAll(handle), RefreshEnd::GivenUp);
    // The first request, the column list (no rows came) and the whole site's: the
    // home page is not asked for.
    EXPECT_EQ(refreshTargets(site.backend),
              (std::vector<std::string>{"ecmschtml.php?enews=ReListHtml_all&from=ListClass.php", "ListClass.php?",
                                        "ecmschtml.php?enews=ReListHtml_all&start=0&from=ListClass.php&do=all"}));

    // The earlier requests must be cleared first, or the wait below would be met by them and the
    // stop could come before the new refresh has sent anything.
    site.backend.clearRecords();
    std::stop_source stop;
    handle.stop = stop.get_token();
    // The stop is asked for from a second thread, because refreshAll holds this one while its
    // first request hangs. The wait has a limit of its own, so the thread ends, and the join
    // returns, even if no request arrives.
    std::thread stopper([&] {
        site.backend.waitForRequests(1, std::chrono::seconds(5));
        stop.request_stop();
    });
    temp.context.requestTimeoutSeconds = 0;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(refreshAll(handle), RefreshEnd::Stopped);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // The hanging request stays the only one: after the stop neither the column list nor the home
    // page is asked for.
    EXPECT_EQ(site.backend.requestCount(), 1u);
}

// Here the list request does not hang but yields no column ids. That alone must not end the
// refresh: the per-column requests drop out, and the whole site and the home page still follow,
// four requests in all.
TEST_F(RefreshOnFake, AllWithoutAColumnListStillRefreshesTheWhole) {
    FakeSite site;
    AdminSite handle = loggedIn(site);
    site.backend.setFault("ListClass.php", fake::Fault::noMarker());
    refreshAll(handle);
    const std::vector<std::string> targets = refreshTargets(site.backend);
    ASSERT_EQ(targets.size(), 4u);
    EXPECT_EQ(targets[2], "ecmschtml.php?enews=ReListHtml_all&start=0&from=ListClass.php&do=all");
    EXPECT_EQ(targets[3], "ecmschtml.php?enews=ReIndex");
}

} // namespace
} // namespace vesk
