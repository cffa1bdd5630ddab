#pragma once

// The percent-encoding of every form body and query value sent to a back end.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/site_config.h"

namespace vesk {

// GBK text percent-encoded. utf8: the bytes of its UTF-8 form (a NUL byte is dropped),
// otherwise the GBK bytes. Unless encodeAll, ASCII letters, digits, ".", "_" and "-"
// stay as they are; every other byte becomes "%" and two upper-case hex digits.
std::string encodeForm(std::string_view text, bool utf8, bool encodeAll = false);

// "%" and two hex digits (either case) become that byte; everything else is kept.
// fromUtf8: the result is then read as UTF-8 and converted to GBK.
std::string decodePercent(std::string_view text, bool fromUtf8 = false);

// One form field; the value is GBK text.
using FormPair = std::pair<std::string, std::string>;

// "name=value" pairs joined by "&", each value through encodeForm (utf8 for a UTF-8 site,
// SiteCharset::Utf8). Pairs whose name or value is empty are left out.
std::string encodeFormList(const std::vector<FormPair>& pairs, SiteCharset siteEncoding);

} // namespace vesk
