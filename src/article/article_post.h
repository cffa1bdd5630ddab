#pragma once

#include <string>

namespace vesk {

// One article file being prepared.
struct ArticleFile {
    std::string path;   // engine path text
    std::string title;  // GBK
    std::string body;   // GBK, CR LF line ends
    int columnId = 0;
    std::string nativePath = {};  // the file as the file system spells it; empty: from `path`
    std::string tooLarge = {};    // why a file too large to be an article was not read (GBK); else empty
};

// Every value of one submission that is chosen before the form is built; the summary,
// counts and title colour are drawn while the form is built.
struct ArticlePost {
    std::string title;
    std::string body;
    int columnId = 0;
    std::string keywords;     // joined by ","
    std::string tags;         // joined by ","
    std::string author;
    std::string fileName;     // may be empty
    std::string publishTime;  // YYYY-MM-DD hh:mm:ss, or empty
};

} // namespace vesk
