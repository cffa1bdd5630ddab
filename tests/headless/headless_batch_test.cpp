#include "headless/headless_batch.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// A names file's lines are the names; only the end of the last line makes none.
TEST(NamesFromText, OneNameALine) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"LineFeeds", "新闻\n体育\n", {"新闻", "体育"}},
        {"CrLf", "新闻\r\n体育\r\n", {"新闻", "体育"}},
        {"NoEndOfLastLine", "新闻\r\n体育", {"新闻", "体育"}},
        {"EmptyLineWithin", "新闻\n\n体育\n", {"新闻", "", "体育"}},
        {"EmptyLineAtTheEnd", "新闻\n\n", {"新闻", ""}},
        {"Empty", "", {}},
    };
    for (const Case& k : cases) EXPECT_EQ(namesFromText(k.text), k.names) << k.name;
}

// A column line has five fields whatever a back end or a configuration puts into a
// name or a site: a control character in them is printed as a blank. A name with CR
// LF and tabs came out as an extra, well-formed forged row.
TEST(ColumnLine, ControlCharactersBecomeBlanks) {
    struct Case {
        const char* name;
        std::string label, column, line;
    };
    const std::string c1 = "\x81\x30\x83\x37";    // U+009B, a terminal's CSI
    const std::string yen = "\x81\x30\x84\x36";   // U+00A5: GB18030's four bytes, no control
    const Case cases[] = {
        {"Plain", "a.com(admin)", "新闻", "a.com(admin)\t7\t0\t1\t新闻"},
        {"ForgedRow", "a.com(admin)", "甲\r\na.com(admin)\t99\t0\t1\t伪", "a.com(admin)\t7\t0\t1\t甲  a.com(admin) 99 0 1 伪"},
        {"EscapeAndDelete", "a.com(admin)", "\x1b[31m红\x7f", "a.com(admin)\t7\t0\t1\t [31m红 "},
        {"C1AsGb18030", "a.com(admin)", c1 + "2J" + yen, "a.com(admin)\t7\t0\t1\t 2J" + yen},
        {"TabInTheLabel", "a.com\t(ad\nmin)", "体育", "a.com (ad min)\t7\t0\t1\t体育"},
    };
    for (const Case& k : cases) {
        const ColumnTree tree{{k.column + "[7]", 7, -1, true, ColumnNode::kUnticked}};
        EXPECT_EQ(columnLine(k.label, tree, 0), k.line) << k.name;
    }
    // Two-byte characters whose second byte is "|" or "\\" stay whole.
    EXPECT_EQ(printableField("\x81\x7c\x81\x5c"), "\x81\x7c\x81\x5c");
}

} // namespace
} // namespace vesk
