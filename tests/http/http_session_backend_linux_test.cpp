// The session against the fake EmpireCMS back end: a login that holds, two accounts of
// one site side by side, and the back end's faults, in both transports.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fake_backend/fake_backend.h"
#include "http/http_session.h"
#include "http/text_decoding.h"
#include "http/threaded_request.h"
#include "text/text_helpers.h"
#include "tools/site_client.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;
using fake::FakeBackend;
using fake::Fault;
using fake::test::formEncode;
using fake::test::loginBody;
using Clock = std::chrono::steady_clock;

constexpr AccessMode kMode1 = AccessMode::Mode1;
constexpr AccessMode kMode2 = AccessMode::Mode2;
// The text looked for in an answer to tell that the article was stored; a page without it counts
// as not stored, whatever its status was.
const char* const kAdded = "增加信息成功";

// Only the parameter is read, so the combined suite below can call this with a TestParamInfo it
// builds from its mode and index.
std::string modeName(const ::testing::TestParamInfo<AccessMode>& info) {
    return info.param == kMode2 ? "Mode2" : "Mode1";
}

fake::User account(const std::string& name, const std::string& password) {
    fake::User u;
    u.name = name;
    u.password = password;
    return u;
}

fake::Options twoAccounts() {
    fake::Options o;
    o.users = {account("admin", "secret"), account("editor", "pen")};
    o.columns = fake::demoColumns();
    return o;
}

// The token is appended as it stands, with no separator put in, so it has to bring its own leading
// "&"; page() cuts that first character off for a query string.
std::string articleBody(const std::string& title, const std::string& token, bool utf8 = false) {
    return "enews=AddNews&classid=2&bclassid=0&title=" + formEncode(title, utf8) + "&newstext=" +
           formEncode("<p>正文</p>", utf8) + token;
}

class Backend : public ::testing::TestWithParam<AccessMode> {
protected:
    // A fatal failure here keeps gtest from running the test body, so no test goes on against a
    // back end that did not start.
    void SetUp() override { ASSERT_GT(site.start(), 0) << site.lastError(); }

    // Returns the answer without judging it, so that a refused login can be tested the same way.
    // The login itself lives on in the session's cookies.
    std::string login(HttpSession& s, const std::string& user, const std::string& password) {
        return s.fetch(GetParam(), site.adminUrl("ecmsadmin.php"), loginBody(user, password, false), TextCharset::Gbk);
    }
    // A display page with the user's token, as every admin address ends.
    std::string page(HttpSession& s, const std::string& script, const std::string& user) {
        // With a token "&a=b" the query becomes "a=b". For an empty token min gives 0 and the
        // query stays empty, where substr(1) would throw std::out_of_range.
        const std::string token = site.tokenFor(user);
        return s.fetch(GetParam(), site.adminUrl(script) + "?" + token.substr(std::min<size_t>(1, token.size())), "",
                       TextCharset::Gbk);
    }
    // The token is looked up by user name while the cookies come from the session, so both have to
    // belong to the same account.
    std::string postArticle(HttpSession& s, const std::string& title, const std::string& user, float timeout = 120) {
        return s.fetch(GetParam(), site.adminUrl("ecmsinfo.php"), articleBody(title, site.tokenFor(user)),
                       TextCharset::Gbk, timeout);
    }

    // gtest builds a new fixture for each test, so each one starts with its own back end; the
    // article counts below rely on that.
    FakeBackend site{twoAccounts()};
};

INSTANTIATE_TEST_SUITE_P(Modes, Backend, ::testing::Values(kMode1, kMode2), modeName);

TEST_P(Backend, LoginHoldsForTheLaterPages) {
    HttpSession s;
    const std::string answer = login(s, "admin", "secret");
    EXPECT_THAT(answer, ::testing::HasSubstr("mess=LoginSuccess"));
    EXPECT_THAT(answer, ::testing::HasSubstr(site.ehashName() + "="));
    EXPECT_THAT(page(s, "admin.php", "admin"), ::testing::HasSubstr("JumpToMain("));
    EXPECT_THAT(page(s, "ListEnews.php", "admin"), ::testing::HasSubstr("<b>管理信息</b>"));
    EXPECT_THAT(postArticle(s, "标题", "admin"), ::testing::HasSubstr(kAdded));
    // Fatal, because the next lines index the first article.
    ASSERT_EQ(site.articles().size(), 1u);
    EXPECT_EQ(site.articles()[0].title, "标题");
    EXPECT_EQ(site.articles()[0].user, "admin");

    // The back end's Referer check passed because the Referer is the address itself.
    const fake::RecordedRequest last = site.requests().back();
    EXPECT_EQ(last.header("Referer"), site.adminUrl("ecmsinfo.php"));
    // The test sets no cookie by hand: this one came with an earlier answer and the session sent
    // it back.
    EXPECT_TRUE(last.hasCookie(site.cookiePrefix() + "loginuserid"));
}

TEST_P(Backend, WrongPasswordGivesTheBackEndsMessage) {
    HttpSession s;
    EXPECT_THAT(login(s, "admin", "wrong"), ::testing::HasSubstr("您的用户名、密码或安全答案有误"));
    // A refused login must leave nothing in the session that a later page would take for a login.
    EXPECT_THAT(page(s, "admin.php", "admin"), ::testing::HasSubstr("您还未登录"));
}

TEST_P(Backend, ResetEndsTheLogin) {
    HttpSession s;
    login(s, "admin", "secret");
    s.reset();
    // The address still carries whatever tokenFor gives for admin; the next check shows that the
    // login cookie itself is no longer sent.
    EXPECT_THAT(page(s, "admin.php", "admin"), ::testing::HasSubstr("您还未登录"));
    EXPECT_FALSE(site.requests().back().hasCookie(site.cookiePrefix() + "loginuserid"));
}

// Two accounts of one site in a parallel run: each posts under its own login only.
TEST_P(Backend, TwoAccountsOfOneSitePostSideBySide) {
    const std::vector<std::pair<std::string, std::string>> accounts = {{"admin", "secret"}, {"editor", "pen"}};
    // Sized before the threads start: each worker appends to its own inner list and the outer one
    // is never resized, so no lock is needed.
    std::vector<std::vector<std::string>> answers(accounts.size());
    std::vector<std::thread> workers;
    for (size_t i = 0; i < accounts.size(); ++i) {
        // The index is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the workers, which are joined below.
        workers.emplace_back([&, i] {
            HttpSession s;
            const auto& [user, password] = accounts[i];
            login(s, user, password);
            for (int n = 0; n < 4; ++n) answers[i].push_back(postArticle(s, user + std::to_string(n), user));
        });
    }
    for (std::thread& t : workers) t.join();
    for (const auto& list : answers)
        for (const std::string& a : list) EXPECT_THAT(a, ::testing::HasSubstr(kAdded));
    // Two accounts with four posts each.
    ASSERT_EQ(site.articles().size(), 8u);
    // Titles run from "admin0" to "editor3" and start with the poster's name, so a post stored
    // under the other login shows up as a mismatch, such as title "editor0" with user "admin".
    for (const fake::Article& a : site.articles()) EXPECT_TRUE(StartsWithNoCase(a.title, a.user)) << a.title;
}

// What a caller can tell from the returned text alone: the success marker, a page that lacks it,
// or nothing.
enum class Outcome { Marker, PageWithoutMarker, Empty };

struct FaultCase {
    // Becomes part of the test name, so it may hold only letters, digits and underscores and must
    // differ from the other cases.
    const char* name;
    Fault fault;
    // In seconds, for the faulted post only; the limit on the measured time is derived from it.
    float timeout;
    Outcome outcome;
};
// gtest prints a parameter through this function; without it a failure would show the struct as
// raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class BackendFaults : public ::testing::TestWithParam<std::tuple<AccessMode, FaultCase>> {};

TEST_P(BackendFaults, ComeBackAsTheCallerCanJudgeThem) {
    const auto& [mode, c] = GetParam();
    FakeBackend site(twoAccounts());
    ASSERT_GT(site.start(), 0) << site.lastError();
    HttpSession s;
    // The login goes to another script and comes before the fault is set, so only the post after
    // it is hit.
    s.fetch(mode, site.adminUrl("ecmsadmin.php"), loginBody("admin", "secret", false), TextCharset::Gbk);
    site.setFault("ecmsinfo.php", c.fault);

    const auto start = Clock::now();
    const std::string answer = s.fetch(mode, site.adminUrl("ecmsinfo.php"), articleBody("标题", site.tokenFor("admin")),
                                       TextCharset::Gbk, c.timeout);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    switch (c.outcome) {
    case Outcome::Marker: EXPECT_THAT(answer, ::testing::HasSubstr(kAdded)); break;
    case Outcome::PageWithoutMarker:
        EXPECT_FALSE(answer.empty());
        EXPECT_THAT(answer, ::testing::Not(::testing::HasSubstr(kAdded)));
        break;
    case Outcome::Empty: EXPECT_EQ(answer, ""); break;
    }
    // With a time-out of 1 the limit is 2.5 s, which is also the delay of the late answer: a fetch
    // that waited for that answer would fail here.
    EXPECT_LT(took, c.timeout + 1.5);
    site.clearFaults();
}

// Two modes times nine faults give 18 tests. The redirect cases expect the marker, so the session
// itself has to follow to the last page, and a status of 500 must not cost the caller the page
// that came with it.
INSTANTIATE_TEST_SUITE_P(
    Modes, BackendFaults,
    ::testing::Combine(
        ::testing::Values(kMode1, kMode2),
        ::testing::Values(
            FaultCase{"Status500KeepsItsPage", Fault::status500(), 120, Outcome::Marker},
            FaultCase{"RedirectRelative", Fault::redirect(Fault::RedirectTo::Relative), 120, Outcome::Marker},
            FaultCase{"RedirectRootPath", Fault::redirect(Fault::RedirectTo::RootPath), 120, Outcome::Marker},
            FaultCase{"RedirectAbsolute303", Fault::redirect(Fault::RedirectTo::Absolute, 303), 120, Outcome::Marker},
            FaultCase{"NoMarker", Fault::noMarker(), 120, Outcome::PageWithoutMarker},
            FaultCase{"NotFound", Fault::notFound(), 120, Outcome::PageWithoutMarker},
            FaultCase{"DroppedConnection", Fault::drop(), 120, Outcome::Empty},
            FaultCase{"NeverAnswers", Fault::hang(), 1, Outcome::Empty},
            FaultCase{"AnswersAfterTheTimeOut", Fault::delayFor(2500ms), 1, Outcome::Empty})),
    [](const auto& info) {
        // Gives names such as "Mode1_NotFound".
        return std::string(modeName({std::get<0>(info.param), info.index})) + "_" + std::get<1>(info.param).name;
    });

TEST_P(Backend, GzipAnswersAreInflated) {
    HttpSession s;
    login(s, "admin", "secret");
    // Both kinds of gzip answer are asked for on one login, and each has to come back as plain
    // text.
    for (const fake::Gzip gzip : {fake::Gzip::WithHeader, fake::Gzip::Bare}) {
        site.setGzip(gzip);
        EXPECT_THAT(page(s, "ListEnews.php", "admin"), ::testing::HasSubstr("<b>管理信息</b>"));
    }
}

// A UTF-8 site: with code 0 its pages are found to be UTF-8 (header or meta), and a
// post with code 2, as callers pass for UTF-8 sites, stores the title right.
TEST_P(Backend, Utf8SiteIsDecodedToGbk) {
    fake::Options o = twoAccounts();
    o.encoding = fake::SiteEncoding::Utf8;
    o.contentType = "text/html; charset=utf-8";
    FakeBackend utf8(o);
    ASSERT_GT(utf8.start(), 0) << utf8.lastError();
    HttpSession s;
    s.fetch(GetParam(), utf8.adminUrl("ecmsadmin.php"), loginBody("admin", "secret", true), TextCharset::Detect);
    const std::string token = utf8.tokenFor("admin");
    // Guards the substr(1) below, which would throw on an empty token.
    ASSERT_FALSE(token.empty());
    EXPECT_THAT(s.fetch(GetParam(), utf8.adminUrl("ListEnews.php") + "?" + token.substr(1), "", TextCharset::Detect),
                ::testing::HasSubstr("<b>管理信息</b>"));
    EXPECT_THAT(s.fetch(GetParam(), utf8.adminUrl("ecmsinfo.php"), articleBody("标题", token, true), TextCharset::Utf8),
                ::testing::HasSubstr(kAdded));
    ASSERT_EQ(utf8.articles().size(), 1u);
    EXPECT_EQ(utf8.articles()[0].title, "标题");
}

TEST_P(Backend, SelfSignedSiteIsRefused) {
    fake::Options o = twoAccounts();
    o.https = true;
    FakeBackend tls(o);
    ASSERT_GT(tls.start(), 0) << tls.lastError();
    HttpSession s;
    EXPECT_EQ(s.fetch(GetParam(), tls.adminUrl("ecmsadmin.php"), loginBody("admin", "secret", false), TextCharset::Gbk), "");
    // The empty text alone would not show whether the password had gone out; the back end having
    // recorded no request and no login does.
    EXPECT_EQ(tls.requestCount(), 0u);
    EXPECT_TRUE(tls.logins().empty());
}

} // namespace
} // namespace vesk
