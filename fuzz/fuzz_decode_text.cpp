// decodeText over any bytes; the first byte picks the charset code (0-6, and some
// that are no code at all).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "http/text_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int code = data[0] % 9;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const vesk::DecodedText d = vesk::decodeText(bytes, static_cast<vesk::TextCharset>(code));
    // Taken as it is means exactly the input, unless it was inflated first.
    if (d.charset == vesk::TextCharset::Gbk && bytes.substr(0, 2) != "\x1F\x8B" && d.text != bytes) std::abort();
    if (static_cast<int>(d.charset) < 1 || static_cast<int>(d.charset) > 6) std::abort();
    vesk::looksLikeUtf8(bytes);
    vesk::metaCharset(bytes);
    return 0;
}
