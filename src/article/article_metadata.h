#pragma once

// The fields of an article besides title and body: keywords, tags, author, page name,
// publish time, summary and title colour.

#include <cstdint>
#include <string>
#include <string_view>

#include "article/article_post.h"
#include "config/site_config.h"
#include "engine/date_time.h"
#include "engine/site_run_state.h"

namespace vesk {

// Keyword and tag modes of SiteConfig.keywordMode / tagMode.
enum WordMode : int {
    kWordsRandomLines = 0,  // drawn from the site's list through its bag
    kWordsAutomatic = 1,    // AutoKeywords over body then title
    kWordsTitle = 2,        // the title as it is at this point
    kWordsEmpty = 3,
};

// Keywords by site.keywordMode over state.keywordLines / keywordBag; items joined by ",".
std::string chooseKeywords(const ArticleFile& article, const SiteConfig& site, SiteRunState& state);
// Tags: the same rules with the tag settings and state.tagLines / tagBag.
std::string chooseTags(const ArticleFile& article, const SiteConfig& site, SiteRunState& state);
// A line of state.authorLines through its bag; "admin" when there are none.
std::string chooseAuthor(SiteRunState& state);

// Page name by site.urlNameMode: 1 title initials, 2 random letters, else empty.
std::string makeFileName(std::string_view title, const SiteConfig& site);

// Sets state.scheduleBase for a new preparation when scheduling is on: unit 4 gives
// the day of `now` at site.scheduleTimeOfDay (midnight when that is not a valid time
// of day), units 1..3 give `now`. Unit 0 leaves it alone.
void startSchedule(const SiteConfig& site, SiteRunState& state, const DateTime& now);
// The publish time of the next article, "YYYY-MM-DD hh:mm:ss", or empty for "publish
// now". Moves state.scheduleBase on by one step whenever it gives a time.
std::string nextPublishTime(const SiteConfig& site, SiteRunState& state);

// Every field of the article's submission chosen before the form is built, in this
// order: keywords, tags and author (which see the title as read), the column (which may
// take a "[#id#]" prefix off the title), the page name and the publish time.
ArticlePost makeArticlePost(ArticleFile& article, const SiteConfig& site, SiteRunState& state);

// A summary of random length in [summaryLenMin, summaryLenMax] characters, with tags,
// addresses and every blank removed; empty when the length drawn is below 1.
std::string makeSummary(std::string_view body, const SiteConfig& site);
// "#RRGGBB" of a colour reference with red in the lowest byte; empty for the picker's
// "no colour" value 0xFF000000.
std::string titleColorText(std::int32_t colour);

} // namespace vesk
