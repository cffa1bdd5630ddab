/*
 * Turns raw bytes into GB18030 text in stages: gzip content is inflated, the encoding is settled,
 * a leading byte-order mark is skipped and the rest is converted. When the caller asks for
 * detection, a byte-order mark decides first, then the page's meta elements, then the shape of the
 * bytes. If no encoding is found or the conversion yields nothing, the content is handed back
 * unconverted and reported as Gbk. The functions share no state, so each call stands alone.
 */
#include "http/text_decoding.h"

#include <zlib.h>

#include "platform/file_system.h"
#include "text/charset.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

// Null for Detect and Gbk, which decodeText takes as "no conversion, keep the bytes".
const char* charsetName(TextCharset code) {
    switch (code) {
    case TextCharset::Utf8: return "UTF-8";
    case TextCharset::Utf16Le: return "UTF-16LE";
    case TextCharset::Utf16Be: return "UTF-16BE";
    case TextCharset::Big5: return "BIG5";
    case TextCharset::Big5Hkscs: return "BIG5-HKSCS";
    default: return nullptr;
    }
}

// substr clamps its length, so an input shorter than the prefix compares unequal instead of being
// read past its end.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

} // namespace

namespace {

struct Inflated {
    std::string bytes;
    bool finished = false;  // the stream reached its proper end
    bool cut = false;       // more would have come out than maxOutput
};

// Inflates in 8 KiB steps.
Inflated inflateGzip(std::string_view bytes, size_t maxOutput) {
    constexpr size_t kStep = 8192;
    Inflated out;
    z_stream zs{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer. On failure the
    // result is empty and neither finished nor cut.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return out;
    size_t offset = 0;
    unsigned char buf[kStep];
    while (true) {
        // Input is addressed afresh from offset each round, so bytes inflate left unread are
        // offered again. Once all is consumed, feed is 0 and only pending output can still come.
        const size_t feed = std::min(kStep, bytes.size() - offset);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + offset));
        zs.avail_in = static_cast<uInt>(feed);
        zs.next_out = buf;
        zs.avail_out = kStep;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const size_t produced = kStep - zs.avail_out;
        const size_t consumed = feed - zs.avail_in;
        // Cannot wrap, as out.bytes never grows past maxOutput. With a limit of 10000 and a first
        // round of 8192, room is 1808: 1808 more bytes fit uncut, 1809 set cut.
        const size_t room = maxOutput - out.bytes.size();
        if (produced > room) {
            out.bytes.append(reinterpret_cast<const char*>(buf), room);
            out.cut = true;
            break;
        }
        out.bytes.append(reinterpret_cast<const char*>(buf), produced);
        offset += consumed;
        if (rc == Z_STREAM_END) {
            out.finished = true;
            break;
        }
        // Z_BUF_ERROR only means that this round could not advance, so the no-progress test below
        // decides whether to stop.
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;  // damaged: keep what came out
        if (produced == 0 && consumed == 0) break;    // cut short: no progress possible
    }
    inflateEnd(&zs);
    return out;
}

} // namespace

// Drops the finished and cut flags, so the caller cannot tell a partial result from a whole one.
std::string gunzipBytes(std::string_view bytes, size_t maxOutput) { return inflateGzip(bytes, maxOutput).bytes; }

int metaCharset(std::string_view text) {
    std::string_view head = text;
    const int h1 = FindText(text, "<head>", 1, true);
    if (h1 > 0) {
        const int h2 = FindText(text, "</head>", h1 + 6, true);
        // FindText positions count from 1, substr offsets from 0, and 6 is the length of "<head>".
        // For "<head>ab</head>", h1 is 1 and h2 is 9, giving substr(6, 2), "ab". Without a closing
        // tag the whole text is searched.
        if (h2 > 0) head = text.substr(static_cast<size_t>(h1 - 1 + 6), static_cast<size_t>(h2 - h1 - 6));
    }
    struct Test {
        const char* alternatives;
        int result;
    };
    static const Test tests[] = {
        {"charset=UTF-8[fg]charset=''UTF-8''[fg]charset='UTF-8'", 1},
        {"charset=Big5[fg]charset=''Big5''[fg]charset='Big5'", 2},
        {"charset=Big5-HKSCS[fg]charset=''Big5-HKSCS''[fg]charset='Big5-HKSCS'", 3},
    };
    int cursor = 0;
    while (true) {
        const std::string piece = TextBetween(head, "<meta", ">", cursor);
        if (piece.empty()) return 0;
        for (const Test& t : tests)
            for (const std::string& alt : SplitText(t.alternatives, "[fg]"))
                if (ContainsText(piece, ExpandQuotes(alt), true)) return t.result;
    }
}

bool looksLikeUtf8(std::string_view bytes) {
    size_t single = 0;
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++single;
            ++i;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < n && isContinuation(bytes[i + 1])) {
            i += 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < n && isContinuation(bytes[i + 1]) && isContinuation(bytes[i + 2])) {
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4 && i + 3 < n && isContinuation(bytes[i + 1]) &&
                   isContinuation(bytes[i + 2]) && isContinuation(bytes[i + 3])) {
            // Four-byte sequences (emoji and other characters beyond the BMP) are UTF-8 too.
            i += 4;
        } else {
            return false;
        }
    }
    // False for empty or pure ASCII input. For "a" followed by C3 A9, single is 1 and n is 3, so
    // the result is true.
    return single != n;
}

std::string convertCharset(std::string_view bytes, const char* sourceCharset) {
    return ConvertCharset(bytes, sourceCharset, "GB18030");
}

DecodedText decodeText(std::string_view input, TextCharset code) {
    // Declared outside the if because content may become a view into its bytes, which must live
    // until the text is built.
    Inflated inflated;
    std::string_view content = input;
    if (startsWith(content, "\x1F\x8B")) {
        inflated = inflateGzip(content, kMaxInflatedBytes);
        // Two bytes that only look like a gzip header, with nothing inflatable after
        // them: the content is not gzip, keep it rather than lose all of it.
        if (inflated.finished || !inflated.bytes.empty()) content = inflated.bytes;
    }

    size_t pos = 0;
    if (code != TextCharset::Detect) {
        // The clamp keeps pos within content of fewer than two bytes; substr below would throw
        // otherwise.
        if (code == TextCharset::Utf16Le || code == TextCharset::Utf16Be) pos = std::min<size_t>(2, content.size());
        else if (code == TextCharset::Utf8 && startsWith(content, "\xEF\xBB\xBF")) pos = 3;
    } else if (startsWith(content, "\xEF\xBB\xBF")) {
        code = TextCharset::Utf8;
        pos = 3;
    } else if (startsWith(content, "\xFF\xFE")) {
        code = TextCharset::Utf16Le;
        pos = 2;
    } else if (startsWith(content, "\xFE\xFF")) {
        code = TextCharset::Utf16Be;
        pos = 2;
    } else {
        switch (metaCharset(content)) {
        case 1: code = TextCharset::Utf8; break;
        case 2: code = TextCharset::Big5; break;
        case 3: code = TextCharset::Big5Hkscs; break;
        default: break;
        }
    }

    const std::string_view rest = content.substr(pos);
    // Pure ASCII stays Detect and is returned as is, which loses nothing since ASCII bytes are the
    // same in GB18030.
    if (code == TextCharset::Detect && looksLikeUtf8(rest)) code = TextCharset::Utf8;

    DecodedText result;
    result.cut = inflated.cut;
    if (const char* name = charsetName(code)) {
        // Only a byte-order mark and nothing after it: the text is empty, not the mark.
        if (rest.empty() && pos > 0) {
            result.charset = code;
            return result;
        }
        if (!rest.empty()) result.text = convertCharset(rest, name);
        if (!result.text.empty()) {
            result.charset = code;
            return result;
        }
    }
    // Reached with no charset name, empty content or an empty conversion. It copies content, not
    // rest, so nothing skipped is lost, and gzip input stays inflated.
    result.text = std::string(content);
    result.charset = TextCharset::Gbk;
    return result;
}

DecodedText decodeTextFile(std::string_view path, TextCharset code) {
    std::string bytes;
    // An unreadable file gives the same result as an empty one: no text, Gbk, not cut.
    if (path.empty() || !fs::readFile(path, bytes)) return {};
    return decodeText(bytes, code);
}

} // namespace vesk
