#pragma once

#include <string>
#include <string_view>

#include "cms/admin_site.h"

namespace vesk {

// Logs in to the site's back end as its login form would, in the site's session.
// On success the token the back end demands on admin links is in site.adminToken
// (empty for back ends without one). On failure the back end's answer is written to
// the failure dump in context.programDir and false comes back. No retry.
bool login(AdminSite& site);

// The login form body; each value percent-encoded on its own.
std::string loginFormBody(const SiteConfig& site);

// The token of a login answer and of the admin page that follows it: the part
// that every later admin address ends with.
std::string tokenFromLoginAnswer(std::string_view answer);
std::string tokenFromAdminPage(std::string_view adminPage, const std::string& token);

// Whether a login answer says the login worked.
bool isLoginSuccess(std::string_view answer);

// File name of the failure dump (GBK).
std::string loginFailureDumpName();

} // namespace vesk
