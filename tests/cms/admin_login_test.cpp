#include "cms/admin_login.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(tokenFromLoginAnswer(answer), "ehash_x=y");
    EXPECT_EQ(tokenFromAdminPage("<a href='enews.php?x=1&rhash=abc'>", "ehash_x=y"), "&ehash_x=y&rhash=abc");
    EXPECT_EQ(tokenFromAdminPage("JumpToMain('enews.php?enews=exit&ehash_AbCdE=123&rhash_FgHiJ=xyz');",
                                 "ehash_AbCdE=123"),
              "&ehash_AbCdE=123&rhash_FgHiJ=xyz");
    EXPECT_EQ(tokenFromAdminPage("JumpToMain('enews.php?enews=exit&ehash_x=y&more=1');", "ehash_x=y"),
              "&ehash_x=y&more=1");
    EXPECT_EQ(tokenFromAdminPage("", "ehash_x=y"), "&ehash_x=y");
    EXPECT_EQ(tokenFromLoginAnswer("登录成功"), "");
}

TEST(LoginToken, SuccessMarkersRegardCase) {
    EXPECT_TRUE(isLoginSuccess("<b>登录成功</b>"));
    EXPECT_FALSE(isLoginSuccess("<META HTTP-EQUIV=\"refresh\" content=\"0;url=CreateCache.php?enews=doclass,doinfo,"
                                "douserinfo&ecmstourl=admin.php\">"));
    EXPECT_FALSE(isLoginSuccess("<b>您的用户名、密码或安全答案有误，也可能您的帐号已被禁用，请重输</b>"));
    EXPECT_FALSE(isLoginSuccess(""));
}

// --- against the fake back end ---

class LoginOnFake : public testing::Test {
protected:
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
    EXPECT_NE(form.raw.find(c.rawPiece), std::string::npos) << form.raw;
}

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

TEST_F(LoginOnFake, NewLoginReplacesTheToken) {
    FakeSite site;
    ASSERT_TRUE(loginTo(site));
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
    EXPECT_EQ(ToLowerAscii(dump).find("charset=utf-8"), std::string::npos);
    EXPECT_EQ(dump.find("wrong-pass"), std::string::npos);

    // The next failure replaces it; an unreachable site leaves it empty.
    site.backend.stop();
    EXPECT_FALSE(loginTo(site));
    EXPECT_TRUE(temp.dumpExists());
    EXPECT_EQ(temp.dump(), "");
}

TEST_F(LoginOnFake, AnswersWithoutTheMarkerFail) {
    FakeSite site;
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
