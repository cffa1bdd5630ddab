// The summary read from a beginning of the body must be the three clean-up steps over
// the whole body, for any bytes and any length; the first two bytes choose the length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/html_cleaner.h"
#include "text/text_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int chars = (data[0] | data[1] << 8) % 1200 - 100;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const vesk::HtmlCleaner cleaner;
    const std::string whole = vesk::CharLeft(cleaner.StripBlanks(cleaner.StripUrls(cleaner.StripTags(text))), chars);
    if (cleaner.Summary(text, chars) != whole) std::abort();
    return 0;
}
