#pragma once

// The fields of an article besides title and body: keywords, tags, author, page name,
// publish time, summary and title colour.

#include <cstdint>
#include <string>
#include <string_view>

#include "article/article_post.h"
#include "article/article_state.h"
#include "config/site_config.h"
#include "text/date_time.h"

namespace vesk {


// Keywords by site.keywordMode over words.keywordLines / keywordBag; items joined by ",".
std::string chooseKeywords(const ArticleFile& article, const SiteConfig& site, WordBags& words);
// Tags: the same rules with the tag settings and words.tagLines / tagBag.
std::string chooseTags(const ArticleFile& article, const SiteConfig& site, WordBags& words);
// A line of words.authorLines through its bag; "admin" when there are none.
std::string chooseAuthor(WordBags& words);

// Page name by site.urlNameMode: the title's initials, random letters, or empty.
std::string makeFileName(std::string_view title, const SiteConfig& site);

// Sets schedule.base for a new preparation when scheduling is on: unit 4 gives the day
// of `now` at site.scheduleTimeOfDay (midnight when that is not a valid time of day),
// units 1..3 give `now`. Unit 0 leaves it alone.
void startSchedule(const SiteConfig& site, PublishSchedule& schedule, const DateTime& now);
// The publish time of the next article, "YYYY-MM-DD hh:mm:ss", or empty for "publish
// now" (also for the first article of a site that posts its first one at once, while
// postedSoFar is 0). Moves schedule.base on by one step whenever it gives a time.
std::string nextPublishTime(const SiteConfig& site, PublishSchedule& schedule, int postedSoFar);

// Every field of the article's submission chosen before the form is built, in this
// order: keywords, tags and author (which see the title as read), the column (which may
// take a "[#id#]" prefix off the title), the page name and the publish time.
ArticlePost makeArticlePost(ArticleFile& article, const SiteConfig& site, ArticleState& state, int postedSoFar);

// A summary of random length in [summaryLenMin, summaryLenMax] characters, with tags,
// addresses and every blank removed; empty when the length drawn is below 1.
std::string makeSummary(std::string_view body, const SiteConfig& site);
// "#RRGGBB" of a colour reference with red in the lowest byte; empty for the picker's
// "no colour" value 0xFF000000.
std::string titleColorText(std::int32_t colour);

} // namespace vesk
