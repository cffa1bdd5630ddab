#include "text/html_cleaner.h"

#include "text/entities.h"
#include "text/regex_helper.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

void removeMatches(std::string& text, std::string_view pattern) {
    RegexHelper re;
    re.Create(pattern);
    re.ReplaceIn(text, "");
}

} // namespace

std::string HtmlCleaner::StripTags(std::string_view text) const {
    // A line break before every paragraph and break tag keeps the lines once the tags go.
    std::string s = MultiReplace(text, "<p|</p>|<br>|</ br>|</br>|<br />",
                                 "\r\n<p|\r\n</p>|\r\n<br>|\r\n</ br>|\r\n</br>|\r\n<br />");
    // Size comparisons written in the text must not pass for tags.
    MultiReplaceIn(s, "Width>|Height>|Width<|Height<", "Width＞|Height＞|Width＜|Height＜");
    removeMatches(s, "<[\\s\\S]+?>");
    DecodeEntitiesIn(s);
    return s;
}

std::string HtmlCleaner::StripUrls(std::string_view text) const {
    std::string s(text);
    removeMatches(s, "([a-zA-z]+://|www.)[^\\u4e00-\\u9fa5\\s'<>\"]+");
    return s;
}

std::string HtmlCleaner::StripBlanks(std::string_view text) const {
    std::string s(text);
    removeMatches(s, "\\s|　");
    return s;
}

} // namespace vesk
