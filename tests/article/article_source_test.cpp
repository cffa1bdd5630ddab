/*
 * Runs the article functions on real files in temporary folders, from listing to deletion.
 * listArticles turns a folder and a filter into ArticlePath values, and readArticle makes an
 * ArticleFile of one. takeFirstLineTitle and chooseColumn then change that object in place, and
 * deletePosted removes the file it names. The literals are GBK bytes, so names are converted on
 * their way to the disk and back. Random draws keep state between calls, in bags that
 * prepareArticleState empties.
 */
#include "article/article_source.h"

#include <gtest/gtest.h>
#include <set>
#ifndef _WIN32  // byte names and links of POSIX
#include <unistd.h>
#endif

#include "article/article_body.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"
#include "text/charset.h"

namespace vesk {
namespace {

// A folder of article files; names and contents are given as engine (GBK) text.
class ArticleFolder {
public:
    std::string dir() const { return fs::fromNative(tmp_.path()); }
    // The name is converted only for the write; the returned path stays in engine text, so a test
    // can compare it with a listed one. A slash in the name puts the file into a subfolder.
    std::string add(const std::string& name, const std::string& bytes = "text") const {
        tmp_.write(fs::toNative(name), bytes);
        return fs::joinPath(dir(), name);
    }
    // A file whose name is given as the file system spells it (UTF-8).
    std::string addNative(const std::string& nativeName, const std::string& bytes) const {
        tmp_.write(nativeName, bytes);
        return fs::joinPath(dir(), fs::fromNative(nativeName));
    }

private:
    test::TempDir tmp_;
};

using Names = std::vector<std::string>;

Names namesOf(const std::vector<ArticlePath>& paths) {
    Names names;
    for (const ArticlePath& p : paths) names.push_back(fs::fileName(p.path));
    return names;
}

Names pathsOf(const std::vector<ArticlePath>& paths) {
    Names out;
    for (const ArticlePath& p : paths) out.push_back(p.path);
    return out;
}

struct ListingCase {
    const char* name;
    ListingMethod method;
    const char* filter;
    Names expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures, where
// it would otherwise dump the struct's bytes.
void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

class ListingCases : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListingCases, SelectsTheFilesOfTheFilter) {
    const ListingCase& c = GetParam();
    ArticleFolder folder;
    for (const char* name : {"a.txt", "B.Txt", "a1.txt", "xa1.txt.bak", "page.htm", "page.html", "notes.text",
                             "readme", "文章.TXT", "[#2#]我是谁.txt"})
        folder.add(name);
    // Neither sub.txt nor inner.txt stands in an expected list: a listing takes the files lying
    // directly in the folder, not folders or their contents.
    folder.add("sub.txt/inner.txt");  // a folder that the filter would select
    EXPECT_EQ(namesOf(listArticles(folder.dir(), c.filter, c.method)), c.expected);
}

// Sorted by the bytes of the GBK name, not by alphabet: B (42) comes before [ (5B), then a (61),
// and 文 (CE) last. a.txt precedes a1.txt because the dot is 2E and the digit 31. A file added to
// the test must go in at its byte position.
const Names kEveryFile = {"B.Txt", "[#2#]我是谁.txt", "a.txt", "a1.txt", "notes.text",
                          "page.htm", "page.html", "readme", "xa1.txt.bak", "文章.TXT"};

// The two methods read one filter differently. Filtered searches a pattern anywhere in the name:
// a*.txt also finds the a1.txt inside xa1.txt.bak, and the ? of a?.txt may stand for nothing, so
// a.txt passes. A plain *.TXT is a suffix test instead and leaves xa1.txt.bak out. Wildcard must
// match the whole name, and its ? takes exactly one character, be it the two bytes of 文. With
// *.txt|*.htm Filtered makes one sorted list, while Wildcard appends the second pattern's names to
// the first's, so a file fitting both comes twice.
INSTANTIATE_TEST_SUITE_P(
    Article, ListingCases,
    ::testing::Values(
        ListingCase{"SuffixTestIgnoresCase", ListingMethod::Filtered, "*.TXT",
                    {"B.Txt", "[#2#]我是谁.txt", "a.txt", "a1.txt", "文章.TXT"}},
        ListingCase{"HtmIsAPatternThatAlsoTakesHtml", ListingMethod::Filtered, "*.htm", {"page.htm", "page.html"}},
        ListingCase{"PatternIsNotAnchored", ListingMethod::Filtered, "a*.txt", {"a.txt", "a1.txt", "xa1.txt.bak"}},
        ListingCase{"QuestionMarkIsAtMostOneCharacter", ListingMethod::Filtered, "a?.txt",
                    {"a.txt", "a1.txt", "xa1.txt.bak"}},
        ListingCase{"EmptyFilterTakesEveryFile", ListingMethod::Filtered, "", kEveryFile},
        ListingCase{"StarDotStarTakesEveryFile", ListingMethod::Filtered, "*.*", kEveryFile},
        ListingCase{"BarIsAnAlternationOfThePattern", ListingMethod::Filtered, "*.txt|*.htm",
                    {"B.Txt", "[#2#]我是谁.txt", "a.txt", "a1.txt", "page.htm", "page.html", "xa1.txt.bak",
                     "文章.TXT"}},
        ListingCase{"BracketsInTheFilterAreLiteral", ListingMethod::Filtered, "[#2#]*", {"[#2#]我是谁.txt"}},
        ListingCase{"WildcardListsEachPatternInTurn", ListingMethod::Wildcard, "*.txt|*.htm",
                    {"B.Txt", "[#2#]我是谁.txt", "a.txt", "a1.txt", "文章.TXT", "page.htm"}},
        ListingCase{"WildcardListsAFileTwiceForTwoPatterns", ListingMethod::Wildcard, "a.*|*.txt",
                    {"a.txt", "B.Txt", "[#2#]我是谁.txt", "a.txt", "a1.txt", "文章.TXT"}},
        ListingCase{"WildcardIsAnchored", ListingMethod::Wildcard, "a*.txt", {"a.txt", "a1.txt"}},
        ListingCase{"WildcardQuestionMarkIsOneCharacter", ListingMethod::Wildcard, "??.TXT", {"a1.txt", "文章.TXT"}},
        ListingCase{"WildcardBracketsAreLiteral", ListingMethod::Wildcard, "[#2#]*", {"[#2#]我是谁.txt"}},
        ListingCase{"WildcardEmptyFilterTakesEveryFile", ListingMethod::Wildcard, "", kEveryFile},
        ListingCase{"WildcardStarDotTakesNamesWithoutDot", ListingMethod::Wildcard, "read*.*", {"readme"}},
        ListingCase{"WildcardNoMatch", ListingMethod::Wildcard, "*.doc", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListArticles, MissingUnreadableOrUnnamedFolderGivesNothing) {
    ArticleFolder folder;
    folder.add("a.txt");
    for (ListingMethod method : {ListingMethod::Filtered, ListingMethod::Wildcard}) {
        EXPECT_TRUE(listArticles(fs::joinPath(folder.dir(), "missing"), "*.txt", method).empty());
        EXPECT_TRUE(listArticles(fs::joinPath(folder.dir(), "a.txt"), "*.txt", method).empty());
        EXPECT_TRUE(listArticles("", "*.txt", method).empty());  // never the working folder
    }
}

TEST(ListArticles, FullPathsWithOneSeparatorAndWindowsSeparatorsUnderstood) {
    ArticleFolder folder;
    // 0x5C as the trail byte of 誠 (D5 5C) must not be taken for a separator.
    fs::createDirectories(fs::joinPath(folder.dir(), "文章/誠"));
    const std::string inner = fs::joinPath(folder.dir(), "文章/誠");
    ASSERT_TRUE(fs::writeFile(fs::joinPath(inner, "一.txt"), "x"));
    const Names expected = {fs::joinPath(inner, "一.txt")};

    EXPECT_EQ(pathsOf(listArticles(inner, "*.txt", ListingMethod::Filtered)), expected);
    EXPECT_EQ(pathsOf(listArticles(inner + "/", "*.txt", ListingMethod::Filtered)), expected);
    // The string ends in the bytes D5 5C 5C: the first 5C belongs to 誠, the second is the
    // separator. Code going byte by byte would split the character and look for a folder that does
    // not exist.
    std::string windows = folder.dir() + "\\文章\\誠\\";
#ifdef _WIN32
    // Windows reads the backslashes as they are.
    const Names asGiven = {windows + "一.txt"};
#else
    const Names& asGiven = expected;
#endif
    EXPECT_EQ(pathsOf(listArticles(windows, "*.txt", ListingMethod::Filtered)), asGiven);
    EXPECT_EQ(pathsOf(listArticles(windows, "*.txt", ListingMethod::Wildcard)), asGiven);
    EXPECT_TRUE(listArticles("D:\\文章", "*.txt", ListingMethod::Filtered).empty());
}

TEST(ListArticles, NameOutsideGbkIsListedAndReadable) {
    ArticleFolder folder;
    const std::string emojiName = "\xF0\x9F\x98\x80 \xE6\x96\x87.txt";  // an emoji and 文, UTF-8
    folder.addNative(emojiName, "正文");
    const std::vector<ArticlePath> paths = listArticles(folder.dir(), "*.txt", ListingMethod::Filtered);
    ASSERT_EQ(paths.size(), 1u);
    // The listed ArticlePath is passed on as it is, not rebuilt from its text, so whatever it
    // holds to find the file on disk is used.
    const ArticleFile article = readArticle(paths[0], SiteConfig{});
    EXPECT_EQ(article.body, "正文");
    EXPECT_EQ(GbkToUtf8(article.title), "\xF0\x9F\x98\x80 \xE6\x96\x87");
}

// Names of no UTF-8 (a GBK name from a Windows archive, a stray 0xFF) are listed, read
// and deleted as their own files, beside a UTF-8 name that reads the same.
#ifndef _WIN32  // byte names and links of POSIX
TEST(ListArticles, NamesThatAreNotUtf8AreTheirOwnFiles) {
    test::TempDir tmp;
    tmp.write("春天.txt", "gbk");  // GBK bytes in this source
    // In engine text this name equals the one above, so the path text alone cannot tell the files
    // apart.
    tmp.write(GbkToUtf8("春天.txt"), "utf8");
    tmp.write("\xFF.txt", "stray");
    const std::string dir = fs::fromNative(tmp.path());
    EXPECT_EQ(listArticles(dir, "春*.txt", ListingMethod::Wildcard).size(), 2u);
    EXPECT_EQ(listArticles(dir, "春天", ListingMethod::Filtered).size(), 2u);

    SiteConfig site;
    site.deleteAfterPost = true;
    const std::vector<ArticlePath> files = listArticles(dir, "*.txt", ListingMethod::Filtered);
    ASSERT_EQ(files.size(), 3u);
    // Two files share the title 春天, so the body shows which one was opened. Had both entries led
    // to the same file, its pair would appear twice here, which a set would hide.
    std::multiset<std::pair<std::string, std::string>> read;  // title, body
    for (const ArticlePath& file : files) {
        const ArticleFile article = readArticle(file, site);
        read.emplace(article.title, article.body);
        EXPECT_TRUE(deletePosted(article, site).deleted) << article.path;
    }
    EXPECT_EQ(read, (std::multiset<std::pair<std::string, std::string>>{
                        {"春天", "gbk"}, {"春天", "utf8"}, {"?", "stray"}}));
    EXPECT_TRUE(fs::listFolder({tmp.path()}).empty());
}

// A program folder with everything the program keeps there, an article among them,
// and a folder of links to the program's files.
class ProgramFolder : public ::testing::Test {
protected:
    // The files come first, since a hard link needs an existing target and articles/own.txt brings
    // the articles folder into being. The save and tmp files are written but not named in own: the
    // listing has to recognise them by their likeness to the files that are.
    ProgramFolder() {
        for (const char* name : {"Vesk·Tessivane.ini", "Vesk·Tessivane.ini.vesk-save-a1B2c3", "登录失败.htm", "时间点.计划任务",
                                 "时间点.计划任务.tmp-Zz9Yy8", "日志/2026-01-01 00-00-00.txt",
                                 "inibin/站点序号_1-栏目数据.ibn", "文章.txt", "articles/own.txt"})
            tmp.write(GbkToUtf8(name), "password=secret");
        link("articles/cfg.txt", "Vesk·Tessivane.ini", true);
        // A hard link has no target path to follow, so this copy can be recognised by the identity
        // of the file but not by its name.
        link("articles/copy.txt", "Vesk·Tessivane.ini", false);
        link("articles/log.txt", "日志/2026-01-01 00-00-00.txt", true);
        link("articles/dump.txt", "登录失败.htm", true);
        link("alias", ".", true);
        own.files = {path("Vesk·Tessivane.ini"), path("登录失败.htm"), path("时间点.计划任务")};
        own.folders = {path("日志"), path("inibin")};
    }
    // The target is a full path, so a symbolic link does not depend on the folder it lies in.
    // ASSERT_EQ needs a function returning void, which a constructor is not; on failure it leaves
    // just this helper and the constructor goes on.
    void link(const std::string& name, const std::string& target, bool symbolic) {
        const std::string from = GbkToUtf8(name), to = tmp.file(GbkToUtf8(target));
        ASSERT_EQ(symbolic ? ::symlink(to.c_str(), tmp.file(from).c_str()) : ::link(to.c_str(), tmp.file(from).c_str()), 0);
    }
    std::string path(const std::string& name) const { return fs::joinPath(dir, name); }

    // Must stay above dir: members are initialised in the order of declaration, and dir reads
    // tmp.path().
    test::TempDir tmp;
    const std::string dir = fs::fromNative(tmp.path());
    ProgramFiles own;
};

TEST_F(ProgramFolder, TheProgramsOwnFilesAreNeverListed) {
    struct Case {
        const char* name;
        std::string folder;
        ListingMethod method;
        Names expected;
    };
    // The first four rows reach one folder by another method, spelling or link, so the comparison
    // cannot rest on the text of the path. In the articles folder the four links vanish and
    // own.txt stays, though its contents equal theirs: what a file holds is no reason to hide it.
    const Case cases[] = {
        {"ProgramFolder", dir, ListingMethod::Filtered, {"文章.txt"}},
        {"ProgramFolderByWildcard", dir, ListingMethod::Wildcard, {"文章.txt"}},
        {"AnotherSpelling", dir + "/./", ListingMethod::Filtered, {"文章.txt"}},
        {"ThroughAFolderLink", path("alias"), ListingMethod::Filtered, {"文章.txt"}},
        {"LinksFromAnArticleFolder", path("articles"), ListingMethod::Filtered, {"own.txt"}},
        {"LogFolder", path("日志"), ListingMethod::Filtered, {}},
        {"SideFileFolder", path("inibin"), ListingMethod::Wildcard, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(namesOf(listArticles(c.folder, "*.*", c.method, own)), c.expected) << c.name;
    // Without them every file is there to be taken.
    EXPECT_EQ(listArticles(dir, "*.*", ListingMethod::Filtered).size(), 6u);
    EXPECT_EQ(listArticles(path("articles"), "*.*", ListingMethod::Filtered).size(), 5u);
}
#endif

TEST(PickArticle, ReadOrderFollowsTheListingAndTheBagUsesEachOnce) {
    ArticleFolder folder;
    folder.add("1first.txt");
    folder.add("2second.txt");
    folder.add("3third.txt");
    SiteConfig site;
    site.articleDir = folder.dir();
    ArticleState prepared;
    ArticleQueue& state = prepared.queue;
    prepareArticleState(site, prepared, ListingMethod::Filtered, DateTime{});
    ASSERT_EQ(state.count, 3);

    Names inOrder;
    // Positions count from 1, and the queue's own index is the loop variable because pickArticle
    // reads the position from it.
    for (state.index = 1; state.index <= 3; ++state.index)
        inOrder.push_back(fs::fileName(pickArticle(state, true).path));
    EXPECT_EQ(inOrder, (Names{"1first.txt", "2second.txt", "3third.txt"}));

    // Three names in the set after three draws mean that none repeated. One round could pass by
    // luck, so the check is made twenty times, each with a freshly prepared queue.
    for (int round = 0; round < 20; ++round) {
        prepareArticleState(site, prepared, ListingMethod::Filtered, DateTime{});
        std::set<std::string> seen;
        for (state.index = 1; state.index <= 3; ++state.index)
            seen.insert(fs::fileName(pickArticle(state, false).path));
        EXPECT_EQ(seen, (std::set<std::string>{"1first.txt", "2second.txt", "3third.txt"}));
    }

    state.index = 4;
    EXPECT_EQ(pickArticle(state, true), ArticlePath{});
    state.paths.clear();
    state.count = 0;
    EXPECT_EQ(pickArticle(state, false), ArticlePath{});
}

TEST(PrepareArticleState, SplitsListsAndColumnsAndEmptiesTheBags) {
    SiteConfig site;
    site.articleDir = "";
    site.keywordList = "甲\r\n乙\r\n\r\n丙\r\n";
    site.authorList = "";
    site.tagList = "t1\nt2";
    site.columnIds = "12,15,";
    ArticleState state;
    // Leftovers of an earlier run: an index in use and two bags with eight of nine numbers still
    // inside. Preparing must clear them, or later draws would come from the old range.
    state.queue.index = 7;
    state.words.keywordBag.draw(1, 9);
    state.columns.bag.draw(1, 9);
    prepareArticleState(site, state, ListingMethod::Wildcard, DateTime{});
    EXPECT_EQ(state.queue.count, 0);
    EXPECT_EQ(state.queue.index, 0);
    // Both kinds of line break split; the blank line before 丙 and the break at the end give no
    // entry.
    EXPECT_EQ(state.words.keywordLines, (Names{"甲", "乙", "丙"}));
    EXPECT_EQ(state.words.tagLines, (Names{"t1", "t2"}));
    EXPECT_TRUE(state.words.authorLines.empty());
    EXPECT_EQ(state.columns.ids, (std::vector<int>{12, 15}));
    EXPECT_TRUE(state.words.keywordBag.empty());
    EXPECT_TRUE(state.columns.bag.empty());
    EXPECT_TRUE(parseColumnIds("").empty());
}

struct TitleCase {
    const char* name;
    const char* fileName;
    const char* title;
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class TitleCases : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleCases, TitleComesFromTheFileName) {
    ArticleFolder folder;
    const std::string path = folder.add(GetParam().fileName, "body");
    const ArticleFile article = readArticle(path, SiteConfig{});
    EXPECT_EQ(article.title, GetParam().title);
    EXPECT_EQ(article.path, path);
    EXPECT_EQ(article.body, "body");
}

// Only the last dot starts the extension: v1.2 说明.txt loses .txt and keeps the dot of 1.2. A name
// that is nothing but an extension leaves no text, so the placeholder 空标题 stands in. In 誠實.txt the
// byte 5C is half of 誠 and must not end a folder part. A column prefix stays for chooseColumn to
// take off.
INSTANTIATE_TEST_SUITE_P(Article, TitleCases,
                         ::testing::Values(TitleCase{"Extension", "我是谁.txt", "我是谁"},
                                           TitleCase{"NoExtension", "readme", "readme"},
                                           TitleCase{"OnlyExtension", ".txt", "空标题"},
                                           TitleCase{"LastDotOnly", "v1.2 说明.txt", "v1.2 说明"},
                                           TitleCase{"TrailByteBackslash", "誠實.txt", "誠實"},
                                           TitleCase{"ColumnPrefixKept", "[#2#]我是谁.txt", "[#2#]我是谁"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadArticle, DecodesWithTheSiteEncoding) {
    ArticleFolder folder;
    const std::string utf8 = folder.add("u.txt", GbkToUtf8("中文正文"));
    // FF FE marks little-endian UTF-16; 2D 4E is then U+4E2D and 87 65 is U+6587.
    const std::string utf16 = folder.add("w.txt", std::string("\xFF\xFE\x2D\x4E\x87\x65", 6));  // 中文
    SiteConfig site;
    EXPECT_EQ(readArticle(utf8, site).body, "中文正文");
    EXPECT_EQ(readArticle(utf16, site).body, "中文");
    site.fileEncoding = 1;  // taken as GBK: the UTF-8 bytes stay as they are
    EXPECT_EQ(readArticle(utf8, site).body, GbkToUtf8("中文正文"));
}

TEST(ReadArticle, BadFilesGiveAnEmptyBodyAndStillATitle) {
    ArticleFolder folder;
    const std::string empty = folder.add("empty.txt", "");
    // The length is given because the header holds zero bytes, at which a plain C string would
    // end.
    const std::string binary = folder.add("image.txt", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
    fs::createDirectories(fs::joinPath(folder.dir(), "folder.txt"));
    for (const std::string& path : {empty, binary, fs::joinPath(folder.dir(), "gone.txt"),
                                    fs::joinPath(folder.dir(), "folder.txt"), std::string()}) {
        SCOPED_TRACE(path);
        const ArticleFile article = readArticle(path, SiteConfig{});
        EXPECT_EQ(article.body, "");
        EXPECT_EQ(extractBody(article.body), "");
        EXPECT_FALSE(article.title.empty());
    }
}

// The largest article there may be is read whole and goes through every step; one
// byte more is not read at all.
TEST(ReadArticle, TheLargestArticleIsReadWholeAndALargerOneNotAtAll) {
    ArticleFolder folder;
    std::string line = "这是一行很长的文章内容，用来检查大文件。 a = b\r\n";
    std::string bytes;
    bytes.reserve(kMaxArticleBytes);
    while (bytes.size() + line.size() <= kMaxArticleBytes) bytes += line;
    // The loop stops at the last whole line that fits; padding with x brings the size to exactly
    // the limit.
    bytes.resize(kMaxArticleBytes, 'x');
    const std::string path = folder.add("huge.txt", bytes);
    ArticleFile article = readArticle(path, SiteConfig{});
    ASSERT_EQ(article.body.size(), bytes.size());
    EXPECT_EQ(article.tooLarge, "");
    article.body = extractBody(article.body);
    EXPECT_EQ(article.body.size(), bytes.size());
    takeFirstLineTitle(article);
    EXPECT_EQ(article.title, "这是一行很长的文章内容，用来检查大文件。 a = b");
    // Five bytes are the three of the opening paragraph tag and the two of 这, which starts the
    // second line now that the first became the title.
    EXPECT_EQ(addParagraphTags(article.body).compare(0, 5, "<p>这"), 0);

    const ArticleFile larger = readArticle(folder.add("larger.txt", bytes + "x"), SiteConfig{});
    EXPECT_EQ(larger.body, "");
    // One byte above 8 MB is told as 8.1 MB: the size is rounded up, so the message cannot show a
    // size equal to the limit.
    EXPECT_EQ(larger.tooLarge, "文件过大：8.1 MB，上限 8 MB");
    EXPECT_EQ(larger.title, "larger");
}

struct FirstLineCase {
    const char* name;
    std::string body;
    const char* title;  // expected; "file" keeps the file-name title
    std::string rest;
};

void PrintTo(const FirstLineCase& c, std::ostream* os) { *os << c.name; }

class FirstLineCases : public ::testing::TestWithParam<FirstLineCase> {};

TEST_P(FirstLineCases, FirstLineWithTextBecomesTheTitle) {
    const FirstLineCase& c = GetParam();
    ArticleFile article{"/x/file.txt", "file", c.body, 0};
    takeFirstLineTitle(article);
    EXPECT_EQ(article.title, c.title);
    EXPECT_EQ(article.body, c.rest);
}

// In the second case the empty line, the line of blanks and the line with nothing but tags are
// dropped; the next line gives the title without its tags and outer blanks but with its inner
// space. The empty line after it belongs to the rest. When no line has text, the body is emptied
// and the title from the file name stays. A < that no > closes is text, not a tag.
INSTANTIATE_TEST_SUITE_P(
    Article, FirstLineCases,
    ::testing::Values(
        FirstLineCase{"HeadingElement", "<h1>标题</h1>\r\n第一段\r\n第二段", "标题", "第一段\r\n第二段"},
        FirstLineCase{"BlankAndTagOnlyLinesBeforeIt", "\r\n　 \r\n<p></p>\r\n  <b>真正 标题</b>\t\r\n\r\n正文",
                      "真正 标题", "\r\n正文"},
        FirstLineCase{"ColumnPrefixInTheLine", "[#7#]标题\r\n正文", "[#7#]标题", "正文"},
        FirstLineCase{"OnlyOneLine", "标题", "标题", ""},
        FirstLineCase{"NoTextAtAll", "\r\n<br>\r\n  ", "file", ""},
        FirstLineCase{"UnclosedTagStays", "a < b\r\nc", "a < b", "c"},
        FirstLineCase{"LineFeedOnlyFile", "标题\n第一段\n第二段", "标题", "第一段\n第二段"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ColumnCase {
    const char* name;
    const char* title;
    int columnId;
    const char* rest;
};

void PrintTo(const ColumnCase& c, std::ostream* os) { *os << c.name; }

class ColumnCases : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ColumnCases, ColumnFromTheTitle) {
    const ColumnCase& c = GetParam();
    ArticleFile article{"", c.title, "", 0};
    ColumnChoice state;
    chooseColumn(article, state);
    EXPECT_EQ(article.columnId, c.columnId);
    EXPECT_EQ(article.title, c.rest);
}

// Text before the prefix goes with it: 前言[#7#]正文 becomes column 7 and the title 正文. Digits are
// read up to the first other character, so 12abc gives 12 and abc gives 0, and the prefix is
// removed in both cases. With nothing between the marks, or no closing mark, it is no prefix and
// the title stays whole.
INSTANTIATE_TEST_SUITE_P(
    Article, ColumnCases,
    ::testing::Values(ColumnCase{"Prefix", "[#2#]我是谁", 2, "我是谁"},
                      ColumnCase{"InTheMiddle", "前言[#7#]正文", 7, "正文"},
                      ColumnCase{"OnlyThePrefix", "[#3#]", 3, ""},
                      ColumnCase{"LeadingDigitsOnly", "[#12abc#]题", 12, "题"},
                      ColumnCase{"NoDigits", "[#abc#]题", 0, "题"},
                      ColumnCase{"EmptyBetween", "[##]题", 0, "[##]题"},
                      ColumnCase{"NoClose", "[#5 题", 0, "[#5 题"},
                      ColumnCase{"NoPrefix", "我是谁", 0, "我是谁"},
                      // 乕 is 81 5B: its trail byte is "[", which must not open a prefix.
                      ColumnCase{"TrailByteBracket", "乕#9#]题", 0, "乕#9#]题"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChooseColumn, TickedColumnsThroughTheBagWhenTheTitleHasNone) {
    ColumnChoice state;
    state.ids = {12, 15, 40};
    for (int round = 0; round < 10; ++round) {
        std::multiset<int> seen;
        for (int i = 0; i < 3; ++i) {
            ArticleFile article{"", "题", "", 0};
            chooseColumn(article, state);
            EXPECT_EQ(article.title, "题");
            seen.insert(article.columnId);
        }
        EXPECT_EQ(seen, (std::multiset<int>{12, 15, 40}));
    }
    ArticleFile prefixed{"", "[#5#]题", "", 0};
    // The thirty draws before have emptied the bag; a draw here would refill it and leave two ids
    // inside.
    chooseColumn(prefixed, state);
    EXPECT_EQ(prefixed.columnId, 5);
    EXPECT_TRUE(state.bag.empty());  // the prefix wins without a draw
}

TEST(DeletePosted, OnlyWhenTheSiteAsksAndAFailureSaysWhy) {
    ArticleFolder folder;
    const std::string path = folder.add("已发.txt");
    ArticleFile article{path, "已发", "x", 1};
    SiteConfig site;
    EXPECT_FALSE(deletePosted(article, site).deleted);
    EXPECT_TRUE(fs::exists(path));
    site.deleteAfterPost = true;
    // There are three outcomes: deleted, not deleted with an empty failure when nothing was asked
    // for or nothing was there, and not deleted with a reason.
    Deletion done = deletePosted(article, site);
    EXPECT_TRUE(done.deleted);
    EXPECT_EQ(done.failure, "");
    EXPECT_FALSE(fs::exists(path));
    done = deletePosted(article, site);  // already gone: nothing to tell
    EXPECT_FALSE(done.deleted);
    EXPECT_EQ(done.failure, "");
    // A folder now stands where the file was: it stays, and the reason is told.
    ASSERT_TRUE(fs::createDirectories(path));
    done = deletePosted(article, site);
    EXPECT_FALSE(done.deleted);
    EXPECT_EQ(done.failure, fs::errorText(EISDIR));
    EXPECT_TRUE(fs::isDirectory(path));
}

} // namespace
} // namespace vesk
