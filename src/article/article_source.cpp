/*
 * Lists a site's article folder and turns one file at a time into a title, a body and a target
 * column. prepareArticleState fills the queue, the word lists and the schedule and empties the
 * bags; after that pickArticle names a file, readArticle loads it, takeFirstLineTitle and
 * chooseColumn change the loaded article in place, and deletePosted removes the file. Paths travel
 * in two spellings: engine text for titles and matching, native bytes for opening and deleting.
 * pickArticle reads queue.index without advancing it, so the caller raises it before each pick in
 * read order.
 */
#include "article/article_source.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "article/article_metadata.h"
#include "article/gbk_text.h"
#include "http/text_decoding.h"
#include "platform/file_system.h"
#include "text/regex_helper.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

using article_detail::findOnBoundary;
using article_detail::splitLines;

// The folder as this system can open it (engine text), or empty. A folder written
// with "\" separators in a configuration from Windows is tried with "/" as well; the
// swap is made on the UTF-8 form, where 0x5C is never part of a wider character.
std::string resolveDirectory(std::string_view dir) {
    if (dir.empty()) return {};
    // Stops at one character, so the root folder "/" keeps its only separator.
    auto trimmed = [](std::string path) {
        while (path.size() > 1 && path.back() == fs::kSeparator) path.pop_back();
        return path;
    };
    // The spelling as given goes first: where "\" is legal in a name, a folder really called that
    // wins over the swapped reading.
    if (fs::isDirectory(dir)) return trimmed(std::string(dir));
    std::string native = fs::toNative(dir);
    if (native.find('\\') == std::string::npos) return {};
    std::replace(native.begin(), native.end(), '\\', fs::kSeparator);
    const std::string swapped = fs::fromNative(native);
    if (fs::isDirectory(swapped)) return trimmed(swapped);
    return {};
}

// Code points of UTF-8 text; a byte that does not start a valid sequence stands alone.
std::u32string codePoints(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the length: 0xE4 >> 4 is 14, so three bytes. A
        // continuation byte such as 0x80 fits no case and gives 0.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = len > 0 && i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (!ok) {
            out.push_back(0xDC00 + c);  // kept distinct from any real character
            // Only the bad byte is skipped, so the one after it still gets its own try as a lead
            // byte.
            ++i;
            continue;
        }
        // The mask strips the length bits from the lead byte. For E4 B8 AD it leaves 4, and the
        // two rounds below make 0x138 and then 0x4E2D.
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Folds ASCII letters only; accented or Greek capitals still differ from their small forms.
char32_t foldCase(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// "*" any run of characters, "?" exactly one, everything else itself; letter case
// ignored.
bool wildcardMatch(std::u32string_view pattern, std::u32string_view name) {
    // Works without recursion by remembering just the latest "*" and where its run ends. "*ab" on
    // "aab" first takes the "a" at 0, fails on the second "a", goes back with the run one longer
    // and then matches "ab".
    size_t p = 0, n = 0;
    size_t starP = std::u32string_view::npos, starN = 0;
    while (n < name.size()) {
        // A "*" in the pattern is kept out of the literal comparison, otherwise a name containing
        // "*" would use it up as an ordinary character.
        if (p < pattern.size() && (pattern[p] == U'?' || (pattern[p] != U'*' && foldCase(pattern[p]) == foldCase(name[n])))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u32string_view::npos) {
            // Dead end: the star swallows one more character and the rest of the pattern starts
            // over from there. Going back to an earlier star is not needed, since the latest one
            // can absorb whatever that would gain.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    // The name is used up, so what is left of the pattern may only be stars: "a*" takes "a", "a?"
    // does not.
    return p == pattern.size();
}

// As the Windows file search does it: a pattern ending in ".*" also takes names
// without that extension, so "*.*" selects every file.
bool windowsWildcardMatch(std::u32string_view pattern, std::u32string_view name) {
    if (wildcardMatch(pattern, name)) return true;
    // "readme.*" is tried once more as "readme", which takes a file of that bare name.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == U".*")
        return wildcardMatch(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

// The program's own files, as one listing finds them on disk now.
class OwnFiles {
public:
    // A file that yields no identity can still be recognised by name, as long as its folder yields
    // one.
    explicit OwnFiles(const ProgramFiles& own) {
        for (const std::string& folder : own.folders)
            if (const auto id = fs::identityOf(fs::nativePath(folder))) folders_.push_back(*id);
        for (const std::string& file : own.files) {
            const fs::NativePath native = fs::nativePath(file);
            if (const auto id = fs::identityOf(native)) files_.push_back(*id);
            // By name as well: a temporary file of it, or the file replaced meanwhile.
            const fs::NativePath parent{fs::parentPath(native.bytes)};
            // A bare file name has no parent part; it lies in the current folder, hence ".".
            if (const auto id = fs::identityOf(parent.bytes.empty() ? fs::NativePath{"."} : parent))
                names_.push_back({*id, fs::fileName(native.bytes)});
        }
    }

    bool isOwnFolder(const fs::FileIdentity& dir) const { return contains(folders_, dir); }

    // `dir` is the folder of the entry, `dirId` its identity.
    bool isOwn(const fs::NativePath& dir, const fs::FileIdentity& dirId, const fs::FolderEntry& entry) const {
        // Either test is enough: identity finds the file under another name, and the name finds it
        // once a replacement has given it a new identity.
        if (contains(files_, entry.identity) || ownName(dirId, entry.name)) return true;
        // An ordinary entry lies in `dir` itself, which readFolder has already compared with the
        // own folders. Only a link can lead somewhere else.
        if (!entry.link) return false;
        const auto target = fs::resolvedPath(fs::joinPath(dir, entry.name));
        if (!target) return false;
        const fs::NativePath parent{fs::parentPath(target->bytes)};
        const auto id = fs::identityOf(parent);
        // Tests where the link ends: directly inside an own folder, or at an own file's name or
        // its temporary name.
        return id && (contains(folders_, *id) || ownName(*id, fs::fileName(target->bytes)));
    }

private:
    struct Name {
        fs::FileIdentity folder;
        std::string name;  // native bytes
    };

    static bool contains(const std::vector<fs::FileIdentity>& ids, const fs::FileIdentity& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    // The file itself, or a replacement of it that a crash left behind.
    bool ownName(const fs::FileIdentity& folder, std::string_view name) const {
        for (const Name& n : names_)
            if (n.folder == folder && (name == n.name || fs::isReplacementTemporaryName(name, n.name))) return true;
        return false;
    }

    std::vector<fs::FileIdentity> folders_, files_;
    // A name counts only together with its folder, so a file of the same name elsewhere stays an
    // article.
    std::vector<Name> names_;
};

// One directory entry in three spellings. `native` is kept untouched because a name that does not
// convert cleanly could not be opened again from its text.
struct Entry {
    std::string native;  // as the file system spells it
    std::string text;    // engine text, for titles, rows and the pattern test
    std::string utf8;    // the text as UTF-8, for the suffix and wildcard tests
};

// The folder in both spellings, so that pathOf joins text with text and native bytes with native
// bytes.
struct Folder {
    std::string text;
    fs::NativePath native;
    std::vector<Entry> entries;

    ArticlePath pathOf(const Entry& e) const {
        return ArticlePath{fs::joinPath(text, e.text), fs::joinPath(native, e.native).bytes};
    }
};

// A folder that cannot be identified comes back without entries, which callers see as an empty
// listing.
Folder readFolder(const std::string& dir, const ProgramFiles& own) {
    Folder folder{dir, fs::nativePath(dir), {}};
    const std::optional<fs::FileIdentity> dirId = fs::identityOf(folder.native);
    if (!dirId) return folder;
    const bool guarded = !own.files.empty() || !own.folders.empty();
    const OwnFiles ownFiles(own);
    if (guarded && ownFiles.isOwnFolder(*dirId)) return folder;
    for (const fs::FolderEntry& e : fs::listFolder(folder.native)) {
        if (guarded && ownFiles.isOwn(folder.native, *dirId, e)) continue;
        std::string text = fs::fromNative(e.name);
        // The UTF-8 form is made from the engine text, not from e.name, so names pass through the
        // same conversion as the filter they are compared with.
        std::string utf8 = fs::toNative(text);
        folder.entries.push_back({e.name, std::move(text), std::move(utf8)});
    }
    // Gives read order a fixed meaning, whatever order the file system lists in. Bytes are
    // compared, so "10.txt" comes before "2.txt".
    std::sort(folder.entries.begin(), folder.entries.end(),
              [](const Entry& a, const Entry& b) { return a.native < b.native; });
    return folder;
}

std::vector<ArticlePath> listFiltered(const Folder& folder, std::string_view filterText) {
    const std::string filter = filterText.empty() ? std::string("*") : std::string(filterText);
    std::vector<ArticlePath> paths;
    const std::vector<Entry>& entries = folder.entries;

    // Handled apart so that "*.*" also takes names without a dot.
    if (filter == "*" || filter == "*.*") {
        for (const Entry& e : entries) paths.push_back(folder.pathOf(e));
        return paths;
    }
    // A plain "*.ext" needs no pattern. A second star, as in "*.t*", and "*.htm" go on to the
    // pattern test below.
    const bool suffixTest = filter.size() >= 2 && filter.compare(0, 2, "*.") == 0 &&
                            filter.find('*', 1) == std::string::npos && filter != "*.htm";
    if (suffixTest) {
        // Compared on the UTF-8 forms: lower-casing GBK bytes could change trail bytes.
        const std::string suffix = ToLowerAscii(fs::toNative(filter.substr(1)));
        for (const Entry& e : entries) {
            const std::string lower = ToLowerAscii(e.utf8);
            if (lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0)
                paths.push_back(folder.pathOf(e));
        }
        return paths;
    }
    RegexHelper pattern;
    pattern.Create(RegexHelper::EscapeWildcard(filter), true, false, false);
    // The pattern was built from the filter's engine text, so it runs on the engine text of the
    // name and not on the UTF-8 form.
    for (const Entry& e : entries)
        if (pattern.Execute(e.text) > 0) paths.push_back(folder.pathOf(e));
    return paths;
}

std::vector<ArticlePath> listWildcard(const Folder& folder, std::string_view filterText) {
    const std::string filter = filterText.empty() ? std::string("*.*") : std::string(filterText);
    std::vector<ArticlePath> paths;
    const std::vector<Entry>& entries = folder.entries;
    std::vector<std::u32string> names;
    names.reserve(entries.size());
    // Decoded once here, since every piece of the filter is tried on all names; names[i] belongs
    // to entries[i].
    for (const Entry& e : entries) names.push_back(codePoints(e.utf8));
    // Results are grouped by piece: "*.txt|*.htm" puts the .txt files first, each group in name
    // order.
    for (const std::string& piece : SplitText(filter, "|")) {
        if (piece.empty()) continue;
        const std::u32string pattern = codePoints(fs::toNative(piece));
        for (size_t i = 0; i < entries.size(); ++i)
            if (windowsWildcardMatch(pattern, names[i])) paths.push_back(folder.pathOf(entries[i]));
    }
    return paths;
}

} // namespace

std::vector<ArticlePath> listArticles(std::string_view dir, std::string_view filter, ListingMethod method,
                                      const ProgramFiles& own) {
    // Listed paths are built on the resolved spelling, so later reads and deletions use the folder
    // that really opened.
    const std::string resolved = resolveDirectory(dir);
    if (resolved.empty()) return {};
    const Folder folder = readFolder(resolved, own);
    return method == ListingMethod::Wildcard ? listWildcard(folder, filter) : listFiltered(folder, filter);
}

std::vector<std::string> splitListLines(std::string_view text) {
    std::vector<std::string> lines;
    for (const article_detail::Line& line : splitLines(text))
        if (!line.text.empty()) lines.emplace_back(line.text);
    return lines;
}

std::vector<int> parseColumnIds(std::string_view text) {
    std::vector<int> ids;
    if (text.empty()) return ids;
    // A piece of blanks only is dropped too, so "12, ,15" gives two ids and no stray one for the
    // gap.
    for (const std::string& piece : SplitText(text, ","))
        if (!TrimBlanks(piece).empty()) ids.push_back(TextToInt(piece));
    return ids;
}

void prepareArticleState(const SiteConfig& site, ArticleState& state, ListingMethod method,
                         const DateTime& now, const ProgramFiles& own) {
    ArticleQueue& queue = state.queue;
    queue.paths = listArticles(site.articleDir, site.fileFilter, method, own);
    queue.count = static_cast<int>(queue.paths.size());
    // Numbers left in the bag would refer to the previous listing; emptied, it refills from the
    // new count at the next draw. The word and column bags are reset for the same reason.
    queue.orderBag.reset();
    queue.index = 0;
    WordBags& words = state.words;
    words.keywordLines = splitListLines(site.keywordList);
    words.tagLines = splitListLines(site.tagList);
    words.authorLines = splitListLines(site.authorList);
    words.keywordBag.reset();
    words.tagBag.reset();
    words.authorBag.reset();
    startSchedule(site, state.schedule, now);
    state.columns.ids = parseColumnIds(site.columnIds);
    state.columns.bag.reset();
}

ArticlePath pickArticle(ArticleQueue& queue, bool readOrder) {
    // `count` may outlive the paths, so the smaller number bounds the pick.
    const int available = std::min<int>(queue.count, static_cast<int>(queue.paths.size()));
    if (available < 1) return {};
    // Both ways give a position counted from 1, so index 0, before anything is taken, selects
    // nothing.
    const int index = readOrder ? queue.index : queue.orderBag.draw(1, available);
    // Also catches a number from a bag that was filled when the list was longer.
    if (index < 1 || index > available) return {};
    return queue.paths[static_cast<size_t>(index) - 1];
}

std::string titleFromPath(std::string_view path) {
    std::string title = fs::fileName(path);
    // '.' is never part of a wider GBK character, so the last one is a real dot.
    const size_t dot = title.rfind('.');
    // Only the last extension goes: "news.2.txt" becomes "news.2", while ".txt" becomes empty and
    // gets the fallback below.
    if (dot != std::string::npos) title.erase(dot);
    if (title.empty()) title = "空标题";
    return title;
}

ArticleFile readArticle(const ArticlePath& file, const SiteConfig& site) {
    ArticleFile article;
    article.path = file.path;
    article.nativePath = file.native;
    // Paths and title are set before reading, so a failed read still returns an article that can
    // be named in a message.
    article.title = titleFromPath(file.path);
    const fs::NativePath native{file.native};
    if (native.bytes.empty()) return article;
    std::string bytes;
    const fs::FileRead read = fs::readFileUpTo(native, bytes, kMaxArticleBytes);
    // Of the read failures only this one leaves a text; the others just give an empty body.
    if (read.status == fs::ReadStatus::TooLarge) article.tooLarge = fs::readFailureText(read);
    if (!read.ok()) return article;
    article.body = decodeText(bytes, static_cast<TextCharset>(site.fileEncoding)).text;
    // Text never holds a NUL byte once decoded; a file that does is not an article.
    if (article.body.find('\0') != std::string::npos) article.body.clear();
    return article;
}

ArticleFile readArticle(std::string_view path, const SiteConfig& site) {
    return readArticle(ArticlePath{std::string(path), fs::toNative(path)}, site);
}

void takeFirstLineTitle(ArticleFile& article) {
    // With "<p>", "<b>News</b>" and "Text" as lines, the first is empty without its tags, the
    // second gives the title "News", and "Text" remains as body.
    for (const article_detail::Line& line : splitLines(article.body)) {
        std::string plain;
        plain.reserve(line.text.size());
        for (size_t i = 0; i < line.text.size(); ++i) {
            if (line.text[i] == '<') {
                // A "<" with no ">" after it on the same line is kept as text, as in "a < b".
                // Plain byte search works because neither sign occurs inside a wider GBK
                // character.
                const size_t close = line.text.find('>', i + 1);
                if (close != std::string_view::npos) {
                    i = close;
                    continue;
                }
            }
            plain += line.text[i];
        }
        plain = TrimBlanks(plain);
        if (plain.empty()) continue;
        article.title = std::move(plain);
        // The lines are views into body, so erasing invalidates them; the title is already a copy,
        // and the loop must end here.
        article.body.erase(0, line.next);
        return;
    }
    // No line held text: the title stays as it was.
    article.body.clear();
}

void chooseColumn(ArticleFile& article, ColumnChoice& columns) {
    const std::string& title = article.title;
    // "[" can be the second byte of a GBK character, so a plain find could see a marker inside
    // one.
    const size_t open = findOnBoundary(title, "[#");
    if (open != std::string::npos) {
        const size_t close = findOnBoundary(title, "#]", open + 2);
        // "[##]" holds no id and is treated as if there were no marker.
        if (close != std::string::npos && close > open + 2) {
            // "[#12#]News" has open 0 and close 4, so two characters are read as 12 and "News"
            // remains. The id must be taken first, because `title` refers to the string replaced
            // next. The bag is not touched, so marked titles use up no turn.
            article.columnId = TextToInt(std::string_view(title).substr(open + 2, close - open - 2));
            article.title = title.substr(close + 2);
            return;
        }
    }
    const int n = static_cast<int>(columns.ids.size());
    if (n > 0) {
        const int index = columns.bag.draw(1, n);
        // The bag may still hold positions of a longer list; such a draw gives column 0.
        article.columnId = index >= 1 && index <= n ? columns.ids[static_cast<size_t>(index) - 1] : 0;
        return;
    }
    article.columnId = 0;
}

Deletion deletePosted(const ArticleFile& article, const SiteConfig& site) {
    Deletion result;
    if (!site.deleteAfterPost || (article.path.empty() && article.nativePath.empty())) return result;
    // Native bytes come first, since they name the very file that was read.
    const fs::NativePath native = article.nativePath.empty() ? fs::nativePath(article.path) : fs::NativePath{article.nativePath};
    // errno is read straight after the failed removal, before another call can change it. ENOENT
    // means the file was already gone and leaves both fields at their defaults.
    if (fs::removeFile(native)) {
        result.deleted = true;
    } else if (const int error = errno; error != ENOENT) {
        result.failure = fs::errorText(error);
    }
    return result;
}

} // namespace vesk
