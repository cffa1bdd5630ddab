#include "text/charset_system.h"

#include "text/charset_tables.h"

// Windows has no iconv, and its code page 54936 (GB18030) is missing under Wine: the
// built-in tables, made from iconv at build time, convert the same way.
namespace vesk::charset_system {

std::string convert(std::string_view bytes, const char* from, const char* to) {
    return charset_tables::convert(bytes, from, to);
}

void twoByteTables(std::vector<char16_t>& decode, std::vector<uint16_t>& encode) {
    decode.assign(0x10000, 0);
    encode.assign(0x10000, 0);
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const char32_t u = charset_tables::gb18030TwoByteChar(static_cast<unsigned char>(lead),
                                                                  static_cast<unsigned char>(trail));
            if (u < 0x80 || u > 0xFFFF || (u >= 0xD800 && u <= 0xDFFF)) continue;
            decode[(lead << 8) | trail] = static_cast<char16_t>(u);
        }
    for (unsigned code = 0x8100; code <= 0xFEFF; ++code)
        if (const char16_t u = decode[code]; u && charset_tables::gb18030TwoByteCode(u) == code)
            encode[u] = static_cast<uint16_t>(code);
}

} // namespace vesk::charset_system
