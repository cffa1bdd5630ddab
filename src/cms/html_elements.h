#pragma once

// Just enough HTML reading for the back end's pages: start tags with their attributes,
// the value of a named input, a table by class, its rows and cells. Tag and attribute
// names are matched without regard to ASCII case. Offsets are 0-based byte offsets.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::html {

struct Attribute {
    std::string_view name;
    std::string_view value;  // without its quotes; empty for an attribute without "="
};

struct StartTag {
    std::size_t begin = 0;  // offset of "<"
    std::size_t end = 0;    // offset just past ">" (the text's end when it is missing)
    std::vector<Attribute> attributes;

    // The value of the first attribute of that name.
    std::optional<std::string_view> attribute(std::string_view name) const;
};

// The next start tag of element `tagName` at or after `from`: "<" + the name followed by
// a blank, "/" or ">". Attribute values may be double-quoted, single-quoted or bare, with
// up to ten blanks (the full-width space included) on each side of "=".
std::optional<StartTag> findStartTag(std::string_view html, std::string_view tagName, std::size_t from = 0);

// The value attribute of the first input element whose name attribute, blanks around it
// ignored, is `name`. Nothing when there is no such input; empty text when it has no value.
std::optional<std::string> inputValue(std::string_view html, std::string_view name);

// The inside of the first table whose class attribute, blanks around it ignored, is
// `className`: from after its start tag to its own end tag (nested tables counted), or to
// the end of the text. Nothing when there is no such table.
std::optional<std::string_view> tableWithClass(std::string_view html, std::string_view className);

// Every tr start tag, the ones of nested tables included, each running to its next
// "</tr>" (or the end of the text). Rows of nested tables therefore overlap their
// wrapper row.
std::vector<std::string_view> rowsOf(std::string_view html);

// Searches for one needle from offsets that, call after call, never go back. The text
// is searched again only when the occurrence found last lies before the offset, so a
// whole run of calls reads the text about once, however much the pieces they stand
// for overlap (rows left open all run to the end of the page). An offset that does go
// back is still answered right.
class ForwardSearch {
public:
    ForwardSearch(std::string_view text, std::string_view needle, bool ignoreCase);
    // Offset of the first occurrence at or after `from`, or npos.
    std::size_t from(std::size_t pos);
    // Whether an occurrence lies wholly inside [begin, end).
    bool within(std::size_t begin, std::size_t end);
    // The text between the first occurrence inside [begin, end) and the first occurrence
    // of `close` after it, also inside: what TextBetween gives on that piece of the text.
    std::optional<std::string_view> between(ForwardSearch& close, std::size_t begin, std::size_t end);

private:
    std::string_view text_;
    std::string_view needle_;
    bool ignoreCase_;
    bool searched_ = false;
    std::size_t searchedFrom_ = 0;
    std::size_t found_ = std::string_view::npos;
};

// findStartTag from offsets that never go back, on the same terms as ForwardSearch.
class StartTagSearch {
public:
    StartTagSearch(std::string_view html, std::string_view tagName) : html_(html), tagName_(tagName) {}
    const std::optional<StartTag>& from(std::size_t pos);

private:
    std::string_view html_;
    std::string_view tagName_;
    bool searched_ = false;
    std::size_t searchedFrom_ = 0;
    std::optional<StartTag> found_;
};

} // namespace vesk::html
