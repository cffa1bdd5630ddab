/*
 * Publishes one article by filling the back end's add form and posting it to ecmsinfo.php.
 * submitArticle drives the rest: it gets the column's date directory and action token, which may
 * each cost a page request, then builds, encodes and posts the form and looks for a success
 * message in the answer. Date formats are remembered in the site's config and so outlast a login,
 * while action tokens live in the login state and go when that is replaced.
 */
#include "cms/article_submission.h"

#include "article/article_metadata.h"
#include "cms/action_tokens.h"
#include "cms/html_elements.h"
#include "http/text_decoding.h"
#include "text/gbk.h"
#include "text/random_source.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

std::string flag(bool value) { return value ? "1" : "0"; }

// Pads to at least two digits: 7 gives "07", 12 stays "12".
std::string twoDigits(int value) {
    std::string text = IntToText(value);
    return text.size() < 2 ? "0" + text : text;
}

// The back end fetches remote images while it answers, which can take long.
constexpr float kTimeoutWithRemoteImages = 1000;
// Both limits are above zero, so adminPost uses them instead of the context's request timeout.
constexpr float kTimeoutDefault = 120;

} // namespace

// Two calls with the same input can differ, because the click and download counts are drawn at
// random within the site's ranges. The login and action tokens are not among these fields;
// submitArticle appends them after encoding.
std::vector<FormPair> buildArticleForm(const SiteConfig& site, const ArticlePost& post, std::string_view newspath,
                                       const DateTime& now) {
    // A publish time switches two fields together: checked becomes 0 and newstime carries that
    // time. Without one, checked is 1 and newstime is formatted from now.
    const bool scheduled = !post.publishTime.empty();
    // The thumbnail index feeds two fields: 2 sends getfirsttitlepic "2" and getfirsttitlespic
    // "1", 0 sends an empty value and "0", and a negative index sends an empty value and "1".
    return {
        {"enews", "AddNews"},
        {"classid", IntToText(post.columnId)},
        {"bclassid", "0"},
        {"filepass", "1374900116"},
        {"title", post.title},
        {"titlefont[b]", site.titleBold ? "b" : ""},
        {"titlefont[i]", site.titleItalic ? "i" : ""},
        {"titlefont[s]", site.titleStrike ? "s" : ""},
        {"titlecolor", titleColorText(site.titleColor)},
        {"ftitle", ""},
        {"checked", scheduled ? "0" : "1"},
        {"isgood", IntToText(site.recommendLevel)},
        {"firsttitle", IntToText(site.headlineLevel)},
        {"keyboard", post.keywords},
        {"titleurl", ""},
        {"newstime", scheduled ? post.publishTime : formatDateTime(0, {}, now)},
        {"titlepic", ""},
        {"smalltext", makeSummary(post.body, site)},
        {"writer", post.author},
        {"w_id", "选择作者"},
        {"befrom", site.infoSource},
        {"befrom_id", "选择信息来源"},
        {"newstext", post.body},
        {"dokey", flag(site.keywordLinks)},
        {"copyimg", flag(site.saveRemoteImages)},
        {"mark", flag(site.watermark)},
        {"copyflash", flag(site.saveRemoteFlash)},
        {"qz_url", site.flashPrefix},
        {"repimgnexturl", flag(site.imagePaging)},
        {"autopage", flag(site.bytePaging)},
        {"autosize", IntToText(site.pageBytes)},
        {"getfirsttitlepic", site.thumbImageIndex > 0 ? IntToText(site.thumbImageIndex) : ""},
        {"getfirsttitlespic", flag(site.thumbImageIndex != 0)},
        {"getfirsttitlespicw", IntToText(site.thumbWidth)},
        {"getfirsttitlespich", IntToText(site.thumbHeight)},
        {"istop", IntToText(site.topLevel)},
        {"newstempid", "0"},
        {"groupid", IntToText(site.accessGroup)},
        {"userfen", IntToText(site.deductPoints)},
        {"closepl", flag(site.closeComments)},
        {"onclick", IntToText(RandomBetween(site.clicksMin, site.clicksMax))},
        {"totaldown", IntToText(RandomBetween(site.downloadsMin, site.downloadsMax))},
        {"newspath", std::string(newspath)},
        {"filename", post.fileName},
        {"infotags", post.tags},
        {"info_infouptime", post.publishTime},
        {"info_infodowntime", ""},
        {"addnews", "提 交"},
    };
}

// "Y-m-d" on 7 March 2024 becomes "2024-03-07". Each letter is replaced on its own, so "yy" would
// give the year twice; other characters pass through unchanged.
std::string fillDateDirectory(std::string_view format, const DateTime& date) {
    const std::string year = IntToText(date.year);
    const std::string month = twoDigits(date.month);
    const std::string day = twoDigits(date.day);
    std::string out;
    out.reserve(format.size() + 8);
    for (size_t i = 0; i < format.size(); ++i) {
        const auto c = static_cast<unsigned char>(format[i]);
        // Trail bytes in GBK can fall in the ASCII letter range, so both bytes are copied together
        // and skipped.
        if (gbkCharLength(format, i) == 2) {  // a GBK character: its trail byte is no letter of ours
            out += format.substr(i, 2);
            ++i;
        } else if (c == 'y' || c == 'Y') {
            out += year;
        } else if (c == 'm' || c == 'M') {
            out += month;
        } else if (c == 'd' || c == 'D') {
            out += day;
        } else {
            out += format[i];
        }
    }
    return out;
}

// Columns are matched by their id as text, and the first entry found wins without a request. A
// remembered format is therefore not read again, even if the column's setting changes on the back
// end.
std::string columnDateFormat(AdminSite& site, int columnId, const AdminLog& log) {
    const std::string id = IntToText(columnId);
    for (const auto& [knownId, format] : site.config.columnDateDirs)
        if (knownId == id) return format;

    const std::string page =
        adminFetch(site, "AddClass.php?classid=" + id + "&enews=EditClass", {}, TextCharset::Detect);
    // A missing newspath field and an empty one both end up as an empty format, which
    // submitArticle turns into an empty newspath.
    const std::string format = html::inputValue(page, "newspath").value_or("");
    if (log) log("首次读取栏目日期目录格式[" + id + "]:" + format);
    // An unreadable page or an empty format is asked again for the next article.
    if (!format.empty()) site.config.columnDateDirs.emplace_back(id, format);
    return format;
}

// addFormsRead is kept per column, but the token is looked up by action name alone, so the columns
// of one login share a single AddNews entry.
std::string addArticleToken(AdminSite& site, int columnId) {
    if (!site.login.actionTokens) return {};
    if (!site.login.addFormsRead.count(columnId)) {
        const std::string form = adminFetch(site, "AddNews.php?enews=AddNews&classid=" + IntToText(columnId), {},
                                            responseCharset(site.config));
        learnActionTokens(site.login, form);
        // A form that could not be read is asked again for the next article.
        if (!findActionToken(form, "AddNews").empty()) site.login.addFormsRead.insert(columnId);
    }
    // Looked up even when the form just read held no token, so one stored earlier in this login
    // can still be used.
    const auto known = site.login.actions.find("AddNews");
    return known == site.login.actions.end() ? std::string() : known->second;
}

bool submitArticle(AdminSite& site, const ArticlePost& post, const AdminLog& log) {
    // Read once, so the date directory and the article's time agree even if the requests below run
    // past midnight.
    const DateTime now = site.context.now();
    std::string newspath;
    if (!site.config.urlNoDate) {
        const std::string format = columnDateFormat(site, post.columnId, log);
        if (!format.empty()) newspath = fillDateDirectory(format, now);
    }
    // Has to come before the post, as this may fetch the add form that shows the token.
    const std::string actionToken = addArticleToken(site, post.columnId);
    // Both tokens are ready-made pieces of query, so they are joined on after encoding; encoding
    // them would turn their separators into data.
    const std::string body =
        encodeFormList(buildArticleForm(site.config, post, newspath, now), site.config.siteEncoding) +
        site.login.token + actionToken;
    const float timeout = site.config.saveRemoteImages ? kTimeoutWithRemoteImages : kTimeoutDefault;
    const std::string answer = adminPost(site, "ecmsinfo.php", body, responseCharset(site.config), timeout);
    // Any one of the three messages counts as success. An empty answer, as after a failed request,
    // matches none and gives false.
    return ContainsText(answer, "增加信息成功") || ContainsText(answer, "发布信息成功") ||
           ContainsText(answer, "信息发布成功");
}

} // namespace vesk
