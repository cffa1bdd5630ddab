#pragma once

#include <string>
#include <string_view>

namespace vesk {

// Turns an article body into plain text for its summary.
class HtmlCleaner {
public:
    // Line breaks before paragraph and break tags, every tag removed, entities decoded.
    std::string StripTags(std::string_view text) const;
    // Removes "scheme://..." and "www...." runs up to a Chinese character, blank, quote, < or >.
    std::string StripUrls(std::string_view text) const;
    // Removes every white-space character and full-width space.
    std::string StripBlanks(std::string_view text) const;

    // The first `chars` characters of StripBlanks(StripUrls(StripTags(text))), worked
    // out from as short a beginning of the text as gives them; `chars` below 1 gives
    // what CharLeft gives.
    std::string Summary(std::string_view text, int chars) const;
};

} // namespace vesk
