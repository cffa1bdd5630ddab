/*
 * Cuts an article out of an HTML page, tells a blank body and wraps lines as paragraphs. The
 * functions share no state and can be called in any order. FindText counts positions from 1 and
 * string_view from 0, hence the conversions between them.
 */
#include "article/article_body.h"

#include "article/gbk_text.h"
#include "text/regex_helper.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

bool isTagNameEnd(char c) {
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Byte offset of the first "<body" start tag (not "<bodyx"), or npos. "<" never
// occurs inside a wider GBK character, so a byte search finds only real tags.
size_t findBodyStart(std::string_view text) {
    int from = 1;
    while (true) {
        const int pos = FindText(text, "<body", from, true);
        if (pos < 0) return std::string_view::npos;
        const size_t at = static_cast<size_t>(pos) - 1;
        if (at + 5 < text.size() && isTagNameEnd(text[at + 5])) return at;
        // Resumes right after this "<body", so "<bodyx" is passed over and the loop always moves
        // forward.
        from = pos + 5;
    }
}

} // namespace

std::string extractBody(std::string_view text) {
    const size_t start = findBodyStart(text);
    if (start == std::string_view::npos) return std::string(text);
    const size_t startTagEnd = text.find('>', start + 5);
    if (startTagEnd == std::string_view::npos) return std::string(text);
    // For "<body>a = b</body>" startTagEnd is 5, the search starts at position 7 and end is 12, so
    // content is the 5 bytes from offset 6.
    const int end = FindText(text, "</body>", static_cast<int>(startTagEnd) + 2, true);
    if (end < 0) return std::string(text);
    const std::string_view content = text.substr(startTagEnd + 1, static_cast<size_t>(end) - 1 - (startTagEnd + 1));
    std::string result(content);
    if (result.find('=') != std::string::npos) {
        RegexHelper spacedEquals;
        spacedEquals.Create("[\\s　]{0,10}=[\\s　]{0,10}", true, true, true);
        result = spacedEquals.Replace(result, "=");
    }
    // Only zero bytes count as empty; content of blanks alone is returned as it is.
    if (result.empty()) return std::string(text);
    return result;
}

bool isBlankBody(std::string_view body) {
    for (size_t i = 0; i < body.size();) {
        const char c = body[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (body.compare(i, 2, "\xA1\xA1") == 0) {  // the full-width space
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

std::string addParagraphTags(std::string_view body) {
    std::string out;
    // The tags and line break add 9 bytes a line, which an eighth covers at about 72 bytes a line.
    out.reserve(body.size() + body.size() / 8);
    for (const article_detail::Line& line : article_detail::splitLines(body)) {
        if (line.text.empty()) continue;
        out += "<p>";
        out += line.text;
        out += "</p>\r\n";
    }
    return out;
}

} // namespace vesk
