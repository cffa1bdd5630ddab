#pragma once

#include <string>
#include <string_view>

#include "cms/admin_site.h"

namespace vesk {

// Logs in to the site's back end as its login form would, in the site's session, and
// follows the answer's refreshes to admin.php as a browser does where the back end
// sets cookies on the way (8.0). On success site.login holds the token the back end
// demands on admin links (empty for back ends without one) and whether it demands
// action tokens. On failure the last answer is written to the failure dump in
// context.programDir and false comes back. No retry.
bool login(AdminSite& site);

// The login form body; each value percent-encoded on its own.
std::string loginFormBody(const SiteConfig& site);

// The token of a login answer and of the admin page that follows it: the part
// that every later admin address ends with.
std::string tokenFromLoginAnswer(std::string_view answer);
std::string tokenFromAdminPage(std::string_view adminPage, const std::string& token);

// The next page of the login's refresh chain that a page leads to (its refresh element,
// else its script's location): a page of the admin folder other than the login form,
// as "script?query"; empty when there is none.
std::string nextLoginHop(std::string_view page);

// Whether a login answer says the login worked.
bool isLoginSuccess(std::string_view answer);

// File name of the failure dump (GBK).
std::string loginFailureDumpName();

} // namespace vesk
