#pragma once

// Conversions between the engine's GBK/GB18030 text and the encodings of the outside
// world. GB18030 is a superset of GBK, so text that GBK cannot hold (an emoji in a
// UTF-8 article) still survives a round trip.

#include <string>
#include <string_view>

namespace vesk {

// Re-encodes bytes from `fromCharset` (an iconv name such as "UTF-8", "UTF-16LE",
// "BIG5") to `toCharset`. An invalid or cut input sequence becomes "?" per byte
// (per unit for UTF-16), so the text is never cut short; a UTF-8 character that
// `toCharset` has no code for becomes one "?".
// An unknown charset gives empty text.
std::string ConvertCharset(std::string_view bytes, const char* fromCharset, const char* toCharset);

std::string Utf8ToGbk(std::string_view utf8);      // GB18030 bytes
std::string GbkToUtf8(std::string_view gbk);       // GBK and GB18030 both read
std::u16string GbkToUtf16(std::string_view gbk);
std::string Utf16ToGbk(std::u16string_view utf16);

// The BMP character GbkToUtf8 gives for the two-byte code lead, trail by its table, or
// 0 when the code takes the slow way (not a two-byte code, or one without a BMP form).
char16_t GbkPairCharacter(unsigned char lead, unsigned char trail);
// That table itself, for loops over many characters: 65536 entries indexed by
// lead << 8 | trail, alive for the process.
const char16_t* GbkPairCharacters();
// Whether the two-byte code converts by table both ways: GbkToUtf8 gives one BMP
// character and Utf8ToGbk gives these two bytes back for it.
bool GbkPairRoundTrips(unsigned char lead, unsigned char trail);

// One Unicode code point in GBK (two bytes, or one for ASCII), as GB18030 reading
// gives it back; empty when it has no two-byte form (everything above U+FFFF, and
// BMP characters that GB18030 holds only in four bytes), or the code point is 0.
std::string CodePointToGbk(char32_t codePoint);

} // namespace vesk
