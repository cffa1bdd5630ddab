#pragma once

// The handle every back-end operation takes: a site's settings, its HTTP session and
// its login token, and what the operations need from their surroundings.

#include <functional>
#include <map>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

#include "config/site_config.h"
#include "text/date_time.h"
#include "http/http_session.h"

namespace vesk {

struct AdminContext {
    // The access-mode combo's index, read again at every request (1 Mode2, else Mode1).
    // Unset means index 0.
    std::function<int()> accessMode;
    // Folder (engine path text) that receives the login failure dump; empty means the
    // executable's folder.
    std::string programDir;
    // The clock of article times and date directories; unset means the local time.
    std::function<DateTime()> clock;
    // Seconds a request may take when the operation gives none; below 1 means the
    // session's defaults.
    float requestTimeoutSeconds = 0;

    AccessMode currentAccessMode() const;
    DateTime now() const;
    std::string dumpFolder() const;
};

// What a login leaves for the requests after it. Everything here belongs to that login
// and is replaced by the next one.
struct AdminLogin {
    // The piece of query every admin address ends with; empty for back ends without one.
    std::string token;
    // The back end also guards each action with a token of its own, shown on the page
    // from which a browser starts that action.
    bool actionTokens = false;
    // Action tokens read so far, by action (enews): "&name=value".
    std::map<std::string, std::string, std::less<>> actions;
    // Columns whose add-article form was read.
    std::set<int> addFormsRead;
};

// One site as the admin client works on it. The first four are owned by the caller;
// the operations grow config.columnDateDirs and replace login. A stop asked for
// through `stop` ends the request in flight and every later one at once.
struct AdminSite {
    SiteConfig& config;
    HttpSession& session;
    AdminLogin& login;
    const AdminContext& context;
    std::stop_token stop = {};
};

// A site of its own, built from what the window shows (domain and admin directory
// through BareUrl), with a fresh session: the batch operations and the column reader
// work on one of these and drop it afterwards.
struct DetachedSite {
    explicit DetachedSite(const SiteConfig& shown);

    SiteConfig config;
    HttpSession session;
    AdminLogin login;

    AdminSite handle(const AdminContext& context, std::stop_token stop = {}) {
        return AdminSite{config, session, login, context, std::move(stop)};
    }
};

// After this many requests in a row that timed out, a site is taken as no longer
// answering: the work on it is given up rather than waiting out every request.
inline constexpr int kTimeOutsToGiveUp = 3;

// The requests of one site that timed out in a row.
class TimeOutStreak {
public:
    // After each request on the site: true once the last kTimeOutsToGiveUp timed out.
    bool note(const AdminSite& site) {
        inRow_ = site.session.lastFailure() == FetchFailure::TimedOut ? inRow_ + 1 : 0;
        return inRow_ >= kTimeOutsToGiveUp;
    }

private:
    int inRow_ = 0;
};

// "http[s]://" + domain + "/" + admin directory ("e/admin" when empty).
std::string adminBase(const SiteConfig& site);
// The response charset of a site's pages: UTF-8 or GBK as is.
TextCharset responseCharset(const SiteConfig& site);
// Whether form values go out as UTF-8.
bool formsInUtf8(const SiteConfig& site);

// adminBase + "/" + script and query + the login's token.
std::string adminAddress(const AdminSite& site, std::string_view scriptAndQuery);
// One request to adminAddress; empty body = GET. Never throws; failures give empty text.
std::string adminFetch(AdminSite& site, std::string_view scriptAndQuery, const std::string& body, TextCharset charset,
                       float timeoutSeconds = 0);
// A form post to adminBase + "/" + script; the token, where the back end wants one, is
// part of the body.
std::string adminPost(AdminSite& site, std::string_view script, const std::string& body, TextCharset charset,
                      float timeoutSeconds = 0);

} // namespace vesk
