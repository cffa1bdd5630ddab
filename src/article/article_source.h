#pragma once

// Where articles come from: listing a site's article folder, handing out one file per
// article, reading it, and the title and column it carries.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "article/article_post.h"
#include "article/article_state.h"
#include "config/site_config.h"
#include "text/date_time.h"

namespace vesk {

// How an article folder is listed: the filter as a suffix or pattern test over every
// file, or the filter as "|"-separated wildcard patterns.
enum class ListingMethod { Filtered, Wildcard };

// Files the program keeps for itself: no listing takes them for articles, whatever the
// filter, so that a site never posts (or deletes) the configuration with every
// password in it, the login failure dump or a run log. Compared by identity, so that
// another spelling of a path or a link to the file does not slip through.
struct ProgramFiles {
    std::vector<std::string> files;    // engine paths; with each, its temporary files ("<name>.tmp-XXXXXX")
    std::vector<std::string> folders;  // engine paths; every file directly inside them
};

// Full paths of the files directly inside `dir` that the filter selects, the program's
// own files left out. Empty when the folder is missing, unreadable or not given.
std::vector<ArticlePath> listArticles(std::string_view dir, std::string_view filter, ListingMethod method,
                                      const ProgramFiles& own = {});

// The article-source part of a site's preparation: the listing, the random lists split
// into lines, the target columns, the bags emptied and the schedule started at `now`.
void prepareArticleState(const SiteConfig& site, ArticleState& state, ListingMethod method,
                         const DateTime& now, const ProgramFiles& own = {});
// Lines of a list setting (CR LF or LF separated); empty lines are left out.
std::vector<std::string> splitListLines(std::string_view text);
// Column ids of SiteConfig.columnIds ("12,15"); empty pieces are left out.
std::vector<int> parseColumnIds(std::string_view text);

// The next article: entry queue.index in listing order when `readOrder`, else an entry
// drawn through queue.orderBag. Empty paths when there is no such entry.
ArticlePath pickArticle(ArticleQueue& queue, bool readOrder);

// No article file is this large; a bigger one is never read (decoding it would take
// several times its size in memory, on every site running at once).
inline constexpr std::uint64_t kMaxArticleBytes = std::uint64_t{8} << 20;

// The file decoded with site.fileEncoding as body (empty for a file that is missing,
// unreadable, empty or binary, and for one over kMaxArticleBytes, which also gets
// tooLarge) and the title from its file name.
ArticleFile readArticle(const ArticlePath& file, const SiteConfig& site);
// The same for a file given by its engine path.
ArticleFile readArticle(std::string_view path, const SiteConfig& site);
// The file-name title: the name without its last extension, "空标题" when that is empty.
std::string titleFromPath(std::string_view path);

// The first line that holds text once its tags are gone becomes the title; it and the
// blank lines before it leave the body. No such line: the body becomes empty.
void takeFirstLineTitle(ArticleFile& article);

// Sets article.columnId: a "[#id#]" in the title (which then keeps only what follows
// it), else one of columns.ids through columns.bag, else 0.
void chooseColumn(ArticleFile& article, ColumnChoice& columns);

struct Deletion {
    bool deleted = false;
    // Why a file the site asked to delete is still there (GBK); empty otherwise, also
    // when it was gone already.
    std::string failure;
};
// Deletes the posted file when the site asks for it.
Deletion deletePosted(const ArticleFile& article, const SiteConfig& site);

} // namespace vesk
