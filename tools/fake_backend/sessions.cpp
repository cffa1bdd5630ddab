// Accounts and their sessions: the login and its eight cookies under the installation's
// prefix, the session the cookies name, the three token forms, the Referer rule, and
// the logout.

#include "fake_backend/backend_impl.h"

#include "fake_backend/form_codec.h"

#include <ctime>

namespace vesk::fake {

// Signs accounts in and out and decides whether a request belongs to a live session. login checks
// the form, stores one Session per user name and hands its secrets out as cookies and token pairs;
// sessionOf, tokenOk and earCookieOk compare later requests with them. styleFor and exitLink write
// the tokens into pages and links in the form tokenOk expects, so the two sides must change
// together. Where v80() holds, earPage has to follow login before earCookieOk can pass.
std::string FakeBackend::Impl::randomText(std::size_t n, bool digits) const {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<int> pick(0, digits ? 61 : 51);
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(kLetters[pick(rng)]);
    return out;
}

std::string FakeBackend::Impl::randomHex(std::size_t n) const {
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

// Ids are positions counted from 1, which leaves 0 for an unknown name. Reordering the users
// changes their ids.
int FakeBackend::Impl::userId(const std::string& name) const {
    for (std::size_t i = 0; i < users.size(); ++i) {
        if (users[i].name == name) return static_cast<int>(i) + 1;
    }
    return 0;
}

std::string FakeBackend::Impl::ehashPair(const Session& s) const {
    return ehashName + "=" + s.ehash;
}

// Makes the action's token the first time it is asked for and returns the same one for the rest of
// the session, so a link on a page and the later check in tokenOk agree.
std::string FakeBackend::Impl::actionPair(const Session& s, std::string_view action) const {
    auto it = s.actions.find(action);
    if (it == s.actions.end()) {
        // "e", three letters of the action from its third, its length, six random.
        const std::string letters(action.size() > 2 ? action.substr(2, 3) : std::string_view());
        // For "exit" the name is "eit4" and six random characters. An action of two letters or
        // fewer adds just its length.
        std::pair<std::string, std::string> token{"e" + letters + std::to_string(action.size()) + randomText(6, true),
                                                  randomText(12, true)};
        it = s.actions.emplace(std::string(action), std::move(token)).first;
    }
    return it->second.first + "=" + it->second.second;
}

bool FakeBackend::Impl::earCookieOk(const RecordedRequest& rec, const Session& s) const {
    // Until earPage has run, earName and earValue are both empty; testing the name keeps such a
    // session from passing on an empty match.
    return !s.earName.empty() && rec.cookie(cookiePrefix + s.earName) == s.earValue;
}

pages::Style FakeBackend::Impl::styleFor(const Session* s) const {
    pages::Style st;
    st.utf8 = utf8();
    st.version = opt.version;
    st.attrs = opt.attrStyle;
    st.upperCase = opt.upperCaseMarkup;
    if (s) {
        st.user = s->user;
        if (opt.tokenMode != TokenMode::None) st.ehash = ehashPair(*s);
        if (opt.tokenMode == TokenMode::Ehash) st.rhash = rhashName + "=" + s->rhash;
        // exitLink appends exitTail straight after another pair, so it may start with "&"; here a
        // bare pair is needed, and "&a=1" becomes "a=1".
        if (opt.tokenMode == TokenMode::Exit && !opt.exitTail.empty())
            st.rhash = opt.exitTail.front() == '&' ? opt.exitTail.substr(1) : opt.exitTail;
        // The function holds the session's address, so a style must not be used once its session
        // is gone.
        if (actionTokensOn()) st.actionToken = [this, s](std::string_view action) { return actionPair(*s, action); };
    }
    return st;
}

bool FakeBackend::Impl::refererOk(const Call& call, bool https) const {
    const std::string referer = call.rec->header("Referer");
    if (referer.empty() || opt.version == Version::V70) return true;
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
    // The table has one session per name, so after a second login the first one's loginrnd and
    // loginecmsckpass no longer match.
    if (rec.cookie(cookiePrefix + "loginuserid") != std::to_string(s.userId)) return nullptr;
    if (rec.cookie(cookiePrefix + "loginrnd") != s.rnd) return nullptr;
    if (rec.cookie(cookiePrefix + "loginecmsckpass") != s.ckpass) return nullptr;
    return &s;
}

// Both levels need the ehash pair unless the mode is None. Level::Change adds the rhash pair or
// the pairs of exitTail, by mode, and the token of the request's own enews when action tokens are
// on.
bool FakeBackend::Impl::tokenOk(const Call& call, const Session& s, Level level) const {
    if (opt.tokenMode == TokenMode::None) return true;
    if (call.param(ehashName) != s.ehash) return false;
    if (level == Level::Change && opt.tokenMode == TokenMode::Ehash && call.param(rhashName) != s.rhash) return false;
    if (level == Level::Change && opt.tokenMode == TokenMode::Exit) {
        for (const auto& [n, v] : parseQuery(opt.exitTail)) {
            if (call.param(n) != v) return false;
        }
    }
    if (level == Level::Change && actionTokensOn()) {
        const std::string pair = actionPair(s, call.param("enews"));
        const std::size_t eq = pair.find('=');
        // An action whose token was not handed out before gets a fresh one just now, which the
        // request cannot hold, so it is refused.
        if (call.param(pair.substr(0, eq)) != pair.substr(eq + 1)) return false;
    }
    return true;
}

// The logout link of admin.php, which is where a client finds the rest of its token.
std::string FakeBackend::Impl::exitLink(const Session& s) const {
    const std::string exitToken = actionTokensOn() ? "&" + actionPair(s, "exit") : std::string();
    switch (opt.tokenMode) {
    case TokenMode::None: return opt.version == Version::V70 ? "ecmsadmin.php?enews=exit" : "enews.php?enews=exit";
    case TokenMode::Exit: return "enews.php?enews=exit&" + ehashPair(s) + opt.exitTail + exitToken;
    case TokenMode::Ehash:
        return "enews.php?enews=exit&" + ehashPair(s) + "&" + rhashName + "=" + s.rhash + exitToken;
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
    // The question number must match even when it is 0, so an account with a question cannot leave
    // it out; the answer is compared just for a nonzero number.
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
    if (v80()) {
        s.addrnd = randomHex(18);
        s.ecmsar = randomHex(14);
    }
    // The assignment replaces an earlier session whole, action tokens included. live is the stored
    // entry, not the local copy, so tokens that actionPair makes while the page is built land in
    // the table.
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
    if (v80()) r.headers.emplace_back("Set-Cookie", cookie("ecmsaddrnd", live.addrnd));

    // ecmstourl can carry an address with its own "?" and "&", which is encoded to stay one
    // parameter. An ehash pair after it belongs to the cache page itself, and createCache turns
    // mess=LoginSuccess into its text.
    std::string next = std::string(cachePage()) + "?enews=doclass,doinfo,douserinfo&ecmstourl=";
    if (v80()) {
        // The cache page goes on to ear.php, which sets the last cookie.
        const std::string ehash = opt.tokenMode == TokenMode::None ? std::string() : "&" + ehashPair(live);
        next += urlEncode("ear.php?ecmsar=" + live.ecmsar + ehash) + "&mess=LoginSuccess" + ehash;
    } else if (opt.tokenMode == TokenMode::None) {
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

// V80's ear.php: the login's cookie and the key of the address make the cookie that
// every later page demands; then on to admin.php.
FakeBackend::Impl::Reply FakeBackend::Impl::earPage(const Call& call) {
    // Needs a call whose session is set and still in the table; the lookup gives an entry that can
    // be written to.
    auto it = sessions.find(call.session->user);
    Session& s = it->second;
    if (s.addrnd.empty() || call.rec->cookie(cookiePrefix + "ecmsaddrnd") != s.addrnd ||
        call.param("ecmsar") != s.ecmsar)
        return page(pages::messagePage(styleFor(nullptr), "<b>您还未登录</b>", "index.php"));
    // The key works once: with addrnd empty, a second visit ends in the refusal above and the ear
    // cookie stays as it was.
    s.addrnd.clear();
    s.earName = "ear" + randomText(7, false);
    s.earValue = randomText(52, true);
    Reply r;
    r.headers.emplace_back("Set-Cookie", cookie(s.earName, s.earValue));
    r.headers.emplace_back("Set-Cookie", cookiePrefix + "ecmsaddrnd=deleted; expires=Thu, 01-Jan-1970 00:00:01 GMT; path=/");
    const std::string query = opt.tokenMode == TokenMode::None ? std::string() : "?" + ehashPair(s);
    r.body = pages::refreshElement("admin.php" + query);
    return r;
}

FakeBackend::Impl::Reply FakeBackend::Impl::logout(const Call& call, const pages::Style& st) {
    if (call.param("enews") != "exit") return unknownLink(call, st);
    // The name is copied first, as sessionOf hands out pointers into the table and the entry is
    // gone after the erase.
    const std::string user = call.session->user;
    sessions.erase(user);
    Reply r = page(pages::messagePage(styleFor(nullptr), "<b>退出系统成功</b>", "index.php"));
    // These four are the cookies sessionOf reads; the login's others stay with the client.
    for (const char* n : {"loginuserid", "loginusername", "loginrnd", "loginecmsckpass"}) {
        r.headers.emplace_back("Set-Cookie", cookiePrefix + n + "=deleted; expires=Thu, 01-Jan-1970 00:00:01 GMT; path=/");
    }
    return r;
}

} // namespace vesk::fake
