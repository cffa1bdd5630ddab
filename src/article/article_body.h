#pragma once

// The two local changes to an article body.

#include <string>
#include <string_view>

namespace vesk {

// The content of the first body element, with spaced equals signs closed up; the
// text unchanged when it has no (or an empty) body element.
std::string extractBody(std::string_view text);

// True when the body holds nothing but line breaks, spaces, tabs and full-width
// spaces (or nothing at all): such a body is no article.
bool isBlankBody(std::string_view body);

// Every non-empty line wrapped as "<p>" line "</p>" CR LF; empty lines dropped.
std::string addParagraphTags(std::string_view body);

} // namespace vesk
