// TextBetween walked with one cursor until it is exhausted. The input is
// text NUL start-marker NUL end-marker. Every hit moves the cursor forward, so the walk
// ends, and every result is a piece of the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/text_helpers.h"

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
    vesk::MultiReplace(text, start, end);
    vesk::CharLeft(text, static_cast<int>(start.size()) - 3);
    vesk::CharRight(text, static_cast<int>(end.size()) - 3);
    vesk::BareUrl(text);
    return 0;
}
