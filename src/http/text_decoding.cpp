#include "http/text_decoding.h"

#include <zlib.h>

#include "platform/file_system.h"
#include "text/charset.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

const char* charsetName(int code) {
    switch (code) {
    case kCharsetUtf8: return "UTF-8";
    case kCharsetUtf16Le: return "UTF-16LE";
    case kCharsetUtf16Be: return "UTF-16BE";
    case kCharsetBig5: return "BIG5";
    case kCharsetBig5Hkscs: return "BIG5-HKSCS";
    default: return nullptr;
    }
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

} // namespace

namespace {

// Inflates in 8 KiB steps; `finished` tells whether the stream reached its proper end.
std::string inflateGzip(std::string_view bytes, size_t maxOutput, bool& finished) {
    constexpr size_t kStep = 8192;
    finished = false;
    std::string out;
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return out;
    size_t offset = 0;
    unsigned char buf[kStep];
    while (out.size() < maxOutput) {
        const size_t feed = std::min(kStep, bytes.size() - offset);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + offset));
        zs.avail_in = static_cast<uInt>(feed);
        zs.next_out = buf;
        zs.avail_out = kStep;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const size_t produced = kStep - zs.avail_out;
        const size_t consumed = feed - zs.avail_in;
        out.append(reinterpret_cast<const char*>(buf), std::min(produced, maxOutput - out.size()));
        offset += consumed;
        if (rc == Z_STREAM_END) {
            finished = true;
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;          // damaged: keep what came out
        if (produced == 0 && consumed == 0) break;            // cut short: no progress possible
    }
    inflateEnd(&zs);
    return out;
}

} // namespace

std::string gunzipBytes(std::string_view bytes, size_t maxOutput) {
    bool finished = false;
    return inflateGzip(bytes, maxOutput, finished);
}

int metaCharset(std::string_view text) {
    std::string_view head = text;
    const int h1 = FindText(text, "<head>", 1, true);
    if (h1 > 0) {
        const int h2 = FindText(text, "</head>", h1 + 6, true);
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
    return single != n;
}

std::string convertCharset(std::string_view bytes, const char* sourceCharset) {
    return ConvertCharset(bytes, sourceCharset, "GB18030");
}

DecodedText decodeText(std::string_view input, int code) {
    std::string inflated;
    std::string_view content = input;
    if (startsWith(content, "\x1F\x8B")) {
        bool finished = false;
        inflated = inflateGzip(content, kMaxInflatedBytes, finished);
        // Two bytes that only look like a gzip header, with nothing inflatable after
        // them: the content is not gzip, keep it rather than lose all of it.
        if (finished || !inflated.empty()) content = inflated;
    }

    size_t pos = 0;
    if (code != kCharsetDetect) {
        if (code == kCharsetUtf16Le || code == kCharsetUtf16Be) pos = std::min<size_t>(2, content.size());
        else if (code == kCharsetUtf8 && startsWith(content, "\xEF\xBB\xBF")) pos = 3;
    } else if (startsWith(content, "\xEF\xBB\xBF")) {
        code = kCharsetUtf8;
        pos = 3;
    } else if (startsWith(content, "\xFF\xFE")) {
        code = kCharsetUtf16Le;
        pos = 2;
    } else if (startsWith(content, "\xFE\xFF")) {
        code = kCharsetUtf16Be;
        pos = 2;
    } else {
        switch (metaCharset(content)) {
        case 1: code = kCharsetUtf8; break;
        case 2: code = kCharsetBig5; break;
        case 3: code = kCharsetBig5Hkscs; break;
        default: break;
        }
    }

    const std::string_view rest = content.substr(pos);
    if (code == kCharsetDetect && looksLikeUtf8(rest)) code = kCharsetUtf8;

    DecodedText result;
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
    result.text = std::string(content);
    result.charset = kCharsetGbk;
    return result;
}

DecodedText decodeTextFile(std::string_view path, int code) {
    std::string bytes;
    if (path.empty() || !fs::readFile(path, bytes)) return {};
    return decodeText(bytes, code);
}

} // namespace vesk
