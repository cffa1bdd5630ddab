// The fake back end keeps the contract of an EmpireCMS 7.5 back end: logins and their
// tokens, sessions, the Referer rule, the pages the admin client parses, and the
// handlers that change the site.

#include "fake_backend/fake_backend.h"
#include "site_client.h"

#include <gtest/gtest.h>

#include <regex>

namespace vesk::fake {
namespace {

using test::formEncode;
using test::SiteClient;

// The accounts cover three kinds of login. The password of admin holds "&", "=", a blank and "+",
// which would break up a form body if sent unescaped. The writer account has a non-ASCII name,
// password and answer plus question 3, and off has no question, so its disabled flag is the one
// reason to refuse it.
Options siteOptions(TokenMode mode = TokenMode::Ehash, SiteEncoding encoding = SiteEncoding::Gbk) {
    Options o;
    o.tokenMode = mode;
    o.encoding = encoding;
    User admin;
    admin.name = "admin";
    admin.password = "pa&ss=1 +";
    User writer;
    writer.name = "文章";
    writer.password = "密码";
    writer.question = 3;
    writer.answer = "北京";
    User off;
    off.name = "off";
    off.password = "x";
    off.disabled = true;
    o.users = {admin, writer, off};
    o.columns = demoColumns();
    return o;
}

// The body of an add-article form, pairs with empty values left out, as the admin client sends it.
std::string formBody(const FormPairs& pairs, bool utf8, const std::string& token) {
    // Names go out as they are and only values are encoded, in the site's encoding. The token is
    // added unencoded at the end because it already starts with "&"; with TokenMode::None it is
    // empty and adds nothing.
    std::string out;
    for (const auto& [n, v] : pairs) {
        if (n.empty() || v.empty()) continue;
        out += (out.empty() ? "" : "&") + n + "=" + formEncode(v, utf8);
    }
    return out + token;
}

// The empty ftitle is there to be dropped by formBody, and newstext holds "=", "&" and tags so
// that a missing escape would show as a changed value or an extra pair.
FormPairs articlePairs(int classid, const std::string& title) {
    return {{"enews", "AddNews"}, {"classid", std::to_string(classid)}, {"bclassid", "0"}, {"title", title},
            {"titlefont[b]", "b"}, {"ftitle", ""}, {"newstext", "<p>正文 a=b&c</p>"}, {"addnews", "提 交"}};
}

class Site {
public:
    // The back end is started in the constructor, so it is listening before a test makes its
    // client. GoogleTest's ASSERT macros cannot be used in a constructor, hence EXPECT: if the
    // start fails, the test prints lastError() and runs on.
    explicit Site(Options o) : backend(std::move(o)) { EXPECT_GT(backend.start(), 0) << backend.lastError(); }
    FakeBackend backend;
};

// ---------------------------------------------------------------------------------

TEST(FakeBackendLogin, EachTokenModeAnswersAsItsBackEndDoes) {
    struct Case {
        const char* name;
        TokenMode mode;
        SiteEncoding encoding;
        // Text that the exit form carries after the token. The client has to take it along as part
        // of the token.
        std::string exitTail;
    };
    const Case cases[] = {
        {"ehash, GBK", TokenMode::Ehash, SiteEncoding::Gbk, ""},
        {"ehash, UTF-8", TokenMode::Ehash, SiteEncoding::Utf8, ""},
        {"exit form", TokenMode::Exit, SiteEncoding::Gbk, ""},
        {"exit form with more after the token", TokenMode::Exit, SiteEncoding::Utf8, "&ck=Zq9"},
        {"no token", TokenMode::None, SiteEncoding::Utf8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options o = siteOptions(c.mode, c.encoding);
        o.exitTail = c.exitTail;
        // A new site for each case, so that the counts of one article and one login further down
        // start from zero.
        Site site(o);
        FakeBackend& b = site.backend;
        SiteClient browser(b);
        // This account puts the most into the login form: non-ASCII name, password and answer, and
        // a question number.
        ASSERT_TRUE(browser.login("文章", "密码", 3, "北京"));

        // 7.5 answers the login with the refresh element alone; "登录成功" comes one page later.
        const std::string& answer = browser.lastLogin;
        EXPECT_FALSE(ContainsText(answer, "登录成功"));
        if (c.mode == TokenMode::None) {
            EXPECT_EQ(answer, "<meta http-equiv=\"refresh\" content=\"0;url=CreateCache.php?enews=doclass,doinfo,"
                              "douserinfo&ecmstourl=admin.php&mess=LoginSuccess\">");
            EXPECT_EQ(browser.token, "");
        } else {
            // The token name and value stand in the answer twice: first inside ecmstourl, where
            // "?" and "=" are escaped as %3F and %3D, then in plain form at the end. The back
            // references \1 and \2 demand that both copies agree.
            const std::regex shape(
                "<meta http-equiv=\"refresh\" content=\"0;url=CreateCache\\.php\\?enews=doclass,doinfo,douserinfo"
                "&ecmstourl=admin\\.php%3F(ehash_[A-Za-z]{5})%3D([A-Za-z0-9]{20})&mess=LoginSuccess&\\1=\\2\">");
            std::smatch m;
            // This must be an ASSERT, since the groups of m are read next. They point into the
            // string that answer refers to, browser.lastLogin, so no new login may happen while
            // they are in use.
            ASSERT_TRUE(std::regex_match(answer, m, shape)) << answer;
            EXPECT_EQ(m[1].str(), b.ehashName());
            const std::string ehash = "&" + m[1].str() + "=" + m[2].str();
            // In ehash mode the full token is the ehash pair followed by an rhash pair, which the
            // login answer does not show. The ehash text can go into the pattern unescaped because
            // it holds just letters, digits, "&", "_" and "=".
            if (c.mode == TokenMode::Ehash) {
                EXPECT_TRUE(std::regex_match(browser.token, std::regex(ehash + "&rhash_[A-Za-z]{5}=[A-Za-z0-9]{12}")))
                    << browser.token;
            } else {
                // With the exit form there is no rhash pair; the token is the ehash pair plus
                // whatever tail the form has.
                EXPECT_EQ(browser.token, ehash + c.exitTail);
            }
        }
        // Compares what the client picked out of the pages with the token the back end holds for
        // this account.
        EXPECT_EQ(browser.token, b.tokenFor("文章"));

        // Several session cookies, all named with the installation's prefix.
        EXPECT_GE(browser.cookies().size(), 3u);
        // A result of 0 from rfind with start position 0 means that the name begins with the
        // prefix.
        for (const auto& [name, value] : browser.cookies()) EXPECT_EQ(name.rfind(b.cookiePrefix(), 0), 0u) << name;

        // The captured token opens every page and handler.
        const std::string create = TextBetween(answer, "0;url=", "\"");
        EXPECT_TRUE(ContainsText(browser.text(browser.get(create)), "<b>登录成功</b>"));
        EXPECT_TRUE(ContainsText(browser.text(browser.get("ListEnews.php?" + browser.token)), "<b>管理信息</b></a></td>"));
        if (!c.exitTail.empty()) {
            // Cuts the tail off again: "&ck=Zq9" has 7 characters, so the last 7 of the token go.
            // The post with this shorter token comes before the good one, and the count of one
            // article below then also shows that the refused post stored nothing.
            const std::string shortToken = browser.token.substr(0, browser.token.size() - c.exitTail.size());
            auto refused = browser.post("ecmsinfo.php", formBody(articlePairs(2, "标题"), browser.utf8(), shortToken));
            EXPECT_TRUE(ContainsText(browser.text(refused), "<b>非法来源</b>"));
        }
        auto posted = browser.post("ecmsinfo.php", formBody(articlePairs(2, "标题"), browser.utf8(), browser.token));
        EXPECT_TRUE(ContainsText(browser.text(posted), "<b><br>增加信息成功<br><br><a href=\"ListAllInfo.php?"));
        ASSERT_EQ(b.articles().size(), 1u);
        EXPECT_EQ(b.articles()[0].user, "文章");
        ASSERT_EQ(b.logins().size(), 1u);
        EXPECT_TRUE(b.logins()[0].success);
    }
}

TEST(FakeBackendLogin, OlderMessageAnswerStillCarriesTheToken) {
    Options o = siteOptions();
    // With this setting the success message is in the login answer itself, where the default
    // setting sends the refresh element alone. The client must end up with the same token either
    // way.
    o.loginAnswer = LoginAnswer::Message;
    Site site(o);
    SiteClient browser(site.backend);
    ASSERT_TRUE(browser.login("admin", "pa&ss=1 +"));
    EXPECT_TRUE(ContainsText(browser.lastLogin, "<b>登录成功</b>"));
    EXPECT_FALSE(browser.token.empty());
    EXPECT_EQ(browser.token, site.backend.tokenFor("admin"));
}

TEST(FakeBackendLogin, WrongCredentialsAreRefusedWithoutASession) {
    struct Case {
        const char* name;
        std::string user, password;
        int question;
        std::string answer, auth;
        bool ok;
    };
    // The first row is a good login, and the following ones spoil one part of it, down to a single
    // character in the password. The last two use a right password, so the refusal can only come
    // from the question that admin does not have or from the disabled flag.
    const Case cases[] = {
        {"all right", "文章", "密码", 3, "北京", "code", true},
        {"wrong password", "文章", "密马", 3, "北京", "code", false},
        {"unknown user", "文章2", "密码", 3, "北京", "code", false},
        {"other question", "文章", "密码", 2, "北京", "code", false},
        {"no question given", "文章", "密码", 0, "", "code", false},
        {"wrong answer", "文章", "密码", 3, "上海", "code", false},
        {"wrong auth code", "文章", "密码", 3, "北京", "cod", false},
        {"question where the account has none", "admin", "pa&ss=1 +", 1, "x", "code", false},
        {"disabled account", "off", "x", 0, "", "code", false},
    };
    Options o = siteOptions();
    // The site now asks for an additional code. The row with "cod" shows that the beginning of the
    // right code is not enough.
    o.loginAuth = "code";
    Site site(o);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new client for each row. With a shared one, the cookies from the successful first row
        // would still be there and the check for no cookies would fail.
        SiteClient browser(site.backend);
        EXPECT_EQ(browser.login(c.user, c.password, c.question, c.answer, c.auth), c.ok);
        if (c.ok) continue;
        // The text is the same for each kind of refusal, so a client cannot tell from it which
        // part was wrong.
        EXPECT_TRUE(ContainsText(browser.lastLogin,
                                 "<b>您的用户名、密码或安全答案有误，也可能您的帐号已被禁用，请重输</b>"));
        EXPECT_FALSE(ContainsText(browser.lastLogin, "ecmstourl"));
        EXPECT_TRUE(browser.cookies().empty());
        // Refused logins are recorded as well; the last entry belongs to the attempt just made.
        EXPECT_FALSE(site.backend.logins().back().success);
    }
}

TEST(FakeBackendSession, PagesNeedTheSessionCookiesAndTheToken) {
    Site site(siteOptions());
    FakeBackend& b = site.backend;
    const int article = b.addArticle(2, "旧文章");
    SiteClient first(b);
    ASSERT_TRUE(first.login("admin", "pa&ss=1 +"));
    // The token has the form "&ehash_...=...&rhash_...=...". Cutting it at "&rhash" leaves the
    // first pair with its leading "&".
    const std::string ehashOnly = first.token.substr(0, first.token.find("&rhash"));

    const std::string deleteIt = "ecmsinfo.php?enews=DelNews&classid=2&bclassid=0&id=" + std::to_string(article);
    // Each entry has a "?" already, so the token with its leading "&" can be put straight behind
    // it.
    const std::string pages[] = {"admin.php?", "ListEnews.php?", "ListClass.php?", "AddClass.php?enews=EditClass&classid=2",
                                 "CreateCache.php?enews=doclass", deleteIt, "ecmschtml.php?enews=ReIndex"};
    // This client never logs in. It sends a valid token without cookies, while first sends cookies
    // without a token. The two get different messages, which shows that the session is checked
    // apart from the token.
    SiteClient stranger(b);
    for (const std::string& p : pages) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(ContainsText(stranger.text(stranger.get(p + first.token)), "<b>您还未登录</b>"));
        EXPECT_TRUE(ContainsText(first.text(first.get(p)), "<b>非法来源</b>"));
    }
    // The ehash alone opens what only shows, not what changes.
    EXPECT_TRUE(ContainsText(first.text(first.get("ListClass.php?" + ehashOnly)), "class=\"tableborder\""));
    EXPECT_TRUE(ContainsText(first.text(first.get(deleteIt + ehashOnly)), "<b>非法来源</b>"));
    // The article is still there after the deletions tried without cookies, without a token and
    // with the ehash alone, so a refusal happens before anything is changed.
    EXPECT_EQ(b.liveArticles().size(), 1u);

    // A new login of the same account ends the earlier session.
    SiteClient second(b);
    ASSERT_TRUE(second.login("admin", "pa&ss=1 +"));
    EXPECT_NE(second.token, first.token);
    EXPECT_TRUE(ContainsText(first.text(first.get("ListClass.php?" + first.token)), "<b>您还未登录</b>"));
    // Even the new token does not help the first client, because its cookies belong to the ended
    // session.
    EXPECT_TRUE(ContainsText(first.text(first.get("ListClass.php?" + second.token)), "<b>您还未登录</b>"));
    // The same deletion address that was refused above works with the cookies and full token of
    // the current session.
    EXPECT_TRUE(ContainsText(second.text(second.get(deleteIt + second.token)), "<b>删除信息成功</b>"));

    // From here on, the cookies and the token that worked a moment ago are no longer accepted.
    b.expireSessions();
    EXPECT_TRUE(ContainsText(second.text(second.get("ListClass.php?" + second.token)), "<b>您还未登录</b>"));
}

// 8.0 as measured: the login's chain with its cookies, no CreateCache.php, and an
// action refused without its own token.
TEST(FakeBackendRelease, Release80GuardsEveryStep) {
    Options o = siteOptions(TokenMode::Ehash, SiteEncoding::Utf8);
    o.version = Version::V80;
    o.adminDir = "eadmin/admin";
    Site site(o);
    SiteClient browser(site.backend);
    // The form is posted directly and the chain is walked by hand, so that each step can be tested
    // before the next one is taken.
    const std::string answer = browser.text(browser.post("ecmsadmin.php", test::loginBody("admin", "pa&ss=1 +", true)));
    ASSERT_TRUE(ContainsText(answer, "<meta http-equiv=\"refresh\" content=\"0;url=CreacjCache.php?enews=doclass,doinfo,"
                                     "douserinfo&ecmstourl=ear.php%3Fecmsar%3D"));
    EXPECT_TRUE(browser.cookies().count(site.backend.cookiePrefix() + "ecmsaddrnd"));
    // Unlike browser.token, this pair has no leading "&", so it can follow a "?" directly.
    const std::string ehash = site.backend.ehashName() + "=" + TextBetween(answer, "&" + site.backend.ehashName() + "=", "\"");
    // This is the full token with its leading "&", ready to be added to an address that already
    // has parameters.
    const std::string token = site.backend.tokenFor("admin");
    // Before ear.php nothing is open; CreateCache.php is no page of 8.0.
    EXPECT_TRUE(ContainsText(browser.text(browser.get("admin.php?" + ehash)), "<b>您还未登录</b>"));
    EXPECT_EQ(browser.get("CreateCache.php?enews=doclass")->status, 404);
    // The page behind the refresh address reports success and goes on by script, so the next
    // address is read from self.location.href and not from a refresh element.
    const std::string cache = browser.text(browser.get(TextBetween(answer, "0;url=", "\"")));
    EXPECT_TRUE(ContainsText(cache, "登录成功"));
    const std::string ear = TextBetween(cache, "self.location.href='", "'");
    ASSERT_EQ(ear.rfind("ear.php?ecmsar=", 0), 0u) << cache;
    // A made-up ecmsar value is tried before the real one. It is refused, and the next line shows
    // that the failed try does not spoil the real address.
    EXPECT_TRUE(ContainsText(browser.text(browser.get("ear.php?ecmsar=00000000000000&" + ehash)), "<b>您还未登录</b>"));
    EXPECT_EQ(browser.text(browser.get(ear)), "<meta http-equiv=\"refresh\" content=\"0;url=admin.php?" + ehash + "\">");
    // The same admin.php request was refused before ear.php had been visited. What has changed is
    // the session, not the address.
    const std::string admin = browser.text(browser.get("admin.php?" + ehash));
    // The link for leaving ends with two parts: the session's token and the separate token for the
    // exit action.
    EXPECT_TRUE(ContainsText(admin, "enews=exit" + token + site.backend.actionTokenFor("admin", "exit") + "'"));

    // An action needs its own token, which the page that starts it shows.
    const std::string refresh = "ecmsinfo.php?enews=AddInfoToReHtml&dore=4&classid=2" + token;
    EXPECT_TRUE(ContainsText(browser.text(browser.get(refresh)), "<b>非法来源</b>"));
    const std::string own = site.backend.actionTokenFor("admin", "AddInfoToReHtml");
    EXPECT_TRUE(std::regex_match(own, std::regex("&edIn15[A-Za-z0-9]{6}=[A-Za-z0-9]{12}"))) << own;
    // The leading "&" is dropped, so the pair is found whatever character stands before it in the
    // page.
    EXPECT_TRUE(ContainsText(browser.text(browser.get("AddNews.php?enews=AddNews&classid=2" + token)), own.substr(1)));
    // The address is the one refused above with the action's own pair added, so that pair is what
    // makes the difference.
    EXPECT_TRUE(ContainsText(browser.text(browser.get(refresh + own)), "<b>刷新页面成功</b>"));
}

TEST(FakeBackendRelease, Release70WritesItsOwnLineEndsAndChecksNoReferer) {
    Options o = siteOptions(TokenMode::None);
    o.version = Version::V70;
    Site site(o);
    SiteClient browser(site.backend);
    ASSERT_TRUE(browser.login("admin", "pa&ss=1 +"));
    // Under the default options a foreign Referer gets an empty page, as
    // RefererMustNameTheSiteItself shows. Here the page must arrive in full.
    httplib::Headers foreign{{"Referer", "http://www.example.com/"}};
    const std::string page = browser.text(browser.get("admin.php?", foreign));
    EXPECT_TRUE(ContainsText(page, "JumpToMain('ecmsadmin.php?enews=exit')"));
    EXPECT_TRUE(ContainsText(page, "</title>\r\r\n"));
    // Searches for an ordinary line end, one without a second "\r" before it. A single one in the
    // page fails the test, so the doubled form must be used throughout.
    EXPECT_FALSE(std::regex_search(page, std::regex("[^\r]\r\n")));
}

TEST(FakeBackendSession, RefererMustNameTheSiteItself) {
    Options o = siteOptions();
    // Both listeners are needed, since the loop below runs the same checks over http and over
    // https.
    o.https = true;
    o.secondListener = true;
    Site site(o);
    for (const bool https : {false, true}) {
        SiteClient browser(site.backend, https);
        ASSERT_TRUE(browser.login("admin", "pa&ss=1 +"));
        // Both addresses have the same host and differ in the scheme alone, so the case with the
        // other scheme shows that the scheme is compared too.
        const std::string own = std::string(https ? "https://" : "http://") + browser.host() + "/";
        const std::string other = std::string(https ? "http://" : "https://") + browser.host() + "/";
        struct Case {
            std::string referer;
            bool passes;
        };
        // The Referer may be absent, but if present it must begin with the site's scheme, host and
        // closing "/". So the address without its last character fails, as does another port on
        // the same machine, and a foreign address that has the host in its path.
        const Case cases[] = {
            {"", true},
            {own + "e/admin/ListClass.php?" + browser.token.substr(1), true},
            {own, true},
            {other + "e/admin/ListClass.php", false},
            {own.substr(0, own.size() - 1), false},
            {"http://127.0.0.1:1/e/admin/", false},
            {"http://www.example.com/" + browser.host() + "/", false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE((https ? "https: " : "http: ") + c.referer);
            httplib::Headers h;
            // For the empty case no header is sent at all, which is not the same as sending an
            // empty one.
            if (!c.referer.empty()) h.emplace("Referer", c.referer);
            auto r = browser.get("ListClass.php?" + browser.token, h);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 200);
            // A refusal by Referer has status 200 and an empty body, without the message that a
            // missing token gets. The status alone therefore tells a client nothing.
            if (c.passes) EXPECT_TRUE(ContainsText(r->body, "tableborder"));
            else EXPECT_EQ(r->body, "");
        }
    }
}

// ---------------------------------------------------------------------------------

// A site in either encoding with a browser logged in to it.
class LoggedIn : public ::testing::TestWithParam<SiteEncoding> {
protected:
    // GoogleTest skips the test body if SetUp fails fatally, so the tests can rely on a logged-in
    // browser.
    void SetUp() override { ASSERT_TRUE(browser.login("admin", "pa&ss=1 +")); }

    const bool utf8 = GetParam() == SiteEncoding::Utf8;
    // The order of these members matters: site is built first, b refers to its back end and
    // browser is made from b. They are destroyed in reverse, so the client goes before the server.
    Site site{siteOptions(TokenMode::Ehash, GetParam())};
    FakeBackend& b = site.backend;
    SiteClient browser{b};
};

// The function gives the readable test name suffixes Utf8 and Gbk. GoogleTest needs them to be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Encodings, LoggedIn, ::testing::Values(SiteEncoding::Gbk, SiteEncoding::Utf8),
                         [](const auto& info) { return info.param == SiteEncoding::Utf8 ? "Utf8" : "Gbk"; });

TEST_P(LoggedIn, ArticleFormPairsAreKeptInOrderDecodedFromTheSiteEncoding) {

    // The title holds a blank, "&", "=", "+" and "%", each with a meaning of its own in a form
    // body, besides the text that depends on the encoding.
    FormPairs pairs = articlePairs(5, "标题 a&b=c+d 100%");
    // The plus pair is added by hand, outside formEncode, so that the server surely receives a
    // bare "+". It comes after the token and must stay last in the stored pairs.
    const std::string body = formBody(pairs, utf8, browser.token) + "&plus=a+b";
    auto r = browser.post("ecmsinfo.php", body);
    EXPECT_TRUE(ContainsText(browser.text(r), "增加信息成功"));
    EXPECT_TRUE(ContainsText(r->body, utf8 ? "charset=utf-8" : "charset=gb2312"));

    ASSERT_EQ(b.articles().size(), 1u);
    const Article a = b.articles()[0];
    EXPECT_EQ(a.id, 1);
    EXPECT_EQ(a.classid, 5);
    EXPECT_EQ(a.title, "标题 a&b=c+d 100%");
    // The raw body is kept byte for byte in the site's encoding, while the pairs below are
    // compared as decoded text that is the same for both encodings.
    EXPECT_EQ(a.form.raw, body);
    FormPairs expected;
    for (const auto& p : pairs) {
        // Leaves out the same pairs as formBody, since an empty field is never sent and cannot be
        // in the stored form.
        if (!p.second.empty()) expected.push_back(p);
    }
    // Takes the first pair without its "&". For "&a=b&rhash=c" the second "&" is at 4, so 3
    // characters from position 1 give "a=b".
    const std::string ehash = browser.token.substr(1, browser.token.find('&', 1) - 1);
    const std::string rhash = browser.token.substr(browser.token.find("&rhash") + 1);
    expected.emplace_back(ehash.substr(0, ehash.find('=')), ehash.substr(ehash.find('=') + 1));
    expected.emplace_back(rhash.substr(0, rhash.find('=')), rhash.substr(rhash.find('=') + 1));
    expected.emplace_back("plus", "a b");  // "+" is a blank, as PHP reads it
    EXPECT_EQ(a.form.pairs, expected);
    EXPECT_EQ(a.form.value("newstext"), "<p>正文 a=b&c</p>");
    EXPECT_FALSE(a.form.has("ftitle"));

    // Rejected forms are kept as posted but make no article.
    const std::pair<int, std::string> refused[] = {{1, "栏目是目录"}, {99, "没有这个栏目"}, {2, "  "}};
    for (const auto& [classid, title] : refused) {
        auto no = browser.post("ecmsinfo.php", formBody(articlePairs(classid, title), utf8, browser.token));
        EXPECT_FALSE(ContainsText(browser.text(no), "成功")) << classid;
    }
    EXPECT_EQ(b.articles().size(), 1u);
    // One accepted and three refused posts make four, while the number of articles stays at one.
    EXPECT_EQ(b.articlePosts().size(), 4u);
    auto second = browser.post("ecmsinfo.php", formBody(articlePairs(2, "第二篇"), utf8, browser.token));
    EXPECT_TRUE(ContainsText(browser.text(second), "增加信息成功"));
    // The refused posts use up no number: the next accepted article gets 2, right after 1.
    EXPECT_EQ(b.articles().back().id, 2);
}

// ---------------------------------------------------------------------------------

TEST(FakeBackendPages, ColumnMenuIsOneLineOfNestedTables) {
    Options o = siteOptions();
    // The smallest set that shows each kind of entry: a directory, a terminal column inside it,
    // and a terminal column at the top level.
    o.columns = {{1, 0, "新闻中心", false, "news"}, {2, 1, "国内新闻", true, "news/guonei"}, {3, 0, "体育", true, "tiyu"}};
    Site site(o);
    SiteClient browser(site.backend);
    ASSERT_TRUE(browser.login("admin", "pa&ss=1 +"));
    const std::string page = browser.text(browser.get("ListEnews.php?" + browser.token));
    const std::string menu = TextBetween(page, "<b>管理信息</b></a></td>", "</html>");
    // The whole text is compared, so even one added line break between the rows fails. In
    // tourl(1,2) the parent comes first, then the column. The last argument of ShRM is 1 for a
    // terminal column and 0 for a directory, and the child sits in the hidden row item1 of its
    // parent.
    EXPECT_EQ(menu,
              "</tr>"
              "<tr><td id=\"pr1\" class=\"menu1\" onclick=\"chengstate('1')\"><a onmouseout=chft(this,0,1) "
              "onmouseover=chft(this,1,1) oncontextmenu=ShRM(this,0,1,'',0)>新闻中心</a></td></tr>"
              "<tr id=\"item1\" style=\"display:none\"><td class=\"list\"><table border=0 cellspacing=0 cellpadding=0>"
              "<tr><td id=\"pr2\" class=\"file1\" onclick=\"\"><a onclick=tourl(1,2) onmouseout=chft(this,0,2) "
              "onmouseover=chft(this,1,2) oncontextmenu=ShRM(this,1,2,'',1)>国内新闻</a></td></tr>"
              "</table></td></tr>"
              "<tr><td id=\"pr3\" class=\"file1\" onclick=\"\"><a onclick=tourl(0,3) onmouseout=chft(this,0,3) "
              "onmouseover=chft(this,1,3) oncontextmenu=ShRM(this,0,3,'',1)>体育</a></td></tr>"
              "</table>\r\n</body>\r\n");

    // The flat layout lists columns as they were added: a child may come before its parent.
    site.backend.addColumn({9, 10, "子栏目", true, "p/c"});
    site.backend.addColumn({10, 0, "父栏目", false, "p"});
    // The layout is switched while the site runs, and the page requested next already shows it.
    site.backend.setMenuLayout(MenuLayout::Flat);
    const std::string flat = browser.text(browser.get("ListEnews.php?" + browser.token));
    const int child = FindText(flat, "ShRM(this,10,9,'',1)>子栏目</a>");
    const int parent = FindText(flat, "ShRM(this,0,10,'',0)>父栏目</a>");
    // Compares positions in the page: the child was added first and so must stand before its
    // parent.
    EXPECT_GT(child, 0);
    EXPECT_GT(parent, child);
    EXPECT_FALSE(ContainsText(flat, "<table border=0 cellspacing=0 cellpadding=0><tr>"));
}

TEST(FakeBackendPages, ColumnListCarriesTheIdInTheThirdCell) {
    Site site(siteOptions());
    SiteClient browser(site.backend);
    ASSERT_TRUE(browser.login("admin", "pa&ss=1 +"));
    const std::string page = browser.text(browser.get("ListClass.php?" + browser.token));
    const std::string table = TextBetween(page, "class=\"tableborder\">", "</table>");
    ASSERT_FALSE(table.empty());
    std::vector<int> ids;
    int cursor = 1;
    // The cursor moves on with each call, so each pass gets the next row. The loop ends when no
    // further row is found and the result is empty.
    for (std::string row; !(row = TextBetween(table, "<tr", "</tr>", cursor)).empty();) {
        int cell = 1;
        // These two results are thrown away; the calls only move the cell position past the first
        // two cells.
        TextBetween(row, "<td", "</td>", cell);
        TextBetween(row, "<td", "</td>", cell);
        // The "<td" is put back so that the number can be taken from between ">" and "<" whatever
        // attributes the cell has: "<td align=center>5</td>" gives 5.
        const std::string third = "<td" + TextBetween(row, "<td", "</td>", cell) + "</td>";
        ids.push_back(TextToInt(TextBetween(third, ">", "<")));
    }
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3, 4, 7, 5, 6, 8}));  // header row first, then tree order
    EXPECT_TRUE(ContainsText(table, "<td align=center>5</td>"));
}

TEST(FakeBackendPages, EditPageWritesItsInputsInTheChosenStyle) {
    struct Case {
        // The style sets how attributes are quoted and spaced, and upper sets the case of tags and
        // attribute names; the values keep their case.
        AttrStyle style;
        bool upper;
        std::string newspath;  // column 6, format "Y/m"
        // The path of column 6 is "keji/diannao". The page shows the part up to and including the
        // slash in this field and the rest in another.
        std::string pripath;
    };
    const Case cases[] = {
        {AttrStyle::Double, false, "<input name=\"newspath\" type=\"text\" id=\"newspath\" value=\"Y/m\" size=\"38\">",
         "<input name=\"pripath\" type=\"text\" id=\"pripath\" value=\"keji/\" size=\"30\">"},
        {AttrStyle::Single, false, "<input name='newspath' type='text' id='newspath' value='Y/m' size='38'>",
         "<input name='pripath' type='text' id='pripath' value='keji/' size='30'>"},
        {AttrStyle::Bare, true, "<INPUT NAME=newspath TYPE=text ID=newspath VALUE=Y/m SIZE=38>",
         "<INPUT NAME=pripath TYPE=text ID=pripath VALUE=keji/ SIZE=30>"},
        {AttrStyle::Spaced, false,
         "<input name =  \"newspath\" type =  \"text\" id =  \"newspath\" value =  \"Y/m\" size =  \"38\">",
         "<input name =  \"pripath\" type =  \"text\" id =  \"pripath\" value =  \"keji/\" size =  \"30\">"},
        {AttrStyle::FullWidth, false,
         "<input name　=　'newspath' type　=　'text' id　=　'newspath' value　=　'Y/m' size　=　'38'>",
         "<input name　=　'pripath' type　=　'text' id　=　'pripath' value　=　'keji/' size　=　'30'>"},
    };
    for (const Case& c : cases) {
        // Both encodings are run because the wide blanks around "=" in the last style are
        // non-ASCII and have different bytes in GBK and UTF-8.
        for (const SiteEncoding enc : {SiteEncoding::Gbk, SiteEncoding::Utf8}) {
            SCOPED_TRACE(c.newspath);
            Options o = siteOptions(TokenMode::Ehash, enc);
            o.attrStyle = c.style;
            o.upperCaseMarkup = c.upper;
            Site site(o);
            SiteClient browser(site.backend);
            ASSERT_TRUE(browser.login("admin", "pa&ss=1 +"));
            const std::string page = browser.text(browser.get("AddClass.php?enews=EditClass&classid=6" + browser.token));
            EXPECT_TRUE(ContainsText(page, c.newspath));
            EXPECT_TRUE(ContainsText(page, c.pripath));
            EXPECT_TRUE(ContainsText(page, "diannao"));
            // This field is expected with a bare name and a quoted value in each of the styles, so
            // a client cannot assume one style for the whole page.
            EXPECT_TRUE(ContainsText(page, "name=oldclasspath value=\"keji/diannao\""));
        }
    }
}

// ---------------------------------------------------------------------------------

TEST(FakeBackendChanges, DeletionsAnswerWithTheirMarkers) {
    Site site(siteOptions());
    FakeBackend& b = site.backend;
    const int inSports = b.addArticle(4, "体育新闻");
    const int inNews = b.addArticle(2, "国内");
    SiteClient browser(b);
    ASSERT_TRUE(browser.login("admin", "pa&ss=1 +"));
    // The request always names column 4, so the three calls differ in the article id alone.
    auto del = [&](int id) {
        return browser.text(browser.get("ecmsinfo.php?enews=DelNews&classid=4&bclassid=0&id=" + std::to_string(id) +
                                        browser.token));
    };
    EXPECT_TRUE(ContainsText(del(inSports), "<b>删除信息成功</b>"));
    EXPECT_FALSE(ContainsText(del(inSports), "删除信息成功"));  // already gone
    EXPECT_FALSE(ContainsText(del(77), "删除信息成功"));
    // Failed deletions are recorded too, each with its result, in the order of the requests.
    ASSERT_EQ(b.deletions().size(), 3u);
    EXPECT_TRUE(b.deletions()[0].success);
    EXPECT_FALSE(b.deletions()[1].success);

    // Deleting a column answers the refresh element to the cache rebuild; its subtree goes too.
    const std::string answer = browser.text(browser.get("ecmsclass.php?enews=DelClass&classid=1" + browser.token));
    ASSERT_TRUE(ContainsText(answer, "0;url=CreateCache.php?"));
    const std::string next = TextBetween(answer, "0;url=", "\"");
    // Unlike the refresh address after a login, this one is requested with the token added by the
    // client.
    EXPECT_TRUE(ContainsText(browser.text(browser.get(next + browser.token)), "删除栏目成功"));
    ASSERT_EQ(b.cacheRebuilds().size(), 1u);
    EXPECT_EQ(b.cacheRebuilds()[0].query.value("mess"), "DelClassSuccess");
    std::vector<int> left;
    for (const Column& c : b.columns()) left.push_back(c.id);
    // Columns 1, 2 and 3 are gone and the others keep their order.
    EXPECT_EQ(left, (std::vector<int>{4, 7, 5, 6, 8}));
    EXPECT_TRUE(b.liveArticles().empty());
    // A deleted article stays in articles() with its flag set and is missing from liveArticles()
    // only. The second one was in column 2 and went with the tree of column 1.
    ASSERT_EQ(b.articles().size(), 2u);
    EXPECT_EQ(b.articles()[1].id, inNews);
    EXPECT_TRUE(b.articles()[1].deleted);
    EXPECT_FALSE(ContainsText(browser.text(browser.get("ecmsclass.php?enews=DelClass&classid=1" + browser.token)),
                              "0;url=CreateCache.php?"));
}

TEST_P(LoggedIn, ColumnCreationKeepsThePostAndRefusesBadOnes) {
    auto create = [&](const std::string& name, const std::string& parent, const std::string& pripath,
                      const std::string& classpath) {
        // The name and pripath are encoded for the site, but classpath goes in as it is, so
        // callers must pass plain ASCII there. The token brings its own "&", which leaves from
        // empty.
        const std::string body =
            "enews=AddClass&classname=" + formEncode(name, utf8) +
            "&oldbclassid=&classid=0&oldclassname=&oldislast=&filepass=1389547715&bname=&bclassid=" + parent +
            "&ecmsclasstype=0&wburl=&oldwburl=&islast=1&oldclasspath=&oldcpath=&pripath=" + formEncode(pripath, utf8) +
            "&classpath=" + classpath +
            "&modid=1&oldmodid=&yhid=%E4%B8%8D%E4%BD%BF%E7%94%A8&classurl=&listorder=id+DESC&newspath=Y-m-d"
            "&Submit=%E6%8F%90%E4%BA%A4&from=" +
            browser.token;
        return browser.text(browser.post("ecmsclass.php", body));
    };
    const std::string ok = create("新闻", "7", "keji/", "xinwen");
    ASSERT_TRUE(ContainsText(ok, "0;url=CreateCache.php?")) << ok;
    EXPECT_FALSE(ContainsText(create("新闻", "7", "keji/", "xinwen"), "0;url=CreateCache.php?"));  // same directory
    EXPECT_FALSE(ContainsText(create("", "7", "keji/", ""), "0;url=CreateCache.php?"));
    EXPECT_FALSE(ContainsText(create("子", "2", "news/guonei/", "zi"), "0;url=CreateCache.php?"));  // under a terminal column
    // Parent 0 with an empty pripath makes a column at the top level.
    EXPECT_TRUE(ContainsText(create("顶级", "0", "", "dingji"), "0;url=CreateCache.php?"));

    const std::vector<ColumnPost> posts = b.columnPosts();
    // All five posts are kept, the three refused ones included, so a test can see what the client
    // sent even when no column came of it.
    ASSERT_EQ(posts.size(), 5u);
    EXPECT_TRUE(posts[0].accepted);
    EXPECT_FALSE(posts[1].accepted || posts[2].accepted || posts[3].accepted);
    EXPECT_EQ(posts[0].form.value("classname"), "新闻");
    EXPECT_EQ(posts[0].form.value("listorder"), "id DESC");
    // The first name is the first pair of the body, so the order of the fields is kept.
    EXPECT_EQ(posts[0].form.names()[0], "enews");

    const Column* made = nullptr;
    // The list is held in a variable because made points into it and is used after the loop.
    const std::vector<Column> cols = b.columns();
    for (const Column& c : cols) {
        if (c.id == posts[0].id) made = &c;
    }
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parent, 7);
    // The stored path is pripath and classpath joined: "keji/" and "xinwen". The edit page below
    // has to split it again at the same place.
    EXPECT_EQ(made->path, "keji/xinwen");
    EXPECT_TRUE(made->terminal);
    const std::string edit =
        browser.text(browser.get("AddClass.php?enews=EditClass&classid=" + std::to_string(made->id) + browser.token));
    EXPECT_TRUE(ContainsText(edit, "<input name=\"pripath\" type=\"text\" id=\"pripath\" value=\"keji/\" size=\"30\">"));
    EXPECT_TRUE(ContainsText(edit, "<input name=\"classpath\" type=\"text\" id=\"classpath\" value=\"xinwen\" size=\"16\">"));
    EXPECT_TRUE(ContainsText(browser.text(browser.get("ListEnews.php?" + browser.token)),
                             "ShRM(this,7," + std::to_string(made->id) + ",'',1)>新闻</a>"));
}

TEST(FakeBackendChanges, RegenerationRequestsAreRecordedInOrder) {
    Site site(siteOptions());
    FakeBackend& b = site.backend;
    SiteClient browser(b);
    ASSERT_TRUE(browser.login("admin", "pa&ss=1 +"));
    // Column 9 is not among the demo columns, yet its request is expected to succeed and be
    // recorded like the others.
    const std::string calls[] = {
        "ecmsinfo.php?enews=AddInfoToReHtml&dore=4&classid=5",
        "ecmsinfo.php?enews=AddInfoToReHtml&dore=4&classid=9",
        "ecmsinfo.php?enews=AddInfoToReHtml&dore=2&classid=5",
        "ecmschtml.php?enews=ReListHtml_all&start=3&do=class&from=ListClass.php",
        "ecmschtml.php?enews=ReIndex",
    };
    for (const std::string& c : calls) EXPECT_TRUE(ContainsText(browser.text(browser.get(c + browser.token)), "<b>刷新页面成功</b>"));
    browser.get("ecmschtml.php?enews=ReIndex");  // no token: refused, not recorded
    const std::vector<Refresh> r = b.refreshes();
    ASSERT_EQ(r.size(), 5u);
    for (std::size_t i = 0; i < r.size(); ++i) {
        // Script, "?" and raw query together must give back the address that was asked for, token
        // included. Comparing by index also checks the order.
        EXPECT_EQ(r[i].script + "?" + r[i].query.raw, calls[i] + browser.token);
    }
    EXPECT_EQ(r[2].query.value("dore"), "2");
    EXPECT_EQ(r[3].enews, "ReListHtml_all");
    EXPECT_EQ(r[3].query.value("start"), "3");
}

TEST(FakeBackendSite, SubDirectoryInstallWithItsOwnAdminDirectory) {
    Options o = siteOptions();
    o.sitePath = "/cms/";
    o.adminDir = "manage/admin";
    Site site(o);
    FakeBackend& b = site.backend;
    // The domain includes the sub-directory but drops the closing slash of sitePath, so
    // adminBase() can add "/manage/admin" without doubling it.
    EXPECT_EQ(b.domain(), "127.0.0.1:" + std::to_string(b.port()) + "/cms");
    EXPECT_EQ(b.adminBase(), "http://" + b.domain() + "/manage/admin");
    SiteClient browser(b);
    ASSERT_TRUE(browser.login("admin", "pa&ss=1 +"));
    // The login ends on admin.php, and the recorded path shows both the sub-directory and the
    // chosen admin directory.
    EXPECT_EQ(b.requests().back().path, "/cms/manage/admin/admin.php");
    // The usual admin path must not answer on this site. The request goes through the bare HTTP
    // client because browser.post takes script names, not full paths.
    auto elsewhere = browser.http().Post("/e/admin/ecmsadmin.php", test::loginBody("admin", "pa&ss=1 +", false),
                                         "application/x-www-form-urlencoded");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->status, 404);
    // The front page lies under "manage", the first part of adminDir, in place of the usual "e".
    auto front = browser.http().Get("/cms/manage/action/ListInfo/?classid=2");
    ASSERT_TRUE(front);
    EXPECT_TRUE(ContainsText(front->body, "国内新闻"));
}

TEST(FakeBackendTool, RequestLinesMaskSecrets) {
    // The request is filled in by hand, since describeRequest needs no running site.
    RecordedRequest r;
    r.method = "POST";
    r.target = "/e/admin/ecmsadmin.php";
    r.body = "username=%E6%96%87%E7%AB%A0&password=s%26cret&loginauth=code&eanswer=&enews=login";
    const std::string line = describeRequest(r, SiteEncoding::Utf8);
    // The password and the login code are replaced by stars whatever their length, the user name
    // is decoded to UTF-8, and a field without a value is shown empty.
    EXPECT_EQ(line, "POST /e/admin/ecmsadmin.php\n    username = \xE6\x96\x87\xE7\xAB\xA0\n    password = ***\n"
                    "    loginauth = ***\n    eanswer = \n    enews = login");
    // The bytes CE C4 are one character in GBK and must come out as its UTF-8 form E6 96 87. The
    // second field is long enough to be cut, and the line then gives its full length, 300 bytes.
    r.body = "title=%CE%C4&newstext=" + std::string(300, 'x');
    const std::string gbk = describeRequest(r, SiteEncoding::Gbk);
    EXPECT_TRUE(ContainsText(gbk, "title = \xE6\x96\x87"));
    EXPECT_TRUE(ContainsText(gbk, "...(300 bytes)"));
}

} // namespace
} // namespace vesk::fake
