/*
 * Turns a site's settings and login state into back-end addresses and sends requests to them.
 * adminFetch and adminPost both start from adminBase, ask the context for the access mode at each
 * call and run in the site's session under its stop token. They differ in where the login token
 * travels: adminFetch gets it through adminAddress, while callers of adminPost must put it in the
 * body themselves.
 */
#include "cms/admin_site.h"

#include "http/text_decoding.h"
#include "platform/file_system.h"
#include "text/text_helpers.h"

namespace vesk {

AccessMode AdminContext::currentAccessMode() const { return accessModeFromIndex(accessMode ? accessMode() : 0); }

DateTime AdminContext::now() const { return clock ? clock() : DateTime::now(); }

std::string AdminContext::dumpFolder() const { return programDir.empty() ? fs::executableDirectory() : programDir; }

// Works on a copy, so date formats learned during a batch stay out of the caller's settings. The
// default folder is set after BareUrl, which also covers input that BareUrl reduces to nothing.
DetachedSite::DetachedSite(const SiteConfig& shown) : config(shown) {
    config.domain = BareUrl(shown.domain);
    config.adminDir = BareUrl(shown.adminDir);
    if (config.adminDir.empty()) config.adminDir = "e/admin";
}

std::string adminBase(const SiteConfig& site) {
    std::string base = site.useHttps ? "https://" : "http://";
    base += site.domain;
    base += '/';
    base += site.adminDir.empty() ? std::string("e/admin") : site.adminDir;
    return base;
}

TextCharset responseCharset(const SiteConfig& site) {
    return site.siteEncoding == SiteCharset::Utf8 ? TextCharset::Utf8 : TextCharset::Gbk;
}

bool formsInUtf8(const SiteConfig& site) { return site.siteEncoding == SiteCharset::Utf8; }

// No separator is added before the token, so it must bring its own.
std::string adminAddress(const AdminSite& site, std::string_view scriptAndQuery) {
    std::string url = adminBase(site.config);
    url += '/';
    url += scriptAndQuery;
    url += site.login.token;
    return url;
}

std::string adminFetch(AdminSite& site, std::string_view scriptAndQuery, const std::string& body, TextCharset charset,
                       float timeoutSeconds) {
    return site.session.fetch(site.context.currentAccessMode(), adminAddress(site, scriptAndQuery), body, charset,
                              timeoutSeconds > 0 ? timeoutSeconds : site.context.requestTimeoutSeconds, site.stop);
}

std::string adminPost(AdminSite& site, std::string_view script, const std::string& body, TextCharset charset,
                      float timeoutSeconds) {
    std::string url = adminBase(site.config);
    url += '/';
    url += script;
    return site.session.fetch(site.context.currentAccessMode(), url, body, charset,
                              timeoutSeconds > 0 ? timeoutSeconds : site.context.requestTimeoutSeconds, site.stop);
}

} // namespace vesk
