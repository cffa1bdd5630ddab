#include "cms/form_encoding.h"

#include "text/charset.h"

namespace vesk {
namespace {

bool keptAsIs(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '_' ||
           c == '-';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

std::string encodeForm(std::string_view text, bool utf8, bool encodeAll) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string converted;
    std::string_view bytes = text;
    if (utf8) {
        converted = GbkToUtf8(text);
        bytes = converted;
    }
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // The UTF-8 path never sends a zero byte (%00 is dropped there).
        if (utf8 && c == 0) continue;
        if (!encodeAll && keptAsIs(c)) {
            out += ch;
            continue;
        }
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    }
    return out;
}

std::string decodePercent(std::string_view text, bool fromUtf8) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return fromUtf8 ? Utf8ToGbk(out) : out;
}

std::string encodeFormList(const std::vector<FormPair>& pairs, SiteCharset siteEncoding) {
    std::string body;
    for (const FormPair& pair : pairs) {
        if (pair.first.empty() || pair.second.empty()) continue;
        if (!body.empty()) body += '&';
        body += pair.first;
        body += '=';
        body += encodeForm(pair.second, siteEncoding == SiteCharset::Utf8);
    }
    return body;
}

} // namespace vesk
