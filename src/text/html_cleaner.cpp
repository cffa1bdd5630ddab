#include "text/html_cleaner.h"

#include "text/entities.h"
#include "text/regex_helper.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

// The fixed patterns are compiled once for the process: compiling (with JIT) cost more
// than cleaning a whole article. Copies share the compiled pattern, and every search
// makes its own match data, so many site threads clean summaries at once.
RegexHelper compiled(std::string_view pattern) {
    RegexHelper re;
    re.Create(pattern);
    return re;
}

void removeMatches(std::string& text, const RegexHelper& pattern) {
    RegexHelper re(pattern);
    re.ReplaceIn(text, "");
}

} // namespace

std::string HtmlCleaner::StripTags(std::string_view text) const {
    static const RegexHelper tag = compiled("<[\\s\\S]+?>");
    // A line break before every paragraph and break tag keeps the lines once the tags go.
    std::string s = MultiReplace(text, "<p|</p>|<br>|</ br>|</br>|<br />",
                                 "\r\n<p|\r\n</p>|\r\n<br>|\r\n</ br>|\r\n</br>|\r\n<br />");
    // Size comparisons written in the text must not pass for tags.
    MultiReplaceIn(s, "Width>|Height>|Width<|Height<", "Width＞|Height＞|Width＜|Height＜");
    removeMatches(s, tag);
    DecodeEntitiesIn(s);
    return s;
}

std::string HtmlCleaner::StripUrls(std::string_view text) const {
    static const RegexHelper url = compiled("([a-zA-z]+://|www.)[^\\u4e00-\\u9fa5\\s'<>\"]+");
    std::string s(text);
    removeMatches(s, url);
    return s;
}

std::string HtmlCleaner::StripBlanks(std::string_view text) const {
    static const RegexHelper blank = compiled("\\s|　");
    std::string s(text);
    removeMatches(s, blank);
    return s;
}

} // namespace vesk
