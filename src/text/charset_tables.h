#pragma once

// Charset conversion from built-in tables, for systems without iconv (Windows). The
// tables are iconv's own answers, taken at build time, and the conversion marks what
// it cannot convert the way ConvertCharset does over iconv, so both give the same bytes.

#include <string>
#include <string_view>

namespace vesk::charset_tables {

// ConvertCharset's conversion. Reads GB18030, BIG5, BIG5-HKSCS, UTF-8, UTF-16LE and
// UTF-16BE, writes all of them but BIG5-HKSCS; empty text for any other charset.
std::string convert(std::string_view bytes, const char* fromCharset, const char* toCharset);

// The character of a two-byte GB18030 code, 0 for none; and the two-byte code
// (lead << 8 | trail) of a character, 0 when it has none.
char32_t gb18030TwoByteChar(unsigned char lead, unsigned char trail);
unsigned gb18030TwoByteCode(char32_t c);

} // namespace vesk::charset_tables
