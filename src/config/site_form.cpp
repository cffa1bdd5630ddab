#include "config/site_form.h"

#include <charconv>

#include "text/text_helpers.h"

namespace vesk {
namespace {

std::string floatText(float value) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

} // namespace

SiteConfig readFromControls(const SiteFormValues& f) {
    SiteConfig s;
    s.domain = BareUrl(f.domain);
    s.userName = f.userName;
    s.password = f.password;
    s.siteEncoding = f.siteEncoding;
    s.adminDir = BareUrl(f.adminDir);
    if (s.adminDir.empty()) s.adminDir = "e/admin";
    s.securityQuestion = f.securityQuestion;
    s.securityAnswer = f.securityAnswer;
    s.loginAuthCode = f.loginAuthCode;
    s.useHttps = f.useHttps;

    s.articleDir = f.articleDir;
    s.fileFilter = f.fileFilter;
    s.fileEncoding = f.fileEncoding;
    s.postLimit = TextToInt(f.postLimit);
    s.intervalMin = TextToFloat(f.intervalMin);
    s.intervalMax = TextToFloat(f.intervalMax);
    s.deleteAfterPost = f.deleteAfterPost;
    s.firstLineTitle = f.firstLineTitle;
    s.paragraphTags = f.paragraphTags;

    s.keywordList = f.keywordList;
    s.keywordCountMin = TextToInt(f.keywordCountMin);
    s.keywordCountMax = TextToInt(f.keywordCountMax);
    s.keywordMode = f.keywordMode;
    s.tagList = f.tagList;
    s.tagCountMin = TextToInt(f.tagCountMin);
    s.tagCountMax = TextToInt(f.tagCountMax);
    s.tagMode = f.tagMode;
    s.authorList = f.authorList;
    s.summaryLenMin = TextToInt(f.summaryLenMin);
    s.summaryLenMax = TextToInt(f.summaryLenMax);
    s.urlNameMode = f.urlRandomLetters ? 2 : f.urlTitleInitials ? 1 : 0;
    s.urlLettersMin = TextToInt(f.urlLettersMin);
    s.urlLettersMax = TextToInt(f.urlLettersMax);
    s.urlNoDate = f.urlNoDate;
    s.infoSource = f.infoSource;
    s.clicksMin = TextToInt(f.clicksMin);
    s.clicksMax = TextToInt(f.clicksMax);
    s.downloadsMin = TextToInt(f.downloadsMin);
    s.downloadsMax = TextToInt(f.downloadsMax);
    s.titleBold = f.titleBold;
    s.titleItalic = f.titleItalic;
    s.titleStrike = f.titleStrike;
    s.titleColor = f.titleColor;
    s.recommendLevel = f.recommendLevel;
    s.headlineLevel = f.headlineLevel;
    s.topLevel = f.topLevel;
    s.accessGroup = f.accessGroup;
    s.deductPoints = TextToInt(f.deductPoints);
    s.closeComments = f.closeComments;
    s.scheduleUnit = f.scheduleUnit;
    s.scheduleStep = TextToInt(f.scheduleStep);
    s.scheduleTimeOfDay = f.scheduleTimeOfDay;
    s.firstPostImmediate = f.firstPostImmediate;
    s.keywordLinks = f.keywordLinks;
    s.saveRemoteImages = f.saveRemoteImages;
    s.watermark = f.watermark;
    s.saveRemoteFlash = f.saveRemoteFlash;
    s.flashPrefix = f.flashPrefix;
    s.imagePaging = f.imagePaging;
    s.bytePaging = f.bytePaging;
    s.pageBytes = TextToInt(f.pageBytes);
    s.thumbImageIndex = TextToInt(f.thumbImageIndex);
    s.thumbWidth = TextToInt(f.thumbWidth);
    s.thumbHeight = TextToInt(f.thumbHeight);
    s.refreshMode = f.refreshMode;

    s.columnTree = f.columnTree;
    s.columnTreeSelection = f.columnTreeSelection;
    s.columnIds = tickedColumnIds(f.columnTree);
    return s;
}

SiteFormValues writeToControls(const SiteConfig& s) {
    SiteFormValues f;
    f.domain = s.domain;
    f.userName = s.userName;
    f.password = s.password;
    f.siteEncoding = s.siteEncoding;
    f.adminDir = s.adminDir;
    f.securityQuestion = s.securityQuestion;
    f.securityAnswer = s.securityAnswer;
    f.loginAuthCode = s.loginAuthCode;
    f.useHttps = s.useHttps;

    f.articleDir = s.articleDir;
    f.fileFilter = s.fileFilter;
    f.fileEncoding = s.fileEncoding;
    f.postLimit = IntToText(s.postLimit);
    f.intervalMin = floatText(s.intervalMin);
    f.intervalMax = floatText(s.intervalMax);
    f.deleteAfterPost = s.deleteAfterPost;
    f.firstLineTitle = s.firstLineTitle;
    f.paragraphTags = s.paragraphTags;

    f.keywordList = s.keywordList;
    f.keywordCountMin = IntToText(s.keywordCountMin);
    f.keywordCountMax = IntToText(s.keywordCountMax);
    f.keywordMode = s.keywordMode;
    f.tagList = s.tagList;
    f.tagCountMin = IntToText(s.tagCountMin);
    f.tagCountMax = IntToText(s.tagCountMax);
    f.tagMode = s.tagMode;
    f.authorList = s.authorList;
    f.summaryLenMin = IntToText(s.summaryLenMin);
    f.summaryLenMax = IntToText(s.summaryLenMax);
    f.urlDefault = s.urlNameMode != 1 && s.urlNameMode != 2;
    f.urlTitleInitials = s.urlNameMode == 1;
    f.urlRandomLetters = s.urlNameMode == 2;
    f.urlLettersMin = IntToText(s.urlLettersMin);
    f.urlLettersMax = IntToText(s.urlLettersMax);
    f.urlNoDate = s.urlNoDate;
    f.infoSource = s.infoSource;
    f.clicksMin = IntToText(s.clicksMin);
    f.clicksMax = IntToText(s.clicksMax);
    f.downloadsMin = IntToText(s.downloadsMin);
    f.downloadsMax = IntToText(s.downloadsMax);
    f.titleBold = s.titleBold;
    f.titleItalic = s.titleItalic;
    f.titleStrike = s.titleStrike;
    f.titleColor = s.titleColor;
    f.recommendLevel = s.recommendLevel;
    f.headlineLevel = s.headlineLevel;
    f.topLevel = s.topLevel;
    f.accessGroup = s.accessGroup;
    f.deductPoints = IntToText(s.deductPoints);
    f.closeComments = s.closeComments;
    f.scheduleUnit = s.scheduleUnit;
    f.scheduleStep = IntToText(s.scheduleStep);
    f.scheduleTimeOfDay = s.scheduleTimeOfDay;
    f.firstPostImmediate = s.firstPostImmediate;
    f.keywordLinks = s.keywordLinks;
    f.saveRemoteImages = s.saveRemoteImages;
    f.watermark = s.watermark;
    f.saveRemoteFlash = s.saveRemoteFlash;
    f.flashPrefix = s.flashPrefix;
    f.imagePaging = s.imagePaging;
    f.bytePaging = s.bytePaging;
    f.pageBytes = IntToText(s.pageBytes);
    // No thumbnail is shown as an empty box.
    f.thumbImageIndex = s.thumbImageIndex == 0 ? std::string() : IntToText(s.thumbImageIndex);
    f.thumbWidth = IntToText(s.thumbWidth);
    f.thumbHeight = IntToText(s.thumbHeight);
    f.refreshMode = s.refreshMode;

    f.columnTree = s.columnTree;
    f.columnTreeSelection = s.columnTreeSelection;
    return f;
}

std::string validateSite(const SiteConfig& site) {
    if (BareUrl(site.domain).empty()) return "域名不能为空！";
    if (site.userName.empty()) return "用户不能为空！";
    if (site.password.empty()) return "密码不能为空！";
    return {};
}

} // namespace vesk
