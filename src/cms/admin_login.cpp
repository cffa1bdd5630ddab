#include "cms/admin_login.h"

#include <mutex>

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
    return ContainsText(answer, "登录成功") ||
           ContainsText(answer, "<meta http-equiv=\"refresh\" content=\"0;url=CreateCache.php?enews=doclass,doinfo,"
                                "douserinfo&ecmstourl=admin.php");
}

std::string tokenFromLoginAnswer(std::string_view answer) {
    return decodePercent(TextBetween(answer, "&ecmstourl=admin.php%3F", "&"), false);
}

std::string tokenFromAdminPage(std::string_view adminPage, const std::string& token) {
    const std::string rhash = TextBetween(adminPage, "&rhash", "'");
    if (!rhash.empty()) return "&" + token + "&rhash" + rhash;
    return "&" + token + TextBetween(adminPage, "exit&" + token, "'");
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

bool login(AdminSite& site) {
    const std::string base = adminBase(site.config);
    const TextCharset charset = responseCharset(site.config);
    const std::string answer = adminPost(site, "ecmsadmin.php", loginFormBody(site.config), charset);
    if (!isLoginSuccess(answer)) {
        // A login cut short by a stop has no answer worth keeping over the last real one.
        if (!site.stop.stop_requested()) writeFailureDump(site.context, answer);
        return false;
    }
    std::string token = tokenFromLoginAnswer(answer);
    if (!token.empty()) {
        const std::string adminPage =
            site.session.fetch(site.context.currentAccessMode(), base + "/admin.php?" + token, {}, charset, 0, site.stop);
        token = tokenFromAdminPage(adminPage, token);
    }
    site.adminToken = token;
    return true;
}

} // namespace vesk
