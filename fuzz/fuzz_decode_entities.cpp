// DecodeEntities over any bytes: every entity is longer than its character, so the
// text never grows, and text without "&" comes back as it is. Without any "#" there
// are no numeric references, and the result must be the table applied row by row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/entities.h"
#include "text/text_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string out = vesk::DecodeEntities(text);
    if (out.size() > text.size()) std::abort();
    if (text.find('&') == std::string_view::npos && out != text) std::abort();
    if (text.find('#') == std::string_view::npos &&
        out != vesk::MultiReplace(text, vesk::EntityNameList(), vesk::EntityCharList(), "|", true))
        std::abort();
    return 0;
}
