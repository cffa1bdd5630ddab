#pragma once

// Turns response bodies and article files into GBK text.

#include <string>
#include <string_view>

namespace vesk {

// How bytes are encoded. The values are the stored codes (the file encoding combo's
// index among them): Detect is for input only.
enum class TextCharset : int {
    Detect = 0,
    Gbk = 1,  // taken as is
    Utf8 = 2,
    Utf16Le = 3,
    Utf16Be = 4,
    Big5 = 5,
    Big5Hkscs = 6,
};

struct DecodedText {
    std::string text;  // GBK (GB18030) text
    TextCharset charset = TextCharset::Gbk;  // the code finally used; Gbk when taken as is
    bool cut = false;  // gzip content inflated beyond kMaxInflatedBytes and was cut there
};

// Decodes the file at `path` (GBK/GB18030 path text); a file that cannot be read
// gives empty text.
DecodedText decodeTextFile(std::string_view path, TextCharset charset);
// Decodes a block of bytes. Content that starts like gzip (1F 8B) is inflated first;
// when nothing at all can be inflated from it, it is decoded as it stands.
DecodedText decodeText(std::string_view bytes, TextCharset charset);

// Inflated size beyond which gzip content is cut off: a few kilobytes from a site can
// otherwise inflate to more memory than the machine has. Far beyond any admin page or
// article, and the bound of a received answer too.
constexpr size_t kMaxInflatedBytes = size_t{64} << 20;

// Inflates gzip data in 8 KiB steps; a damaged or cut stream gives what came out, and
// so does one that inflates beyond maxOutput (cut there).
std::string gunzipBytes(std::string_view bytes, size_t maxOutput = kMaxInflatedBytes);
// 0 none, 1 UTF-8, 2 BIG5, 3 BIG5-HKSCS, from the meta elements of the page's head.
int metaCharset(std::string_view text);
// True when every non-ASCII byte forms a two- or three-byte UTF-8 sequence and at
// least one such sequence is present.
bool looksLikeUtf8(std::string_view bytes);
// Bytes in `sourceCharset` re-encoded as GB18030, without a byte-order mark.
std::string convertCharset(std::string_view bytes, const char* sourceCharset);

} // namespace vesk
