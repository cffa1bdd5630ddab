// Accounts and their sessions: the login and its eight cookies under the installation's
// prefix, the session the cookies name, the three token forms, the Referer rule, and
// the logout.

#include "fake_backend/backend_impl.h"

#include "fake_backend/form_codec.h"

#include <ctime>

namespace vesk::fake {

std::string FakeBackend::Impl::randomText(std::size_t n, bool digits) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<int> pick(0, digits ? 61 : 51);
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(kLetters[pick(rng)]);
    return out;
}

std::string FakeBackend::Impl::randomHex(std::size_t n) {
    static const char kHex[] = "0123456789abcdef";
    std::uniform_int_distribution<int> pick(0, 15);
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(kHex[pick(rng)]);
    return out;
}

const User* FakeBackend::Impl::findUser(const std::string& name) const {
    for (const User& u : users) {
        if (u.name == name) return &u;
    }
    return nullptr;
}

int FakeBackend::Impl::userId(const std::string& name) const {
    for (std::size_t i = 0; i < users.size(); ++i) {
        if (users[i].name == name) return static_cast<int>(i) + 1;
    }
    return 0;
}

std::string FakeBackend::Impl::ehashPair(const Session& s) const {
    return ehashName + "=" + s.ehash;
}

pages::Style FakeBackend::Impl::styleFor(const Session* s) const {
    pages::Style st;
    st.utf8 = utf8();
    st.attrs = opt.attrStyle;
    st.upperCase = opt.upperCaseMarkup;
    if (s) {
        st.user = s->user;
        if (opt.tokenMode != TokenMode::None) st.ehash = ehashPair(*s);
        if (opt.tokenMode == TokenMode::Ehash) st.rhash = rhashName + "=" + s->rhash;
        if (opt.tokenMode == TokenMode::Exit && !opt.exitTail.empty())
            st.rhash = opt.exitTail.front() == '&' ? opt.exitTail.substr(1) : opt.exitTail;
    }
    return st;
}

bool FakeBackend::Impl::refererOk(const Call& call, bool https) const {
    const std::string referer = call.rec->header("Referer");
    if (referer.empty()) return true;
    const std::string prefix = scheme(https) + "://" + call.host + "/";
    return !call.host.empty() && referer.size() >= prefix.size() &&
           sameNameNoCase(std::string_view(referer).substr(0, prefix.size()), prefix);
}

// The session the cookies name, if it is the account's current one.
const FakeBackend::Impl::Session* FakeBackend::Impl::sessionOf(const RecordedRequest& rec) const {
    const std::string name = fromSite(percentDecode(rec.cookie(cookiePrefix + "loginusername"), true));
    auto it = sessions.find(name);
    if (it == sessions.end()) return nullptr;
    const Session& s = it->second;
    if (rec.cookie(cookiePrefix + "loginuserid") != std::to_string(s.userId)) return nullptr;
    if (rec.cookie(cookiePrefix + "loginrnd") != s.rnd) return nullptr;
    if (rec.cookie(cookiePrefix + "loginecmsckpass") != s.ckpass) return nullptr;
    return &s;
}

bool FakeBackend::Impl::tokenOk(const Call& call, const Session& s, Level level) const {
    if (opt.tokenMode == TokenMode::None) return true;
    if (call.param(ehashName) != s.ehash) return false;
    if (level == Level::Change && opt.tokenMode == TokenMode::Ehash && call.param(rhashName) != s.rhash) return false;
    if (level == Level::Change && opt.tokenMode == TokenMode::Exit) {
        for (const auto& [n, v] : parseQuery(opt.exitTail)) {
            if (call.param(n) != v) return false;
        }
    }
    return true;
}

// The logout link of admin.php, which is where a client finds the rest of its token.
std::string FakeBackend::Impl::exitLink(const Session& s) const {
    switch (opt.tokenMode) {
    case TokenMode::None: return "enews.php?enews=exit";
    case TokenMode::Exit: return "enews.php?enews=exit&" + ehashPair(s) + opt.exitTail;
    case TokenMode::Ehash: return "enews.php?enews=exit&" + ehashPair(s) + "&" + rhashName + "=" + s.rhash;
    }
    return {};
}

std::string FakeBackend::Impl::cookie(const std::string& name, const std::string& value, bool httpOnly) const {
    return cookiePrefix + name + "=" + value + "; path=/" + (httpOnly ? "; HttpOnly" : "");
}

FakeBackend::Impl::Reply FakeBackend::Impl::login(const Call& call) {
    const Form& f = call.form;
    LoginAttempt attempt;
    attempt.user = f.value("username");
    attempt.form = f;
    const User* u = findUser(attempt.user);
    const int question = toInt(f.value("equestion"));
    bool ok = u && !u->disabled && u->password == f.value("password") &&
              (opt.loginAuth.empty() || opt.loginAuth == f.value("loginauth")) && u->question == question &&
              (question == 0 || u->answer == f.value("eanswer"));
    attempt.success = ok;
    loginList.push_back(attempt);
    if (!ok) {
        return page(pages::errorPage(styleFor(nullptr),
                                     "您的用户名、密码或安全答案有误，也可能您的帐号已被禁用，请重输"));
    }
    // A new login ends the account's earlier session.
    Session s;
    s.user = u->name;
    s.userId = userId(u->name);
    s.rnd = randomText(20, true);
    s.ckpass = randomHex(32);
    s.ehash = randomText(20, true);
    s.rhash = randomText(12, true);
    const Session& live = sessions[s.user] = s;

    Reply r;
    const std::string now = std::to_string(static_cast<long long>(std::time(nullptr)));
    r.headers.emplace_back("Set-Cookie", cookie("loginuserid", std::to_string(live.userId)));
    r.headers.emplace_back("Set-Cookie", cookie("loginusername", urlEncode(toSite(live.user))));
    r.headers.emplace_back("Set-Cookie", cookie("loginrnd", live.rnd));
    r.headers.emplace_back("Set-Cookie", cookie("loginlevel", "1"));
    r.headers.emplace_back("Set-Cookie", cookie("eloginlic", "empirecmslic"));
    r.headers.emplace_back("Set-Cookie", cookie("loginadminstyleid", "1"));
    r.headers.emplace_back("Set-Cookie", cookie("loginecmsckpass", live.ckpass, true));
    r.headers.emplace_back("Set-Cookie", cookie("logintime", now));

    std::string next = "CreateCache.php?enews=doclass,doinfo,douserinfo&ecmstourl=";
    if (opt.tokenMode == TokenMode::None) {
        next += "admin.php&mess=LoginSuccess";
    } else {
        next += urlEncode("admin.php?" + ehashPair(live)) + "&mess=LoginSuccess&" + ehashPair(live);
    }
    if (opt.loginAnswer == LoginAnswer::Refresh) {
        r.body = pages::refreshElement(next);
    } else {
        r.body = pages::messagePage(styleFor(&live), "<b>登录成功</b>", next, pages::refreshElement(next) + "\r\n");
    }
    return r;
}

FakeBackend::Impl::Reply FakeBackend::Impl::logout(const Call& call, const pages::Style& st) {
    if (call.param("enews") != "exit") return unknownLink(call, st);
    const std::string user = call.session->user;
    sessions.erase(user);
    Reply r = page(pages::messagePage(styleFor(nullptr), "<b>退出系统成功</b>", "index.php"));
    for (const char* n : {"loginuserid", "loginusername", "loginrnd", "loginecmsckpass"}) {
        r.headers.emplace_back("Set-Cookie", cookiePrefix + n + "=deleted; expires=Thu, 01-Jan-1970 00:00:01 GMT; path=/");
    }
    return r;
}

} // namespace vesk::fake
