#pragma once

// Where each field of a SiteConfig lives in the configuration file: one table of
// (key, field) pairs in the order in which a site section is written. Loading and
// saving a site are both driven by it.

#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "config/config_file.h"
#include "config/site_config.h"

namespace vesk {

// The field a key holds; its type says how it is stored: text, a number (int, a choice
// stored as its integer, or a single-precision value widened to double), "真"/"假", the
// id|format lines of the date directories, or the column tree in a side file.
using SiteFieldMember =
    std::variant<std::string SiteConfig::*, int SiteConfig::*, SiteCharset SiteConfig::*, WordMode SiteConfig::*,
                 PageNameMode SiteConfig::*, RefreshMode SiteConfig::*, float SiteConfig::*, bool SiteConfig::*,
                 DateDirList SiteConfig::*, ColumnTree SiteConfig::*>;

struct SiteField {
    const char* key;  // GBK
    SiteFieldMember member;
};

// Every stored field, in write order.
std::span<const SiteField> siteFields();

// "站点序号_" + n, the section of the n-th site (1-based).
std::string siteSectionName(int n);

// Writes every key of the site into section siteSectionName(n).
void writeSiteSection(ConfigFile& file, int n, const SiteConfig& site);
// Writes only its date directories there, as writeSiteSection writes them.
void writeSiteDateDirs(ConfigFile& file, int n, const SiteConfig& site);
// Reads section siteSectionName(n): a missing key gives the empty, zero or false value,
// except the admin directory, which is never empty.
SiteConfig readSiteSection(ConfigFile& file, int n);

// The stored form of the date directories: id + "|" + format + CR LF per pair, and back
// (lines with an empty id are dropped).
std::string joinDateDirs(const DateDirList& dirs);
DateDirList splitDateDirs(std::string_view text);

// A stored number as an int field holds it (0 for what is no number, clamped to range).
int configNumberToInt(double value);

} // namespace vesk
