/*
 * Posts articles to a fake back end through the real login and submission code and checks what
 * arrived there. A test adjusts the site's configuration, logs in, submits, and then compares the
 * recorded forms, request counts and log rows. The login handle works on the configuration,
 * session and login state held by the test, so a submission can leave learned date formats in the
 * configuration, and a test can change the login state between two submissions. The clock is
 * fixed, which makes publish times and date directories exact. The fill-in of a date directory is
 * also tested alone, without a site.
 */
#include "cms/article_submission.h"

#include <gtest/gtest.h>

#include "cms/admin_login.h"
#include "fake_site.h"
#include "text/charset.h"

namespace vesk {
namespace {

using test::ContextInTemp;
using test::FakeSite;
using test::fakeOptions;

TEST(FillDateDirectory, LettersOfEitherCase) {
    // One second before midnight, so a rounding or zone shift would show as a different day.
    const DateTime may7{2024, 5, 7, 23, 59, 59};
    EXPECT_EQ(fillDateDirectory("Y-m-d", may7), "2024-05-07");
    // Month and day keep their leading zeros even without separators, so 7 May gives 20240507 and
    // not 202457.
    EXPECT_EQ(fillDateDirectory("ymd", may7), "20240507");
    EXPECT_EQ(fillDateDirectory("Y/M/D", may7), "2024/05/07");
    EXPECT_EQ(fillDateDirectory("Y/m", DateTime{2025, 12, 31}), "2025/12");
    // Characters that are not date letters, multi-byte ones included, are copied through.
    EXPECT_EQ(fillDateDirectory("日期Y", may7), "日期2024");
    EXPECT_EQ(fillDateDirectory("", may7), "");
}

// Stands in for the current time in each submission: it gives newstime 2024-05-07 08:09:10 and,
// for the format Y-m-d, newspath 2024-05-07.
const DateTime kNow{2024, 5, 7, 8, 9, 10};

// Session and login state live in the fixture, so they outlast the handle that loggedIn returns.
// Each test gets its own fixture object, hence an empty session and no log rows from another test.
class SubmitOnFake : public testing::Test {
protected:
    void SetUp() override { temp.context.clock = [] { return kNow; }; }

    // Logs in on a fresh session of the site.
    AdminSite loggedIn(FakeSite& site) {
        // EXPECT rather than ASSERT, because the fatal form can only be used in a function
        // returning void.
        EXPECT_GT(site.port, 0) << site.backend.lastError();
        AdminSite handle{site.config, session, adminLogin, temp.context};
        EXPECT_TRUE(login(handle));
        return handle;
    }

    bool submit(AdminSite& handle, const ArticlePost& post) {
        return submitArticle(handle, post, [this](const std::string& row) { logRows.push_back(row); });
    }

    ContextInTemp temp;
    HttpSession session;
    AdminLogin adminLogin;
    std::vector<std::string> logRows;
};

// Works on a copy, so the address and credentials of the fake site survive and only the publishing
// options change. Nearly every option differs from its neighbours in value, which makes a swapped
// field visible.
SiteConfig fullOptions(SiteConfig site) {
    site.titleBold = true;
    site.titleStrike = true;
    // The form wants the bytes the other way round: 0x0000FF is sent as #FF0000.
    site.titleColor = 0x0000FF;  // red in the lowest byte
    site.recommendLevel = 3;
    site.headlineLevel = 2;
    site.infoSource = "http://src.example/页";
    site.keywordLinks = true;
    site.watermark = true;
    site.imagePaging = true;
    site.pageBytes = 4000;
    // Zero sends getfirsttitlespic as 0. With 2 the form carries getfirsttitlepic=2 and
    // getfirsttitlespic=1.
    site.thumbImageIndex = 0;
    site.thumbWidth = 105;
    site.thumbHeight = 118;
    site.topLevel = 1;
    site.accessGroup = 2;
    site.deductPoints = 5;
    site.closeComments = true;
    // Equal bounds leave a single possible value, so onclick must be 77 and totaldown 9.
    site.clicksMin = site.clicksMax = 77;
    site.downloadsMin = site.downloadsMax = 9;
    site.summaryLenMin = site.summaryLenMax = 0;
    // With the date kept in the URL, the submission needs the column's date format and may have to
    // fetch its edit page.
    site.urlNoDate = false;
    return site;
}

// Title and body contain & and =, which would split the form into extra fields if they were sent
// unencoded. No publish time is set, so the fixed clock supplies it.
ArticlePost fullArticle() {
    ArticlePost post;
    post.title = "标题 & 等号=";
    post.body = "a=b&c";
    post.columnId = 2;
    post.keywords = "甲,乙";
    post.tags = "标签";
    post.author = "作者";
    post.fileName = "page1";
    return post;
}

class FullArticle : public SubmitOnFake, public testing::WithParamInterface<test::BackendProfile> {};

TEST_P(FullArticle, EveryFieldInItsPlace) {
    FakeSite site(fakeOptions(GetParam()));
    site.config = fullOptions(site.config);
    AdminSite handle = loggedIn(site);
    ASSERT_TRUE(submit(handle, fullArticle()));

    const std::vector<fake::Form> posts = site.backend.articlePosts();
    ASSERT_EQ(posts.size(), 1u);
    // Order counts here as well as content, since the fields are compared position by position.
    const fake::FormPairs expected = {
        {"enews", "AddNews"},
        {"classid", "2"},
        {"bclassid", "0"},
        {"filepass", "1374900116"},
        {"title", "标题 & 等号="},
        {"titlefont[b]", "b"},
        {"titlefont[s]", "s"},
        {"titlecolor", "#FF0000"},
        {"checked", "1"},
        {"isgood", "3"},
        {"firsttitle", "2"},
        {"keyboard", "甲,乙"},
        {"newstime", "2024-05-07 08:09:10"},
        {"writer", "作者"},
        {"w_id", "选择作者"},
        {"befrom", "http://src.example/页"},
        {"befrom_id", "选择信息来源"},
        {"newstext", "a=b&c"},
        {"dokey", "1"},
        {"copyimg", "0"},
        {"mark", "1"},
        {"copyflash", "0"},
        {"qz_url", "swfdir"},
        {"repimgnexturl", "1"},
        {"autopage", "0"},
        {"autosize", "4000"},
        {"getfirsttitlespic", "0"},
        {"getfirsttitlespicw", "105"},
        {"getfirsttitlespich", "118"},
        {"istop", "1"},
        {"newstempid", "0"},
        {"groupid", "2"},
        {"userfen", "5"},
        {"closepl", "1"},
        {"onclick", "77"},
        {"totaldown", "9"},
        {"newspath", "2024-05-07"},
        {"filename", "page1"},
        {"infotags", "标签"},
        {"addnews", "提 交"},
    };
    const fake::FormPairs& got = posts[0].pairs;
    // Fatal, because the loop below indexes got up to the expected size.
    ASSERT_GE(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "field " << i;
    // Then the token and the add action's own where the back end demands one, nothing else.
    std::string rest;
    for (size_t i = expected.size(); i < got.size(); ++i) rest += "&" + got[i].first + "=" + got[i].second;
    // Both tokens are kept as ready "&name=value" text, the shape in which rest is put together.
    // Where no action token is demanded, the second part adds nothing.
    EXPECT_EQ(rest, adminLogin.token + site.backend.actionTokenFor("admin", "AddNews"));
    EXPECT_EQ(site.backend.liveArticles().size(), 1u);
    // The parsed pairs show only decoded values, so the raw body is searched to confirm that a=b&c
    // travelled as a%3Db%26c.
    EXPECT_NE(posts[0].raw.find("&newstext=a%3Db%26c&"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Profiles, FullArticle, testing::ValuesIn(test::kBackendProfiles), test::profileName);

// A given publish time replaces the clock in newstime, is repeated in info_infouptime and turns
// checked to 0. The body is shorter than the minimum summary length of 100, so it becomes the
// summary whole. With urlNoDate set, neither newspath nor the request for the edit page may
// appear.
TEST_F(SubmitOnFake, PublishTimeThumbnailAndSummary) {
    FakeSite site;
    site.config = fullOptions(site.config);
    site.config.thumbImageIndex = 2;
    site.config.summaryLenMin = 100;
    site.config.summaryLenMax = 200;
    site.config.urlNoDate = true;
    AdminSite handle = loggedIn(site);
    ArticlePost post = fullArticle();
    post.body = "短文";
    post.publishTime = "2024-06-01 10:50:33";
    ASSERT_TRUE(submit(handle, post));

    const fake::Form form = site.backend.articlePosts().at(0);
    EXPECT_EQ(form.value("checked"), "0");
    EXPECT_EQ(form.value("newstime"), "2024-06-01 10:50:33");
    EXPECT_EQ(form.value("info_infouptime"), "2024-06-01 10:50:33");
    EXPECT_EQ(form.value("getfirsttitlepic"), "2");
    EXPECT_EQ(form.value("getfirsttitlespic"), "1");
    EXPECT_EQ(form.value("smalltext"), "短文");
    EXPECT_FALSE(form.has("newspath"));
    EXPECT_TRUE(site.backend.requestsTo("AddClass.php").empty());
    EXPECT_TRUE(logRows.empty());
}

class SubmitOverProfiles : public SubmitOnFake, public testing::WithParamInterface<test::BackendProfile> {};

TEST_P(SubmitOverProfiles, DateDirectoryAndAddFormReadOncePerColumn) {
    FakeSite site(fakeOptions(GetParam()));
    site.config = fullOptions(site.config);
    // Column 4 therefore needs no edit page, and its newspath is just 2024.
    site.config.columnDateDirs = {{"4", "Y"}};  // learned earlier
    AdminSite handle = loggedIn(site);
    // Columns 2 and 3 come up twice: their second submission must use the format learned by the
    // first.
    for (const int column : {2, 3, 2, 4, 3}) {
        ArticlePost post = fullArticle();
        post.columnId = column;
        ASSERT_TRUE(submit(handle, post)) << column;
    }
    std::vector<std::string> paths;
    for (const fake::Form& form : site.backend.articlePosts()) paths.push_back(form.value("newspath"));
    EXPECT_EQ(paths, (std::vector<std::string>{"2024-05-07", "20240507", "2024-05-07", "2024", "20240507"}));
    EXPECT_EQ(site.backend.requestsTo("AddClass.php").size(), 2u);
    EXPECT_EQ(logRows, (std::vector<std::string>{"首次读取栏目日期目录格式[2]:Y-m-d", "首次读取栏目日期目录格式[3]:ymd"}));
    // Newly learned formats are appended behind the existing entry, in the order in which the
    // columns were first used.
    EXPECT_EQ(site.config.columnDateDirs,
              (std::vector<std::pair<std::string, std::string>>{{"4", "Y"}, {"2", "Y-m-d"}, {"3", "ymd"}}));
    // The add form of a column is read once per column and login, only where actions
    // carry tokens of their own.
    const bool tokens = test::demandsActionTokens(GetParam());
    // Three distinct columns were used. Column 4 counts too, since a known date format does not
    // replace its action token.
    EXPECT_EQ(site.backend.requestsTo("AddNews.php").size(), tokens ? 3u : 0u);
    ASSERT_TRUE(login(handle));
    ASSERT_TRUE(submit(handle, fullArticle()));
    // A new login makes the remembered add forms invalid, so column 2 is read a fourth time.
    EXPECT_EQ(site.backend.requestsTo("AddNews.php").size(), tokens ? 4u : 0u);
    EXPECT_EQ(site.backend.liveArticles().size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Profiles, SubmitOverProfiles, testing::ValuesIn(test::kBackendProfiles), test::profileName);

// One way of writing the edit page's HTML; name becomes the suffix of the test's name.
struct StyleCase {
    const char* name;
    fake::AttrStyle style;
    bool upperCaseMarkup;
};

class EditPageStyles : public SubmitOnFake, public testing::WithParamInterface<StyleCase> {};

// The date format has to be found in the edit page whatever the quoting, spacing or letter case of
// its markup. A missed match would show as an absent newspath, because the submission itself would
// still succeed.
TEST_P(EditPageStyles, NewspathIsRead) {
    fake::Options options = fakeOptions(fake::SiteEncoding::Gbk);
    options.attrStyle = GetParam().style;
    options.upperCaseMarkup = GetParam().upperCaseMarkup;
    FakeSite site(options);
    site.config = fullOptions(site.config);
    AdminSite handle = loggedIn(site);
    ArticlePost post = fullArticle();
    post.columnId = 4;
    ASSERT_TRUE(submit(handle, post));
    EXPECT_EQ(site.backend.articlePosts().at(0).value("newspath"), "2024/05/07");
}

INSTANTIATE_TEST_SUITE_P(Styles, EditPageStyles,
                         testing::Values(StyleCase{"Double", fake::AttrStyle::Double, false},
                                         StyleCase{"SingleUpperCase", fake::AttrStyle::Single, true},
                                         StyleCase{"Bare", fake::AttrStyle::Bare, false},
                                         StyleCase{"SpacedUpperCase", fake::AttrStyle::Spaced, true},
                                         StyleCase{"FullWidth", fake::AttrStyle::FullWidth, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A missing edit page does not stop the article: it is posted without newspath. The failure is not
// stored as an empty format, so the second submission asks again, which makes two requests.
TEST_F(SubmitOnFake, UnreadableEditPageIsAskedAgain) {
    FakeSite site;
    site.config = fullOptions(site.config);
    AdminSite handle = loggedIn(site);
    site.backend.setFault("AddClass.php", fake::Fault::notFound());
    ASSERT_TRUE(submit(handle, fullArticle()));
    ASSERT_TRUE(submit(handle, fullArticle()));
    for (const fake::Form& form : site.backend.articlePosts()) EXPECT_FALSE(form.has("newspath"));
    EXPECT_EQ(site.backend.requestsTo("AddClass.php").size(), 2u);
    EXPECT_TRUE(site.config.columnDateDirs.empty());
    EXPECT_EQ(logRows.at(0), "首次读取栏目日期目录格式[2]:");
}

// The session and handle stay the same throughout; only the actionTokens flag changes, so the
// refusal and the later success can come from nothing else.
TEST_F(SubmitOnFake, ActionTokensAreWhatLets8_0TakeTheArticle) {
    FakeSite site(fakeOptions(test::backendProfile("V80")));
    site.config = fullOptions(site.config);
    AdminSite handle = loggedIn(site);
    ASSERT_TRUE(adminLogin.actionTokens);
    adminLogin.actionTokens = false;  // as if the exit link had shown none
    EXPECT_FALSE(submit(handle, fullArticle()));
    EXPECT_NE(site.backend.requests().back().answer.find(GbkToUtf8("非法来源")), std::string::npos);
    adminLogin.actionTokens = true;
    EXPECT_TRUE(submit(handle, fullArticle()));
    EXPECT_EQ(site.backend.liveArticles().size(), 1u);
}

TEST_F(SubmitOnFake, NoSuccessMarkerIsAFailure) {
    FakeSite site;
    site.config = fullOptions(site.config);
    // Keeps the edit page out of the way, so the failures below concern the posting itself.
    site.config.urlNoDate = true;
    AdminSite handle = loggedIn(site);
    site.backend.setFault("ecmsinfo.php", fake::Fault::noMarker());
    EXPECT_FALSE(submit(handle, fullArticle()));
    site.backend.clearFaults();
    site.backend.setFault("ecmsinfo.php", fake::Fault::drop());
    EXPECT_FALSE(submit(handle, fullArticle()));
    site.backend.clearFaults();
    // No fault is set now: the back end answers normally but no longer knows the session.
    site.backend.expireSessions();
    EXPECT_FALSE(submit(handle, fullArticle()));
    EXPECT_TRUE(site.backend.liveArticles().empty());
}

} // namespace
} // namespace vesk
