#pragma once

// Text files written by hand in another form than the program's own (GBK, lines ended
// by CR LF), and the warning for a configuration that reads as no site at all because
// of it: typically one an editor saved as UTF-8 or with LF line ends, whose sites are
// all there but unseen.

#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// What makes a text file other than the GBK text with CR LF line ends that the program
// writes: "UTF-16 编码" or "UTF-8 编码", "LF 换行", "CR 换行", in that order. Empty
// for GBK with CR LF line ends (or no line end at all).
std::vector<std::string> foreignTextTraits(std::string_view bytes);
// The line-end part of that alone, for a text already decoded.
std::vector<std::string> lineEndTraits(std::string_view text);
// The traits joined for a sentence: "UTF-8 编码、LF 换行".
std::string joinTraits(const std::vector<std::string>& traits);

// Empty when sites were read, when the file is empty (a new configuration), or when it
// is GBK with CR LF lines and really holds no site.
std::string unreadSitesWarning(std::string_view path, std::string_view fileText, int sitesRead);

} // namespace vesk
