#include "platform/file_system.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// The temporaries a replacement writes beside a file are told from the user's own files
// by their name alone: the file's name, the mark, and the six characters made for it.
TEST(FileSystem, ReplacementTemporariesAreToldByTheirName) {
    struct Case {
        const char* name;
        bool replacement;  // isReplacementTemporaryName(name, "c.ini")
        bool config;       // isConfigTemporaryName(name, "c.ini")
    };
    const Case cases[] = {
        {"c.ini.tmp-a1B2c3", true, false},
        {"c.ini.vesk-save-a1B2c3", true, true},
        {"c.ini.vesk-save-a.b-cd", true, false},  // not as they are made
        {"c.ini.vesk-save-short", false, false},
        {"c.ini.vesk-save-toolong", false, false},
        {"d.ini.vesk-save-a1B2c3", false, false},
        {"cc.ini.vesk-save-a1B2c3", false, false},
        {"c.ini.vesk-keep-a1B2c3", false, false},
        {"c.ini", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::isReplacementTemporaryName(c.name, "c.ini"), c.replacement);
        EXPECT_EQ(fs::isConfigTemporaryName(c.name, "c.ini"), c.config);
    }
}

} // namespace
} // namespace vesk
