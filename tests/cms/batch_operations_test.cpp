#include "cms/batch_operations.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(ColumnCreationForm, FixedTemplateWithItsVariableParts) {
    ColumnCreationInput input;
    input.parentId = "3";
    const std::string expected =
        "enews=AddClass&classname=%E6%96%B0%E9%97%BB"
        "&oldbclassid=&classid=0&oldclassname=&oldislast=&filepass=1389547715&bname=&bclassid=3"
        "&ecmsclasstype=0&wburl=&oldwburl=&islast=0"
        "&oldclasspath=&oldcpath=&pripath=news%2F"
        "&classpath=xinwen"
        "&modid=1"
        "&oldmodid=&yhid=%E4%B8%8D%E4%BD%BF%E7%94%A8&classurl=&classimg=&classpagekey=&intro=&showclass=1"
        "&myorder=0&openadd=0&oldopenadd=&qaddlist=0&checkqadd=0&addinfofen=0&adminqinfo=0&addreinfo=1&haddlist=0"
        "&checked=1&wfid=0&definfovoteid=0&groupid=0&openpl=0&doctime=0&down_num=2&online_num=2&smallbdinfoid="
        "&islist=0&oldislist=&bdinfoid=&classtempid=1&listtempid=1"
        "&dtlisttempid=1"
        "&newstempid=1"
        "&pltempid=0&searchtempid=0&wapstyleid=0&classtext=&listdt=1"
        "&oldlistdt=&showdt=2"
        "&listorder=id+DESC&lorderselect=id+DESC&reorder=newstime+DESC&orderselect=newstime+DESC&classtype=.html"
        "&select=.html&oldclasstype=.html&maxnum=0&repagenum=&lencord=25&oldlencord=25&link_num=10&infopath=0"
        "&ipath=&newspath=Y-m-d&select2=Y-m-d&filename_qz=&filename=0&filetype=.html&select3=.html&keycid=0"
        "&jstempid=1&newline=10&hotline=10&goodline=10&hotplline=10&firstline=10&Submit=%E6%8F%90%E4%BA%A4&from=";
    EXPECT_EQ(columnCreationForm("新闻", "news/", input, true), expected);
}

TEST(ColumnCreationForm, SwitchesAndEncodings) {
    ColumnCreationInput input;
    input.parentId = "abc";
    input.terminal = true;
    input.articleModel = true;
    input.showInNavigation = true;
    input.staticPages = true;
    const std::string gbk = columnCreationForm("新闻", "a b/", input, false);
    for (const char* piece :
         {"classname=%D0%C2%CE%C5&", "&bclassid=0&", "&islast=1&", "&pripath=a%20b%2F&", "&classpath=xinwen&",
          "&modid=7&", "&showclass=0&", "&listtempid=7&dtlisttempid=7&newstempid=8&", "&listdt=0&oldlistdt=&showdt=0&",
          // pre-encoded UTF-8 texts go to GBK sites unchanged
          "&yhid=%E4%B8%8D%E4%BD%BF%E7%94%A8&", "&Submit=%E6%8F%90%E4%BA%A4&from="})
        EXPECT_NE(gbk.find(piece), std::string::npos) << piece;
    // A name that is no plain pinyin cannot break the form.
    const std::string odd = columnCreationForm("A&B=C", "", input, true);
    const size_t from = odd.find("&classpath=") + 11;
    const std::string classpath = odd.substr(from, odd.find("&modid=") - from);
    EXPECT_NE(classpath.find("%26"), std::string::npos) << classpath;
    EXPECT_EQ(classpath.find_first_of("&="), std::string::npos) << classpath;
}

TEST(SplitNameList, KeepsATrailingEmptyName) {
    EXPECT_EQ(splitNameList("A\r\nB\r\n"), (std::vector<std::string>{"A", "B", ""}));
    EXPECT_EQ(splitNameList("新闻"), (std::vector<std::string>{"新闻"}));
}

} // namespace
} // namespace vesk
