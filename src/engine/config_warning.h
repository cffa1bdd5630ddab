#pragma once

// The warning for a configuration that reads as no site at all because it is not the
// text the store reads (GBK, lines ended by CR LF): typically one an editor saved as
// UTF-8 or with LF line ends, whose sites are all there but unseen.

#include <string>
#include <string_view>

namespace vesk {

// Empty when sites were read, when the file is empty (a new configuration), or when it
// is GBK with CR LF lines and really holds no site.
std::string unreadSitesWarning(std::string_view path, std::string_view fileText, int sitesRead);

} // namespace vesk
