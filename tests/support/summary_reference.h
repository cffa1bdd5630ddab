#pragma once

// The summary as the three clean-up steps make it over the whole text, each through its
// regular expression: what HtmlCleaner::Summary must give byte for byte.

#include <string>
#include <string_view>

#include "text/html_cleaner.h"
#include "text/text_helpers.h"

namespace vesk::reference {

inline std::string Summary(std::string_view text, int chars) {
    const HtmlCleaner cleaner;
    return CharLeft(cleaner.StripBlanks(cleaner.StripUrls(cleaner.StripTags(text))), chars);
}

} // namespace vesk::reference
