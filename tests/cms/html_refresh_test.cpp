#include "cms/html_refresh.h"

#include <gtest/gtest.h>

#include "cms/admin_login.h"
#include "fake_site.h"

namespace vesk {
namespace {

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

} // namespace
} // namespace vesk

namespace vesk {
namespace {

using test::ContextInTemp;
using test::FakeSite;

// The regeneration requests the back end saw, each as "script?query" without the token.
std::vector<std::string> refreshTargets(const fake::FakeBackend& backend) {
    std::vector<std::string> targets;
    for (const fake::RecordedRequest& request : backend.requests()) {
        const std::string script = request.path.substr(request.path.rfind('/') + 1);
        if (script == "ecmsadmin.php" || script == "admin.php") continue;
        std::string query = request.query;
        const size_t token = query.find("&ehash");
        if (token != std::string::npos) query.erase(token);
        targets.push_back(script + "?" + query);
    }
    return targets;
}

class RefreshOnFake : public testing::Test {
protected:
    AdminSite loggedIn(FakeSite& site) {
        EXPECT_GT(site.port, 0) << site.backend.lastError();
        AdminSite handle{site.config, session, token, temp.context};
        EXPECT_TRUE(login(handle));
        return handle;
    }

    ContextInTemp temp;
    HttpSession session;
    std::string token;
};

TEST_F(RefreshOnFake, ColumnsInTheOrderGivenThenTheHomePage) {
    FakeSite site;
    AdminSite handle = loggedIn(site);
    refreshColumns(handle, {});
    EXPECT_TRUE(refreshTargets(site.backend).empty());

    refreshColumns(handle, {5, 9, 5});
    EXPECT_EQ(refreshTargets(site.backend),
              (std::vector<std::string>{"ecmsinfo.php?enews=AddInfoToReHtml&dore=4&classid=5",
                                        "ecmsinfo.php?enews=AddInfoToReHtml&dore=4&classid=9",
                                        "ecmsinfo.php?enews=AddInfoToReHtml&dore=4&classid=5",
                                        "ecmsinfo.php?enews=AddInfoToReHtml&dore=2&classid=5"}));
    for (const fake::RecordedRequest& request : site.backend.requestsTo("ecmsinfo.php"))
        EXPECT_TRUE(request.query.ends_with(token)) << request.query;
    EXPECT_EQ(site.backend.refreshes().size(), 4u);  // accepted: the token was right
}

TEST_F(RefreshOnFake, AllWalksTheColumnList) {
    FakeSite site;
    AdminSite handle = loggedIn(site);
    refreshAll(handle);
    // Ids 2, 3 and 4 are above 1; column 1 and the header row send nothing.
    EXPECT_EQ(refreshTargets(site.backend),
              (std::vector<std::string>{"ecmschtml.php?enews=ReListHtml_all&from=ListClass.php", "ListClass.php?",
                                        "ecmschtml.php?enews=ReListHtml_all&start=2&do=class&from=ListClass.php",
                                        "ecmschtml.php?enews=ReListHtml_all&start=3&do=class&from=ListClass.php",
                                        "ecmschtml.php?enews=ReListHtml_all&start=4&do=class&from=ListClass.php",
                                        "ecmschtml.php?enews=ReListHtml_all&start=0&from=ListClass.php&do=all",
                                        "ecmschtml.php?enews=ReIndex"}));
}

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
