// TextBetween walked with one cursor until it is exhausted. The input is
// text NUL start-marker NUL end-marker. Every hit moves the cursor forward, so the walk
// ends, and every result is a piece of the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_helpers.h"

namespace {

constexpr size_t kMostReplaced = 1 << 20;

// The most a MultiReplace with these lists can make of `size` bytes: each step may hit
// every find.size() bytes and lengthen every hit. The program only uses fixed lists;
// made-up ones can grow a kilobyte into megabytes, which finds nothing and takes time.
size_t mostAfterReplacing(size_t size, std::string_view findList, std::string_view replaceList) {
    const std::vector<std::string> finds = vesk::SplitText(findList, "|");
    const std::vector<std::string> reps = vesk::SplitText(replaceList, "|");
    for (size_t i = 0; i < finds.size() && size <= kMostReplaced; ++i) {
        const size_t rep = i < reps.size() ? reps[i].size() : 0;
        if (!finds[i].empty() && rep > finds[i].size()) size += size / finds[i].size() * (rep - finds[i].size());
    }
    return size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const size_t a = in.find('\0');
    const size_t b = a == std::string_view::npos ? a : in.find('\0', a + 1);
    const std::string_view text = in.substr(0, a);
    const std::string_view start = a == std::string_view::npos ? "" : in.substr(a + 1, b - a - 1);
    const std::string_view end = b == std::string_view::npos ? "" : in.substr(b + 1);
    int cursor = static_cast<int>(size % 3) - 1;  // -1, 0 or 1
    int last = 0;
    while (true) {
        const std::string piece = vesk::TextBetween(text, start, end, cursor);
        if (cursor == vesk::kCursorExhausted) {
            if (!piece.empty()) std::abort();
            break;
        }
        if (cursor <= last) std::abort();
        last = cursor;
        if (!piece.empty() && text.find(piece) == std::string_view::npos) std::abort();
    }
    if (!vesk::TextBetween(text, start, end, cursor).empty()) std::abort();
    if (mostAfterReplacing(text.size(), start, end) <= kMostReplaced) vesk::MultiReplace(text, start, end);
    vesk::CharLeft(text, static_cast<int>(start.size()) - 3);
    vesk::CharRight(text, static_cast<int>(end.size()) - 3);
    vesk::BareUrl(text);
    return 0;
}
