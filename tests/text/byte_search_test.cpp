#include "text/byte_search.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

constexpr size_t npos = std::string_view::npos;

// Hits on both sides of the stretches a search hands over (64, 128, ... back; 256,
// 512, ... forward), and a needle that straddles the end of one.
const size_t kPlaces[] = {0, 1, 62, 63, 64, 65, 191, 192, 254, 255, 256, 257, 766, 767, 768, 1791, 4000};

std::string textWith(std::string_view mark, size_t at, size_t size = 4100) {
    std::string text(size, 'a');
    text.replace(at, mark.size(), mark);
    return text;
}

TEST(ByteSearch, FirstBytesFromFindsWhatFindFinds) {
    for (const std::string needle : {"x", "xy", "xyz"}) {
        for (size_t at : kPlaces) {
            const std::string text = textWith(needle, at);
            for (size_t from : {size_t{0}, at > 0 ? at - 1 : 0, at, at + 1, text.size() - 2, text.size()}) {
                SCOPED_TRACE(needle + " at " + std::to_string(at) + " from " + std::to_string(from));
                EXPECT_EQ(firstBytesFrom(text, needle, from), std::string_view(text).find(needle, from));
            }
        }
    }
    EXPECT_EQ(firstBytesFrom("", "x", 0), npos);
    EXPECT_EQ(firstBytesFrom("abc", "abcd", 0), npos);
    EXPECT_EQ(firstBytesFrom("abc", "c", 4), npos);  // a start past the end finds nothing
    EXPECT_EQ(firstBytesFrom("abc", "bc", 1), 1u);
}

TEST(ByteSearch, LastByteBeforeFindsWhatRfindFinds) {
    for (size_t at : kPlaces) {
        const std::string text = textWith("&", at) + "&";  // a later one that `end` leaves out
        for (size_t end : {at, at + 1, at + 2, at + 100, text.size() - 1}) {
            SCOPED_TRACE("at " + std::to_string(at) + " end " + std::to_string(end));
            EXPECT_EQ(lastByteBefore(text, '&', end), end == 0 ? npos : std::string_view(text).rfind('&', end - 1));
        }
    }
    EXPECT_EQ(lastByteBefore("", '&', 0), npos);
    EXPECT_EQ(lastByteBefore("abc", '&', 3), npos);
    EXPECT_EQ(lastByteBefore("&bc", '&', 3), 0u);
}

} // namespace
} // namespace vesk
