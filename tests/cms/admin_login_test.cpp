/*
 * Checks the admin login in two halves. The first feeds literal pages to the functions that judge
 * an answer, find the next page of the chain and cut tokens out of links and forms. The second
 * runs login against a fake back end, over several releases and encodings, and compares the
 * outcome with what the back end recorded. LoginOnFake keeps the session, the AdminLogin and the
 * context across calls, so a token stored by login is there when readColumnListPage needs it. A
 * failed login leaves the answer in a dump, which the tests read back.
 */
#include "cms/admin_login.h"

#include <gtest/gtest.h>

#include <map>

#include "cms/action_tokens.h"
#include "cms/column_list.h"
#include "fake_site.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

using test::ContextInTemp;
using test::FakeSite;
using test::fakeOptions;

// --- the answers' token forms, as pure functions ---

TEST(LoginToken, FromTheLoginAnswerAndTheAdminPage) {
    const std::string answer =
        "<meta http-equiv=\"refresh\" content=\"0;url=CreateCache.php?enews=doclass,doinfo,douserinfo"
        "&ecmstourl=admin.php%3Fehash_x%3Dy&mess=LoginSuccess&ehash_x=y\">";
    EXPECT_TRUE(isLoginSuccess(answer));
    // The answer holds the token twice, percent-encoded inside ecmstourl and plain at the end; the
    // result is the plain form, without a leading &.
    EXPECT_EQ(tokenFromLoginAnswer(answer), "ehash_x=y");
    EXPECT_EQ(tokenFromAdminPage("<a href='enews.php?x=1&rhash=abc'>", "ehash_x=y"), "&ehash_x=y&rhash=abc");
    EXPECT_EQ(tokenFromAdminPage("JumpToMain('enews.php?enews=exit&ehash_AbCdE=123&rhash_FgHiJ=xyz');",
                                 "ehash_AbCdE=123"),
              "&ehash_AbCdE=123&rhash_FgHiJ=xyz");
    // Parameters that follow the ehash in the exit link, up to the quote, are carried along. With
    // an empty page, as in the next check, the login's own ehash is used alone, now with its
    // leading &.
    EXPECT_EQ(tokenFromAdminPage("JumpToMain('enews.php?enews=exit&ehash_x=y&more=1');", "ehash_x=y"),
              "&ehash_x=y&more=1");
    EXPECT_EQ(tokenFromAdminPage("", "ehash_x=y"), "&ehash_x=y");
    EXPECT_EQ(tokenFromLoginAnswer("登录成功"), "");
}

TEST(LoginToken, SuccessMarkersRegardCase) {
    EXPECT_TRUE(isLoginSuccess("<b>登录成功</b>"));
    // The script name differs from the CreateCache.php of the first test, so success must not
    // depend on it.
    EXPECT_TRUE(isLoginSuccess("<meta http-equiv=\"refresh\" content=\"0;url=CreacjCache.php?enews=doclass,doinfo,"
                               "douserinfo&ecmstourl=ear.php%3Fecmsar%3Dbd9d307407ca4b%26ehash_M%3DdP&mess=LoginSuccess"
                               "&ehash_M=dP\">"));
    EXPECT_FALSE(isLoginSuccess("<META HTTP-EQUIV=\"refresh\" content=\"0;url=CreateCache.php?enews=doclass,doinfo,"
                                "douserinfo&ecmstourl=admin.php\">"));
    EXPECT_FALSE(isLoginSuccess("<b>您的用户名、密码或安全答案有误，也可能您的帐号已被禁用，请重输</b>"));
    EXPECT_FALSE(isLoginSuccess(""));
}

// --- what 8.0 adds, on its own page shapes ---

TEST(LoginChain, NextHopIsAPageOfTheAdminFolder) {
    // next is the link just as the page spells it, escapes undecoded and cut at the closing quote.
    // An empty one tells the caller that there is no further page to ask for.
    const struct {
        const char* page;
        const char* next;
    } cases[] = {
        {"<meta http-equiv=\"refresh\" content=\"0;url=CreacjCache.php?enews=doclass&ecmstourl=ear.php%3Fx&mess=LoginSuccess\">",
         "CreacjCache.php?enews=doclass&ecmstourl=ear.php%3Fx&mess=LoginSuccess"},
        // The cache page goes on by script.
        {"<SCRIPT>function update(num){ if(num == secs) { self.location.href='ear.php?ecmsar=bd9d307407ca4b&ehash_M=dP';; } }"
         "</SCRIPT><b>登录成功</b>",
         "ear.php?ecmsar=bd9d307407ca4b&ehash_M=dP"},
        {"<meta http-equiv=\"refresh\" content=\"0;url=admin.php?ehash_M=dP\">", "admin.php?ehash_M=dP"},
        // Back to the login form, away from the folder, or nowhere: the chain ends.
        {"<b>您还未登录</b><script>self.location.href='index.php';</script>", ""},
        {"<meta http-equiv=\"refresh\" content=\"0;url=../../e/x.php\">", ""},
        {"<meta http-equiv=\"refresh\" content=\"0;url=http://elsewhere/admin.php\">", ""},
        {"<b>系统繁忙，请稍后再试</b>", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(nextLoginHop(c.page), c.next) << c.page;
}

// The prefix is an e, the third to fifth characters of the action and its length: AddNews gives e,
// dNe and 7. exit has just two characters left after the second, hence eit4.
TEST(ActionToken, NamedAfterItsAction) {
    for (const auto& [action, prefix] : std::vector<std::pair<std::string, std::string>>{
             {"AddNews", "edNe7"}, {"ReListHtml_all", "eLis14"}, {"DelClass", "elCl8"}, {"exit", "eit4"}})
        EXPECT_EQ(actionTokenPrefix(action), prefix) << action;
}

// A token name is the action's prefix and six more characters: edCl8 and 68h80v for AddClass.
// Seven or five characters, a letter in front of the prefix, or a missing value make it no token.
TEST(ActionToken, FoundInAFormOrALink) {
    // A form's token among the decoy ehash and rhash inputs around the real ones.
    const std::string form =
        "<input type=hidden name=ehash_MCZJq value=dP0XkUcIeLqPg5L6LDCO><input type=hidden name=ehash_d236 "
        "value=012d76fadd06dd9232fc>  <input type=hidden name=edCl868h80v value=\"IQe3M4ZBDIPj\">";
    EXPECT_EQ(findActionToken(form, "AddClass"), "&edCl868h80v=IQe3M4ZBDIPj");
    const std::string list =
        "self.location.href='enews.php?&ehash_M=dP&rhash_f=ZO&eLis10tQTijv=3Nm9sRElkohF&enews=ReListHtml&classid='"
        "+classid;window.open('ecmschtml.php?enews=ReListHtml_all&from=ListClass.php&ehash_M=dP&rhash_f=ZO"
        "&eLis14vSXPvy=Avx7Is7wybkZ','','');self.location.href='ecmsclass.php?&ehash_M=dP&elCl8deHmxm=Z5C15whUgS0T"
        "&classid='+classid+'&enews=DelClass';";
    // The length within the prefix keeps the two apart: ReListHtml_all has 14 characters and
    // ReListHtml 10, though both begin alike.
    EXPECT_EQ(findActionToken(list, "ReListHtml_all"), "&eLis14vSXPvy=Avx7Is7wybkZ");
    EXPECT_EQ(findActionToken(list, "ReListHtml"), "&eLis10tQTijv=3Nm9sRElkohF");
    EXPECT_EQ(findActionToken(list, "DelClass"), "&elCl8deHmxm=Z5C15whUgS0T");
    // Only a name of the right shape, standing on its own, with a value.
    for (const char* page : {"&xelCl8deHmxm=Z5C15whUgS0T", "&elCl8deHmxmQ=Z5C15whUgS0T", "&elCl8deHmx=Z5C15whUgS0T",
                             "&elCl8deHmxm=&", "<input type=hidden name=elCl8deHmxm>", ""})
        EXPECT_EQ(findActionToken(page, "DelClass"), "") << page;
}

TEST(ActionToken, TheExitLinkTellsWhetherActionsCarryThem) {
    const std::string on = "onClick=\"if(confirm('确认要退出?')){location.href='enews.php?enews=exit&ehash_M=dP"
                           "&rhash_f=ZOHsZyisBBal&eit4NQRkSH=mMW5F6IjbsqV';}\"";
    // eit4 is the prefix for exit, so this one link is enough to show whether the back end uses
    // action tokens.
    EXPECT_TRUE(exitLinkHasActionToken(on));
    // The exit link's own token is no part of the login's token.
    EXPECT_EQ(tokenFromAdminPage(on, "ehash_M=dP"), "&ehash_M=dP&rhash_f=ZOHsZyisBBal");
    EXPECT_FALSE(exitLinkHasActionToken("location.href='enews.php?enews=exit&ehash_M=dP&rhash_f=ZOHsZyisBBal';"));
    EXPECT_FALSE(exitLinkHasActionToken("JumpToMain('ecmsadmin.php?enews=exit');"));
    EXPECT_FALSE(exitLinkHasActionToken(""));
}

// --- against the fake back end ---

class LoginOnFake : public testing::Test {
protected:
    // The handle is built anew on each call from the current config, so a test may change
    // site.config between two logins. session and adminLogin belong to the fixture and keep what
    // the login left for the page reads that follow.
    bool loginTo(FakeSite& site) {
        AdminSite handle{site.config, session, adminLogin, temp.context};
        return login(handle);
    }

    ContextInTemp temp;
    HttpSession session;
    AdminLogin adminLogin;
};

struct FormCase {
    const char* name;
    fake::SiteEncoding encoding;
    std::string user;
    std::string password;
    int question;
    std::string answer;
    std::string rawPiece;  // how the form must travel
};

class LoginForm : public LoginOnFake, public testing::WithParamInterface<FormCase> {};

TEST_P(LoginForm, ArrivesWhole) {
    const FormCase& c = GetParam();
    fake::Options options = fakeOptions(c.encoding);
    options.users = {fake::User{c.user, c.password, c.question, c.answer, false}};
    FakeSite site(options);
    ASSERT_GT(site.port, 0) << site.backend.lastError();
    // An answer is configured although no question is, so that the check for an empty eanswer
    // below means something.
    if (c.question == 0) site.config.securityAnswer = "没有问题时不发送";

    EXPECT_TRUE(loginTo(site));
    const std::vector<fake::LoginAttempt> logins = site.backend.logins();
    ASSERT_EQ(logins.size(), 1u);
    const fake::Form& form = logins[0].form;
    EXPECT_EQ(form.names(), (std::vector<std::string>{"username", "password", "loginauth", "equestion", "eanswer",
                                                      "enews"}));
    EXPECT_EQ(form.value("username"), c.user);
    EXPECT_EQ(form.value("password"), c.password);
    EXPECT_EQ(form.value("equestion"), std::to_string(c.question));
    EXPECT_EQ(form.value("eanswer"), c.question == 0 ? std::string() : c.answer);
    EXPECT_EQ(form.value("enews"), "login");
    // The decoded values compare equal in either encoding; the raw text shows which bytes really
    // went out.
    EXPECT_NE(form.raw.find(c.rawPiece), std::string::npos) << form.raw;
}

// 文章 travels as six escaped bytes in UTF-8 and as four in GBK. In the password & and = must be
// escaped, or the field would end early, and the space goes as %20, not as a plus. The & at the
// end of a piece pins the end of the value.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginForm,
    testing::Values(
        FormCase{"Utf8ChineseUser", fake::SiteEncoding::Utf8, "文章", "secret", 0, "", "username=%E6%96%87%E7%AB%A0&"},
        FormCase{"GbkChineseUser", fake::SiteEncoding::Gbk, "文章", "secret", 0, "", "username=%CE%C4%D5%C2&"},
        FormCase{"PasswordWithSeparators", fake::SiteEncoding::Utf8, "admin", "a&b=c d", 0, "",
                 "&password=a%26b%3Dc%20d&"},
        FormCase{"QuestionZeroSendsNoAnswer", fake::SiteEncoding::Gbk, "admin", "secret", 0, "",
                 "&equestion=0&eanswer=&enews=login"},
        FormCase{"QuestionWithAnswer", fake::SiteEncoding::Utf8, "admin", "secret", 3, "北京",
                 "&equestion=3&eanswer=%E5%8C%97%E4%BA%AC&enews=login"}),
    [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

TEST_F(LoginOnFake, AuthCodeIsSent) {
    fake::Options options = fakeOptions();
    options.loginAuth = "auth&1";
    FakeSite site(options);
    EXPECT_TRUE(loginTo(site));
    // Nothing but the code changes, so the refusal must come from it.
    site.config.loginAuthCode = "wrong";
    EXPECT_FALSE(loginTo(site));
}

struct TokenCase {
    const char* name;
    fake::TokenMode mode;
    fake::LoginAnswer answer;
    int accessMode;
};

class LoginToken : public LoginOnFake, public testing::WithParamInterface<TokenCase> {};

TEST_P(LoginToken, IsTheOneTheBackEndDemands) {
    fake::Options options = fakeOptions(fake::SiteEncoding::Utf8, GetParam().mode);
    options.loginAnswer = GetParam().answer;
    FakeSite site(options);
    temp.mode = GetParam().accessMode;
    ASSERT_TRUE(loginTo(site));
    EXPECT_EQ(adminLogin.token, site.backend.tokenFor("admin"));
    if (GetParam().mode != fake::TokenMode::None) {
        EXPECT_FALSE(adminLogin.token.empty());
    }
    // The token opens the admin pages.
    AdminSite handle{site.config, session, adminLogin, temp.context};
    // Beyond equal text, the token has to work: the column page must come back with its full tree.
    EXPECT_EQ(readColumnListPage(handle, {}).tree.size(), test::smallTree().size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginToken,
    testing::Values(TokenCase{"Ehash", fake::TokenMode::Ehash, fake::LoginAnswer::Refresh, test::kMode2},
                    TokenCase{"EhashMode1", fake::TokenMode::Ehash, fake::LoginAnswer::Refresh, 0},
                    TokenCase{"ExitForm", fake::TokenMode::Exit, fake::LoginAnswer::Refresh, test::kMode2},
                    TokenCase{"NoToken", fake::TokenMode::None, fake::LoginAnswer::Refresh, test::kMode2},
                    TokenCase{"MessagePage", fake::TokenMode::Ehash, fake::LoginAnswer::Message, test::kMode2}),
    [](const testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

// The scripts a login asked for, in order.
std::vector<std::string> scriptsAsked(const fake::FakeBackend& backend) {
    // Keeps the part after the last slash; without a slash rfind gives npos, and npos + 1 is 0, so
    // the whole path is kept.
    std::vector<std::string> scripts;
    for (const fake::RecordedRequest& r : backend.requests()) scripts.push_back(r.path.substr(r.path.rfind('/') + 1));
    return scripts;
}

class LoginOverProfiles : public LoginOnFake, public testing::WithParamInterface<test::BackendProfile> {};

TEST_P(LoginOverProfiles, FollowsItsReleaseToTheAdminFrame) {
    FakeSite site(fakeOptions(GetParam()));
    ASSERT_GT(site.port, 0) << site.backend.lastError();
    ASSERT_TRUE(loginTo(site));
    EXPECT_EQ(adminLogin.token, site.backend.tokenFor("admin"));
    EXPECT_EQ(adminLogin.actionTokens, test::demandsActionTokens(GetParam()));
    // 7.x goes straight on to admin.php (7.0 needs not even that); 8.0 as a browser does.
    const std::map<fake::Version, std::vector<std::string>> chains = {
        {fake::Version::V70, {"ecmsadmin.php"}},
        {fake::Version::V75, {"ecmsadmin.php", "admin.php"}},
        {fake::Version::V80, {"ecmsadmin.php", "CreacjCache.php", "ear.php", "admin.php"}},
    };
    // This must come before the column page is read, as that adds requests to the record. at()
    // throws for a version that has no entry, so a new profile version needs its chain above.
    EXPECT_EQ(scriptsAsked(site.backend), chains.at(GetParam().version));
    // What the login left opens the admin pages.
    AdminSite handle{site.config, session, adminLogin, temp.context};
    EXPECT_EQ(readColumnListPage(handle, {}).tree.size(), test::smallTree().size());

    // A failed login dumps what the back end said.
    site.config.password = "wrong";
    EXPECT_FALSE(loginTo(site));
    EXPECT_NE(temp.dump().find("您的用户名、密码或安全答案有误"), std::string::npos);
    // A failed login must not leave the earlier token behind, or later pages would be asked for
    // with it.
    EXPECT_EQ(adminLogin.token, "");
}

INSTANTIATE_TEST_SUITE_P(Profiles, LoginOverProfiles, testing::ValuesIn(test::kBackendProfiles), test::profileName);

TEST_F(LoginOnFake, AChainThatBreaksOffFailsWithItsLastAnswer) {
    // The V80 chain goes on through three scripts after the login script, so a break can be placed
    // at each.
    FakeSite site(fakeOptions(test::backendProfile("V80")));
    const struct {
        const char* script;
        fake::Fault fault;
        const char* dumped;
    } cases[] = {
        {"CreacjCache.php", fake::Fault::notFound(), "Not Found"},
        {"ear.php", fake::Fault::noMarker(), "系统繁忙"},
        {"admin.php", fake::Fault::noMarker(), "系统繁忙"},  // no exit link: not in
    };
    for (const auto& c : cases) {
        site.backend.setFault(c.script, c.fault);
        EXPECT_FALSE(loginTo(site)) << c.script;
        EXPECT_NE(temp.dump().find(c.dumped), std::string::npos) << c.script << ": " << temp.dump();
        // Otherwise the next case would still stop at this script. The login after the loop shows
        // that the faults alone caused the failures.
        site.backend.clearFaults();
    }
    EXPECT_TRUE(loginTo(site));
}

TEST_F(LoginOnFake, NewLoginReplacesTheToken) {
    FakeSite site;
    ASSERT_TRUE(loginTo(site));
    // A copy, since the second login overwrites the field.
    const std::string first = adminLogin.token;
    ASSERT_TRUE(loginTo(site));
    EXPECT_EQ(adminLogin.token, site.backend.tokenFor("admin"));
    EXPECT_NE(adminLogin.token, first);
}

TEST_F(LoginOnFake, FailureDumpsTheAnswerAsGbk) {
    FakeSite site(fakeOptions(fake::SiteEncoding::Utf8));
    site.config.password = "wrong-pass&word";
    EXPECT_FALSE(loginTo(site));
    const std::string dump = temp.dump();
    EXPECT_NE(dump.find("您的用户名、密码或安全答案有误"), std::string::npos);  // GBK now
    EXPECT_NE(dump.find("charset=gbk"), std::string::npos);
    // Lower-cased first, so that the old charset is caught in any letter case.
    EXPECT_EQ(ToLowerAscii(dump).find("charset=utf-8"), std::string::npos);
    // Searched just up to the &, which a form would escape; this finds the password raw or
    // encoded.
    EXPECT_EQ(dump.find("wrong-pass"), std::string::npos);

    // The next failure replaces it; an unreachable site leaves it empty.
    site.backend.stop();
    EXPECT_FALSE(loginTo(site));
    // The file is still there but emptied, so an old answer cannot be taken for the new one.
    EXPECT_TRUE(temp.dumpExists());
    EXPECT_EQ(temp.dump(), "");
}

TEST_F(LoginOnFake, AnswersWithoutTheMarkerFail) {
    FakeSite site;
    // A page without the marker, a 404 and a dropped connection must count as failure alike.
    for (const fake::Fault& fault : {fake::Fault::noMarker(), fake::Fault::notFound(), fake::Fault::drop()}) {
        site.backend.setFault("ecmsadmin.php", fault);
        EXPECT_FALSE(loginTo(site));
    }
    site.backend.clearFaults();
    // A 500 status that carries the marker is still a login: status codes are not looked at.
    site.backend.setFault("ecmsadmin.php", fake::Fault::status500());
    EXPECT_TRUE(loginTo(site));
}

} // namespace
} // namespace vesk
