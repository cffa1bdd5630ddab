// What the back end keeps of the requests it received: forms, requests, and the line a
// terminal shows for each.

#include "fake_backend/fake_backend.h"

#include "fake_backend/form_codec.h"
#include "text/charset.h"

#include <algorithm>

namespace vesk::fake {
namespace {

// The mask has a fixed width, so it does not show the length, while an empty value stays empty and
// a field sent blank can still be recognised.
std::string maskedValue(std::string_view name, const std::string& value) {
    if (sameNameNoCase(name, "password") || sameNameNoCase(name, "eanswer") || sameNameNoCase(name, "loginauth"))
        return value.empty() ? std::string() : std::string("***");
    return value;
}

// At most `limit` characters of UTF-8 text, with the size of what was cut.
std::string shortUtf8(const std::string& text, std::size_t limit) {
    // Steps by the length each lead byte announces, so the cut never splits a character of valid
    // UTF-8. The size printed is that of the whole text: 100 characters of three bytes with a
    // limit of 80 give 240 bytes and "...(300 bytes)".
    std::size_t chars = 0, i = 0;
    while (i < text.size() && chars < limit) {
        const auto c = static_cast<unsigned char>(text[i]);
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++chars;
    }
    if (i >= text.size()) return text;
    return text.substr(0, i) + "...(" + std::to_string(text.size()) + " bytes)";
}

} // namespace

std::string Form::value(std::string_view name) const {
    return firstValue(pairs, name);
}

bool Form::has(std::string_view name) const {
    return std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == name; });
}

std::size_t Form::count(std::string_view name) const {
    return static_cast<std::size_t>(
        std::count_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == name; }));
}

// Keeps the order of arrival and repeats a name as often as it was sent.
std::vector<std::string> Form::names() const {
    std::vector<std::string> out;
    for (const auto& p : pairs) out.push_back(p.first);
    return out;
}

// The first match wins. A missing header and one with an empty value both give an empty string;
// hasHeader() tells them apart.
std::string RecordedRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
        if (sameNameNoCase(n, name)) return v;
    }
    return {};
}

bool RecordedRequest::hasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return sameNameNoCase(h.first, name); });
}

std::string RecordedRequest::cookie(std::string_view name) const {
    return firstValue(cookies, name);
}

bool RecordedRequest::hasCookie(std::string_view name) const {
    return std::any_of(cookies.begin(), cookies.end(), [&](const auto& c) { return c.first == name; });
}

std::string describeRequest(const RecordedRequest& request, SiteEncoding encoding) {
    std::string line = request.method + " " + request.target;
    if (request.https) line += "  [https]";
    if (request.method == "POST" && !request.body.empty()) {
        for (const auto& [name, value] : parseQuery(request.body)) {
            // Both encodings meet in GBK, so a single conversion to UTF-8 serves the terminal.
            const std::string gbk = encoding == SiteEncoding::Utf8 ? Utf8ToGbk(value) : value;
            const std::string gbkName = encoding == SiteEncoding::Utf8 ? Utf8ToGbk(name) : name;
            // Masking comes before shortening, so the byte count added to long values cannot
            // reveal a password's size.
            line += "\n    " + GbkToUtf8(gbkName) + " = " + shortUtf8(GbkToUtf8(maskedValue(name, gbk)), 80);
        }
    }
    return line;
}

} // namespace vesk::fake
