#include "cms/html_refresh.h"

#include <gtest/gtest.h>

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
