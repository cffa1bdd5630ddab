#pragma once

// Back ends that guard each action with a token of its own, besides the login's token,
// show it on the page from which a browser starts that action: as a hidden input of the
// action's form, or as a pair in the action's link. Its name is "e", three letters of
// the action's name from the third on, the name's length and six letters or digits
// ("edNe7" + six for AddNews); it changes at every login.

#include <string>
#include <string_view>

#include "cms/admin_site.h"

namespace vesk {

// "e" + letters 3 to 5 of the action + the action's length.
std::string actionTokenPrefix(std::string_view action);

// The action's token as a page shows it, as "&name=value"; empty when it shows none.
std::string findActionToken(std::string_view page, std::string_view action);

// Whether the admin frame's exit link carries a token of its own: the sign that the
// back end demands one on every action.
bool exitLinkHasActionToken(std::string_view adminPage);

// Remembers every token of the client's actions that the page shows.
void learnActionTokens(AdminLogin& login, std::string_view page);

// What a request of the action carries besides the login's token: nothing when the
// back end demands no action tokens; otherwise the action's token, as read before in
// this login or read now from `page` (script and query of the page that shows it,
// fetched with the login's token). Empty when that page shows none: the back end
// then refuses the action, as it would a browser's.
std::string actionToken(AdminSite& site, std::string_view action, std::string_view page);

} // namespace vesk
