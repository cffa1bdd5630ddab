// The GB18030 / UTF-8 conversions over any bytes must give what iconv gives on its
// own way through UTF-16, both ways, broken input included.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/charset.h"

namespace {

std::string viaUtf16(const std::string& bytes, const char* from, const char* to) {
    return vesk::ConvertCharset(vesk::ConvertCharset(bytes, from, "UTF-16LE"), "UTF-16LE", to);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (vesk::GbkToUtf8(bytes) != viaUtf16(bytes, "GB18030", "UTF-8")) std::abort();
    if (vesk::Utf8ToGbk(bytes) != viaUtf16(bytes, "UTF-8", "GB18030")) std::abort();
    return 0;
}
