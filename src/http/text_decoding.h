#pragma once

// Turns response bodies and article files into GBK text.

#include <string>
#include <string_view>

namespace vesk {

// How bytes are encoded: 0 detect (input only), 1 GBK as is, 2 UTF-8, 3 UTF-16LE,
// 4 UTF-16BE, 5 BIG5, 6 BIG5-HKSCS.
enum TextCharset : int {
    kCharsetDetect = 0,
    kCharsetGbk = 1,
    kCharsetUtf8 = 2,
    kCharsetUtf16Le = 3,
    kCharsetUtf16Be = 4,
    kCharsetBig5 = 5,
    kCharsetBig5Hkscs = 6,
};

struct DecodedText {
    std::string text;   // GBK (GB18030) text
    int charset = kCharsetGbk;  // the code finally used; 1 when taken as is
};

// Decodes the file at `path` (GBK/GB18030 path text); a file that cannot be read
// gives empty text.
DecodedText decodeTextFile(std::string_view path, int charset);
// Decodes a block of bytes. Content that starts like gzip (1F 8B) is inflated first;
// when nothing at all can be inflated from it, it is decoded as it stands.
DecodedText decodeText(std::string_view bytes, int charset);

// Inflated size beyond which gzip content is cut off: a few kilobytes from a site can
// otherwise inflate to more memory than the machine has.
constexpr size_t kMaxInflatedBytes = size_t{256} << 20;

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
