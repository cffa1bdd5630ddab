/*
 * Finds tags, form values, tables and rows in GBK page text by scanning it, without building a
 * document tree. findStartTag locates one tag and reads its attributes; the lookups for inputs,
 * tables and rows step through the page with it. ForwardSearch and StartTagSearch remember their
 * last result, so a walk whose offsets never go back does not scan the same stretch twice. Tags,
 * tables and rows come back as views or offsets into the caller's text, which must outlive them;
 * inputValue returns a copy.
 */
#include "cms/html_elements.h"

#include <algorithm>
#include <climits>

#include "text/gbk.h"
#include "text/text_helpers.h"

namespace vesk::html {
namespace {

// Allowed on each side of the "=" separately; with more, the name gets no value.
constexpr std::size_t kMaxBlanksAroundEquals = 10;

bool isAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Length of the blank at `i`: an ASCII blank or the full-width space (GBK A1 A1); 0 if none.
std::size_t blankAt(std::string_view s, std::size_t i) {
    if (i >= s.size()) return 0;
    if (isAsciiBlank(s[i])) return 1;
    // Both bytes must match, and `i` must be at the start of a character: a trail byte A1 before a
    // lead byte A1 would look like this blank too.
    if (i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0xA1 && static_cast<unsigned char>(s[i + 1]) == 0xA1)
        return 2;
    return 0;
}

// Skips at most `limit` blanks; returns how many were skipped.
std::size_t skipBlanks(std::string_view s, std::size_t& i, std::size_t limit) {
    std::size_t count = 0;
    while (count < limit) {
        const std::size_t len = blankAt(s, i);
        if (len == 0) break;
        i += len;
        ++count;
    }
    return count;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// Reads the attributes from `i` (just past the tag name) to the closing ">".
void readAttributes(std::string_view s, std::size_t i, StartTag& tag) {
    while (true) {
        skipBlanks(s, i, std::string_view::npos);
        if (i >= s.size()) break;
        if (s[i] == '>') {
            ++i;
            break;
        }
        if (s[i] == '/') {
            ++i;
            continue;
        }
        const std::size_t nameBegin = i;
        // "/" ends a name but not an unquoted value, so href=a/b keeps its value whole.
        while (i < s.size() && blankAt(s, i) == 0 && s[i] != '=' && s[i] != '>' && s[i] != '/') {
            // A GBK character is two bytes; its trail byte is never one of the stop bytes.
            i += gbkCharLength(s, i);
        }
        Attribute attribute{s.substr(nameBegin, i - nameBegin), {}};
        if (attribute.name.empty()) {  // a stray "=": skip it
            ++i;
            continue;
        }
        std::size_t look = i;
        // Skipping up to one blank over the limit tells 10 blanks, still accepted, from 11 or
        // more. `i` stays behind the name until an "=" is accepted, so a name without a value
        // loses nothing that follows it.
        const std::size_t before = skipBlanks(s, look, kMaxBlanksAroundEquals + 1);
        if (before <= kMaxBlanksAroundEquals && look < s.size() && s[look] == '=') {
            ++look;
            const std::size_t after = skipBlanks(s, look, kMaxBlanksAroundEquals + 1);
            if (after <= kMaxBlanksAroundEquals && look < s.size() && s[look] != '>') {
                const char quote = s[look];
                if (quote == '"' || quote == '\'') {
                    // GBK trail bytes start at 0x40, above both quote characters, so a plain byte
                    // search cannot stop inside a character. Without a closing quote the value,
                    // and with it the tag, runs to the end of the text.
                    const std::size_t close = s.find(quote, look + 1);
                    const std::size_t valueEnd = close == std::string_view::npos ? s.size() : close;
                    attribute.value = s.substr(look + 1, valueEnd - look - 1);
                    i = close == std::string_view::npos ? s.size() : close + 1;
                } else {
                    const std::size_t valueBegin = look;
                    while (look < s.size() && !isAsciiBlank(s[look]) && s[look] != '>') ++look;
                    attribute.value = s.substr(valueBegin, look - valueBegin);
                    i = look;
                }
            } else {
                // Nothing usable follows the "=": the value stays empty, and a ">" here is left
                // for the next round to close the tag.
                i = look;
            }
        }
        tag.attributes.push_back(attribute);
    }
    tag.end = i;
}

} // namespace

// The first attribute of that name wins. One present without a value gives an empty view, a
// missing one nullopt.
std::optional<std::string_view> StartTag::attribute(std::string_view name) const {
    for (const Attribute& a : attributes)
        if (equalsNoCase(a.name, name)) return a.value;
    return std::nullopt;
}

std::optional<StartTag> findStartTag(std::string_view html, std::string_view tagName, std::size_t from) {
    const std::string opener = "<" + std::string(tagName);
    while (from < html.size()) {
        // FindText counts positions from 1, hence the + 1 here and the - 1 on its result.
        const int found = FindText(html, opener, static_cast<int>(from) + 1, true);
        if (found < 0) return std::nullopt;
        const std::size_t begin = static_cast<std::size_t>(found) - 1;
        const std::size_t afterName = begin + opener.size();
        // The name must end here, or a search for "tr" would stop at "<track"; such a hit is
        // passed over and the search goes on.
        if (afterName >= html.size() || blankAt(html, afterName) != 0 || html[afterName] == '/' ||
            html[afterName] == '>') {
            StartTag tag;
            tag.begin = begin;
            readAttributes(html, afterName, tag);
            return tag;
        }
        from = afterName;
    }
    return std::nullopt;
}

// Takes the first input of that name. An input without a value gives an empty string, so nullopt
// means that no such input exists.
std::optional<std::string> inputValue(std::string_view html, std::string_view name) {
    std::size_t from = 0;
    while (auto tag = findStartTag(html, "input", from)) {
        const auto tagName = tag->attribute("name");
        if (tagName && equalsNoCase(TrimBlanks(*tagName), name)) return std::string(tag->attribute("value").value_or(""));
        from = tag->end > tag->begin ? tag->end : tag->begin + 1;
    }
    return std::nullopt;
}

std::optional<std::string_view> tableWithClass(std::string_view html, std::string_view className) {
    std::size_t from = 0;
    while (auto tag = findStartTag(html, "table", from)) {
        from = tag->end;
        const auto cls = tag->attribute("class");
        // The class is compared whole: class="a b" does not match "a". As the search resumes just
        // past the start tag, a table nested in a rejected one can still match.
        if (!cls || !equalsNoCase(TrimBlanks(*cls), className)) continue;
        // Walk to the matching end tag, counting nested tables.
        int depth = 1;
        std::size_t pos = tag->end;
        std::optional<StartTag> inner = findStartTag(html, "table", pos);
        ForwardSearch closes(html, "</table", true);
        while (true) {
            const std::size_t closeAt = closes.from(pos);
            // A table that is never closed reaches to the end of the text.
            if (closeAt == std::string_view::npos) return html.substr(tag->end);
            // Whichever comes first decides. For a table holding one other, depth goes 1, 2, 1, 0,
            // and the content ends before the last "</table".
            if (inner && inner->begin < closeAt) {
                ++depth;
                pos = inner->end;
                inner = findStartTag(html, "table", pos);
                continue;
            }
            if (--depth == 0) return html.substr(tag->end, closeAt - tag->end);
            pos = closeAt + 7;
        }
    }
    return std::nullopt;
}

// Each row runs from its "<tr" to the first "</tr>" after it, or to the end of the text, so rows
// can overlap: "<tr>A<tr>B</tr>C</tr>" gives "<tr>A<tr>B" and "<tr>B", and C is in neither.
std::vector<std::string_view> rowsOf(std::string_view html) {
    std::vector<std::string_view> rows;
    ForwardSearch closes(html, "</tr>", true);
    std::size_t from = 0;
    while (auto tag = findStartTag(html, "tr", from)) {
        const std::size_t close = std::min(closes.from(tag->begin), html.size());
        rows.push_back(html.substr(tag->begin, close - tag->begin));
        // The next row may start inside this one (a nested table).
        from = tag->end > tag->begin ? tag->end : tag->begin + 1;
    }
    return rows;
}

ForwardSearch::ForwardSearch(std::string_view text, std::string_view needle, bool ignoreCase)
    : text_(text), needle_(needle), ignoreCase_(ignoreCase) {}

std::size_t ForwardSearch::from(std::size_t pos) {
    // The last result still holds from where that search began up to the hit. After a search from
    // 10 that hit at 50, positions 10 to 50 are answered at once, while 9 or 51 search again. A
    // miss holds for every later position.
    if (searched_ && pos >= searchedFrom_ && (found_ == std::string_view::npos || found_ >= pos)) return found_;
    searched_ = true;
    searchedFrom_ = pos;
    found_ = std::string_view::npos;
    // In windows that double, so that no search is handed much more of the text than it
    // passes over: a checked build's memmem reads all it is given.
    for (std::size_t start = pos, window = 4096; start < text_.size() && start < static_cast<std::size_t>(INT_MAX);
         start += window, window *= 2) {
        // The window overlaps the next by one byte less than the needle, so a match across the
        // edge is not lost: for "</tr>" the first window ends at 4100 and still holds a match
        // starting at 4095.
        const std::size_t end = std::min(text_.size(), start + window + needle_.size() - 1);
        const int found = FindText(text_.substr(0, end), needle_, static_cast<int>(start) + 1, ignoreCase_);
        if (found > 0) {
            found_ = static_cast<std::size_t>(found) - 1;
            break;
        }
    }
    return found_;
}

bool ForwardSearch::within(std::size_t begin, std::size_t end) {
    const std::size_t at = from(begin);
    // Checking the earliest hit is enough: if it does not fit before `end`, no later one does.
    return at != std::string_view::npos && at + needle_.size() <= end;
}

// Gives the text between the two needles, without either. With "<td" and "</td>", "<td>x</td>"
// gives ">x": the rest of the start tag is included.
std::optional<std::string_view> ForwardSearch::between(ForwardSearch& close, std::size_t begin, std::size_t end) {
    if (!within(begin, end)) return std::nullopt;
    const std::size_t inner = found_ + needle_.size();
    if (!close.within(inner, end)) return std::nullopt;
    return text_.substr(inner, close.found_ - inner);
}

// Keeps its result by the same rule as ForwardSearch::from. The reference is to that stored
// result, so a later call may change what it shows.
const std::optional<StartTag>& StartTagSearch::from(std::size_t pos) {
    if (searched_ && pos >= searchedFrom_ && (!found_ || found_->begin >= pos)) return found_;
    searched_ = true;
    searchedFrom_ = pos;
    found_ = findStartTag(html_, tagName_, pos);
    return found_;
}

} // namespace vesk::html
