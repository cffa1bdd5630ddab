#pragma once

// What the program loads from and saves to its configuration file as a whole: the
// global settings of section 基本配置, the site list (section 站点配置 and one section
// 站点序号_<n> per site), and the clean-up of sections left by removed sites. Every
// save is one batch: the file is written once.

#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/site_config.h"
#include "config/site_list.h"

namespace vesk {

struct SiteListLoad {
    int added = 0;        // sites appended to the list
    int currentRow = -1;  // the row saved as current (现行项), for the caller to select
    // Side files that could not be read (ConfigFile::takeReadProblems): their sites got
    // an empty tree.
    std::vector<std::string> unreadSideFiles;
};

// Appends the sites of the file to the list, with their ticks and column trees; the
// list's current row is left alone.
SiteListLoad loadSiteList(ConfigFile& file, SiteList& list);
// Writes the count, the current row and every site in list order.
bool saveSiteList(ConfigFile& file, const SiteList& list);
// Writes the date directories of the given sites (those still in the list) into their
// sections, and nothing else: what a run learned, without the whole list.
bool saveColumnDateDirs(ConfigFile& file, const SiteList& list, const std::vector<SiteId>& sites);

// The settings as stored, each missing key keeping the value of `shown` (what the
// controls show now).
GlobalSettings loadGlobalSettings(ConfigFile& file, const GlobalSettings& shown);
// Every key but 自动开启计划任务, which is written on its own on every click of its box.
bool saveGlobalSettings(ConfigFile& file, const GlobalSettings& settings);
bool saveAutoStartSchedule(ConfigFile& file, bool autoStart);
// The stored 自动开启计划任务, or `shown` when it is missing.
bool loadAutoStartSchedule(ConfigFile& file, bool shown);

// The global save: the global settings, then the site list.
bool globalSave(ConfigFile& file, const GlobalSettings& settings, const SiteList& list);

// At exit: removes 站点序号_<n> for n = siteCount+1, +2, ... up to the first one that
// does not exist (their side files stay). Returns how many went.
int removeStaleSiteSections(ConfigFile& file, int siteCount);

} // namespace vesk
