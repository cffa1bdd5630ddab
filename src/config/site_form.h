#pragma once

// The values of the main window's site option controls, as the window reads them off
// its widgets, and the one mapping between them and a SiteConfig. Number boxes are
// kept as the text they show; drop-downs as their current index.

#include <cstdint>
#include <string>

#include "config/site_config.h"

namespace vesk {

struct SiteFormValues {
    // Connection and login
    std::string domain;            // 编辑框域名
    std::string userName;          // 编辑框用户
    std::string password;          // 编辑框密码
    int siteEncoding = 0;          // 组合框编码
    std::string adminDir;          // 编辑框目录
    int securityQuestion = 0;      // 组合框提问
    std::string securityAnswer;    // 编辑框答案
    std::string loginAuthCode;     // 编辑框认证码
    bool useHttps = false;         // 选择框https

    // Article source
    std::string articleDir;        // 编辑框文章目录
    std::string fileFilter;        // 编辑框文件过滤
    int fileEncoding = 0;          // 组合框文件编码
    std::string postLimit;         // 编辑框更新数量
    std::string intervalMin;       // 编辑框更新间隔1
    std::string intervalMax;       // 编辑框更新间隔2
    bool deleteAfterPost = false;  // 选择框删除已更新文章
    bool firstLineTitle = false;   // 选择框首行标题
    bool paragraphTags = false;    // 选择框段落标签

    // Article metadata and form options
    std::string keywordList;       // kept by 按钮输入关键词组
    std::string keywordCountMin, keywordCountMax;
    int keywordMode = 0;
    std::string tagList;           // kept by 按钮输入标签组
    std::string tagCountMin, tagCountMax;
    int tagMode = 0;
    std::string authorList;        // 编辑框作者组
    std::string summaryLenMin, summaryLenMax;
    bool urlDefault = true;        // 单选框默认地址
    bool urlTitleInitials = false; // 单选框标题首拼
    bool urlRandomLetters = false; // 单选框随机字母
    std::string urlLettersMin, urlLettersMax;
    bool urlNoDate = false;
    std::string infoSource;
    std::string clicksMin, clicksMax;
    std::string downloadsMin, downloadsMax;
    bool titleBold = false, titleItalic = false, titleStrike = false;
    std::int32_t titleColor = 0;   // 颜色选择器颜色
    int recommendLevel = 0, headlineLevel = 0, topLevel = 0, accessGroup = 0;
    std::string deductPoints;
    bool closeComments = false;
    int scheduleUnit = 0;
    std::string scheduleStep;
    std::string scheduleTimeOfDay;
    bool firstPostImmediate = false;
    bool keywordLinks = false, saveRemoteImages = false, watermark = false, saveRemoteFlash = false;
    std::string flashPrefix;
    bool imagePaging = false, bytePaging = false;
    std::string pageBytes;
    std::string thumbImageIndex;
    std::string thumbWidth, thumbHeight;
    int refreshMode = 0;

    // Target columns: the tree's whole content and its current item
    ColumnTree columnTree;
    int columnTreeSelection = -1;

    bool operator==(const SiteFormValues&) const = default;
};

// A fresh record from the controls: numbers from their text (0 when not a number), the
// intervals as single-precision values, domain and admin directory without scheme,
// blanks and outer slashes, an empty admin directory as "e/admin", the column ids from
// the tree's ticks. `enabled` and the date-directory formats are left at their
// initial values: the list operations decide them.
SiteConfig readFromControls(const SiteFormValues& form);
// What the controls show for a record.
SiteFormValues writeToControls(const SiteConfig& site);

// The message that refuses a record, or empty when it may be added.
std::string validateSite(const SiteConfig& site);

} // namespace vesk
