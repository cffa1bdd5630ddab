// The summary read from a beginning of the body must be the three clean-up steps over
// the whole body, for any bytes and any length; the first two bytes choose the length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/summary_reference.h"
#include "text/html_cleaner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int chars = (data[0] | data[1] << 8) % 1200 - 100;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (vesk::HtmlCleaner().Summary(text, chars) != vesk::reference::Summary(text, chars)) std::abort();
    return 0;
}
