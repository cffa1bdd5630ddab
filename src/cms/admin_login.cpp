#include "cms/admin_login.h"

#include <mutex>
#include <optional>

#include "cms/action_tokens.h"
#include "cms/form_encoding.h"
#include "platform/file_system.h"
#include "text/text_helpers.h"

namespace vesk {

std::string loginFailureDumpName() { return "登录失败.htm"; }

std::string loginFormBody(const SiteConfig& site) {
    const bool utf8 = formsInUtf8(site);
    std::string body = "username=" + encodeForm(site.userName, utf8);
    body += "&password=" + encodeForm(site.password, utf8);
    body += "&loginauth=" + encodeForm(site.loginAuthCode, utf8);
    body += "&equestion=" + encodeForm(IntToText(site.securityQuestion), utf8);
    body += "&eanswer=" + encodeForm(site.securityQuestion > 0 ? site.securityAnswer : std::string(), utf8);
    body += "&enews=login";
    return body;
}

bool isLoginSuccess(std::string_view answer) {
    // 7.x refreshes to the cache page and on to admin.php; 8.0 to its own cache page,
    // which goes on to a page that sets one more cookie before admin.php.
    return ContainsText(answer, "登录成功") ||
           ContainsText(answer, "<meta http-equiv=\"refresh\" content=\"0;url=CreateCache.php?enews=doclass,doinfo,"
                                "douserinfo&ecmstourl=admin.php") ||
           ContainsText(answer, "<meta http-equiv=\"refresh\" content=\"0;url=CreacjCache.php?enews=doclass,doinfo,"
                                "douserinfo&ecmstourl=");
}

std::string tokenFromLoginAnswer(std::string_view answer) {
    return decodePercent(TextBetween(answer, "&ecmstourl=admin.php%3F", "&"), false);
}

std::string tokenFromAdminPage(std::string_view adminPage, const std::string& token) {
    std::string rhash = TextBetween(adminPage, "&rhash", "'");
    // Newer exit links carry more after the rhash: a token of the exit action alone.
    rhash = rhash.substr(0, rhash.find('&'));
    if (!rhash.empty()) return "&" + token + "&rhash" + rhash;
    return "&" + token + TextBetween(adminPage, "exit&" + token, "'");
}

std::string nextLoginHop(std::string_view page) {
    std::string next = TextBetween(page, "<meta http-equiv=\"refresh\" content=\"0;url=", "\"");
    if (next.empty()) next = TextBetween(page, "location.href='", "'");
    // Only a page of the admin folder itself: never the login form, another folder or site.
    const std::string script = next.substr(0, next.find('?'));
    if (script.empty() || script.find_first_of("/\\:") != std::string::npos || ToLowerAscii(script) == "index.php")
        return {};
    return next;
}

namespace {

void writeFailureDump(const AdminContext& context, const std::string& answer) {
    // Sites of a parallel run may fail at the same moment; one whole answer wins.
    static std::mutex dumpMutex;
    const std::lock_guard<std::mutex> lock(dumpMutex);
    const std::string path = fs::joinPath(context.dumpFolder(), loginFailureDumpName());
    fs::writeFileAtomic(path, ReplaceAll(answer, "charset=utf-8", "charset=gbk", true));
}

} // namespace

namespace {

// Pages between the login answer and admin.php: 8.0 has two (its cache page and the
// page that sets the last cookie); a few more are allowed, a loop is not.
constexpr int kLoginHops = 5;

bool isScript(std::string_view address, std::string_view script) {
    return ToLowerAscii(address.substr(0, address.find('?'))) == script;
}

struct AdminFrame {
    std::string address;  // as the last hop gave it: "admin.php?ehash_x=..."
    std::string page;
};

// Follows the login answer's refresh page by page, as a browser would, to admin.php.
// Nothing, and the last answer in `last`, when the chain breaks off before it.
std::optional<AdminFrame> followLoginChain(AdminSite& site, const std::string& answer, TextCharset charset,
                                           std::string& last) {
    const std::string base = adminBase(site.config);
    last = answer;
    std::string next = nextLoginHop(answer);
    for (int hop = 0; hop < kLoginHops && !next.empty(); ++hop) {
        last = site.session.fetch(site.context.currentAccessMode(), base + "/" + next, {}, charset, 0, site.stop);
        if (isScript(next, "admin.php")) {
            // admin.php also answers a session that lacks a cookie: then without its exit link.
            if (!ContainsText(last, "enews=exit")) return std::nullopt;
            return AdminFrame{next, last};
        }
        next = nextLoginHop(last);
    }
    return std::nullopt;
}

} // namespace

bool login(AdminSite& site) {
    const std::string base = adminBase(site.config);
    const TextCharset charset = responseCharset(site.config);
    const std::string answer = adminPost(site, "ecmsadmin.php", loginFormBody(site.config), charset);
    site.login = {};
    const auto fail = [&](const std::string& last) {
        // A login cut short by a stop has no answer worth keeping over the last real one.
        if (!site.stop.stop_requested()) writeFailureDump(site.context, last);
        return false;
    };
    if (!isLoginSuccess(answer)) return fail(answer);

    // 7.x: straight on to admin.php, which the answer names with the token.
    if (!ContainsText(answer, "&ecmstourl=") || ContainsText(answer, "&ecmstourl=admin.php")) {
        std::string token = tokenFromLoginAnswer(answer);
        if (!token.empty()) {
            const std::string adminPage = site.session.fetch(site.context.currentAccessMode(),
                                                             base + "/admin.php?" + token, {}, charset, 0, site.stop);
            token = tokenFromAdminPage(adminPage, token);
        }
        site.login.token = token;
        return true;
    }

    std::string last;
    const std::optional<AdminFrame> frame = followLoginChain(site, answer, charset, last);
    if (!frame) return fail(last);
    const std::string ehash = TextBetween(frame->address, "?", "");
    site.login.token = ehash.empty() ? std::string() : tokenFromAdminPage(frame->page, ehash);
    site.login.actionTokens = exitLinkHasActionToken(frame->page);
    return true;
}

} // namespace vesk
