#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "config/column_tree.h"

namespace vesk {

// The choices of a site's drop-downs and radio buttons. The values are the stored
// integers (and the controls' indices); a file may hold others, which are kept as they
// are and act like none of the named ones.
enum class SiteCharset : int { Utf8 = 0, Gbk = 1 };  // 编码
enum class WordMode : int {                          // 关键词方式, 标签方式
    RandomLines = 0,  // drawn from the site's list through its bag
    Automatic = 1,    // AutoKeywords over body then title
    Title = 2,        // the title as it is at that point
    Empty = 3,
};
enum class PageNameMode : int { Default = 0, TitleInitials = 1, RandomLetters = 2 };  // 文章地址
enum class RefreshMode : int { Never = 0, AfterAll = 1, AfterEach = 2 };              // 刷新HTML类型

// The date-directory formats a site's columns use: (column id, format) pairs.
using DateDirList = std::vector<std::pair<std::string, std::string>>;

// One site's settings. Text is GBK. Initial values are those the main window shows on
// the first start. The configuration keys live with the store.
struct SiteConfig {
    // Connection and login
    bool enabled = true;
    std::string domain;            // host, optionally with a sub-directory; no scheme, no outer "/"
    std::string userName = "admin";
    std::string password;          // the operator's own secret, stored as typed
    SiteCharset siteEncoding = SiteCharset::Utf8;
    std::string adminDir = "e/admin";
    int securityQuestion = 0;      // 0 none, 1..7 the back end's questions
    std::string securityAnswer;
    std::string loginAuthCode;
    bool useHttps = false;

    // Article source
    std::string articleDir;
    std::string fileFilter = "*.txt";
    int fileEncoding = 0;          // 0 detect, 1 GBK, 2 UTF-8, 3 UTF-16LE, 4 UTF-16BE
    int postLimit = 0;             // 0: every file
    float intervalMin = 0.01f;     // seconds
    float intervalMax = 0.03f;
    bool deleteAfterPost = false;
    bool firstLineTitle = false;
    bool paragraphTags = false;

    // Article metadata and form options
    std::string keywordList;       // lines joined by CR LF
    int keywordCountMin = 2;
    int keywordCountMax = 5;
    WordMode keywordMode = WordMode::Title;
    std::string tagList;
    int tagCountMin = 2;
    int tagCountMax = 5;
    WordMode tagMode = WordMode::Automatic;
    std::string authorList;
    int summaryLenMin = 100;
    int summaryLenMax = 200;
    PageNameMode urlNameMode = PageNameMode::Default;
    int urlLettersMin = 3;
    int urlLettersMax = 7;
    bool urlNoDate = true;
    std::string infoSource;
    int clicksMin = 50;
    int clicksMax = 150;
    int downloadsMin = 50;
    int downloadsMax = 150;
    bool titleBold = false;
    bool titleItalic = false;
    bool titleStrike = false;
    std::int32_t titleColor = static_cast<std::int32_t>(0xFF000000u);  // picker default: no colour
    int recommendLevel = 0;
    int headlineLevel = 0;
    int topLevel = 0;
    int accessGroup = 0;
    int deductPoints = 0;
    bool closeComments = false;
    int scheduleUnit = 0;          // 0 none, 1 s, 2 min, 3 h, 4 days
    int scheduleStep = 1;
    std::string scheduleTimeOfDay = "10:50:33";
    bool firstPostImmediate = false;
    bool keywordLinks = false;
    bool saveRemoteImages = false;
    bool watermark = false;
    bool saveRemoteFlash = false;
    std::string flashPrefix = "swfdir";
    bool imagePaging = false;
    bool bytePaging = false;
    int pageBytes = 5000;
    int thumbImageIndex = 0;
    int thumbWidth = 105;
    int thumbHeight = 118;
    RefreshMode refreshMode = RefreshMode::AfterAll;

    // Target columns
    ColumnTree columnTree;
    std::string columnIds;         // ticked ids in tree order, joined with ","
    int columnTreeSelection = -1;  // index into columnTree, -1 for none
    DateDirList columnDateDirs;

    bool operator==(const SiteConfig&) const = default;
};

// A column tree read from the back end becomes the site's: its ticked ids with it, and
// the selected column kept selected where it still exists (found by its id).
void takeColumnTree(SiteConfig& site, ColumnTree tree);

// A record with the values the main window shows on the very first start
// (placeholder domain and source address included).
SiteConfig firstStartSiteConfig();

// domain + "(" + userName + ")": the row text and the unique identity of a site.
std::string SiteKey(const SiteConfig& site);

// The settings of section 基本配置 that hold for all sites.
struct GlobalSettings {
    bool synchronousLoop = false;
    std::string loopInterval = "0.01";
    bool sequentialIndependent = true;
    std::string parallelSites = "5";
    bool globalCountEnabled = false;
    std::string globalCount = "0";
    int accessMode = 0;
    bool shutdownWhenDone = false;
    bool retryOnFailure = false;
    bool postInReadOrder = false;
    std::string importPath;
    std::string exportPath;
    bool autoStartSchedule = false;

    bool operator==(const GlobalSettings&) const = default;
};

} // namespace vesk
