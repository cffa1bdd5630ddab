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

} // namespace
} // namespace vesk
