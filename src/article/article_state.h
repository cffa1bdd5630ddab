#pragma once

// What a site's preparation sets up for its articles and what posting them uses up:
// the queue of files, the random lists, the target columns and the publish schedule.
// Owned by whoever runs the site; used by one thread at a time.

#include <string>
#include <vector>

#include "article/random_bag.h"
#include "text/date_time.h"

namespace vesk {

// One listed article file: the path as rows and titles show it, and as the file system
// spells it. Reading and deleting go by the native bytes, so a name that is not UTF-8
// still means its own file.
struct ArticlePath {
    std::string path;    // engine text
    std::string native;  // file-system bytes
    bool operator==(const ArticlePath&) const = default;
};

// The files found at preparation and how far the site has got through them.
struct ArticleQueue {
    std::vector<ArticlePath> paths;  // full paths in listing order
    int count = 0;                   // files found; kept for the summary when paths are dropped
    int index = 0;                   // articles taken so far
    RandomBag orderBag;              // the random order
};

// The keyword, tag and author lists split into lines, each with its draw order.
struct WordBags {
    std::vector<std::string> keywordLines, tagLines, authorLines;
    RandomBag keywordBag, tagBag, authorBag;
};

// The ticked target columns and their draw order.
struct ColumnChoice {
    std::vector<int> ids;
    RandomBag bag;
};

// The time from which the next scheduled publish time is counted.
struct PublishSchedule {
    DateTime base;
};

struct ArticleState {
    ArticleQueue queue;
    WordBags words;
    ColumnChoice columns;
    PublishSchedule schedule;
};

} // namespace vesk
