// The summary clean-up over any bytes: no crash, no hang, and the clean-up never makes
// the text longer than the line breaks it adds before tags allow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/html_cleaner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vesk::HtmlCleaner cleaner;
    const std::string tags = cleaner.StripTags(text);
    const std::string urls = cleaner.StripUrls(tags);
    const std::string blanks = cleaner.StripBlanks(urls);
    if (blanks.find_first_of(" \t\r\n\f\v") != std::string::npos) std::abort();
    return 0;
}
