/*
 * Carries a site record to its section of the configuration file and back. One table pairs each
 * key with a pointer to the record's member; the writer and the reader both walk it, and
 * std::visit picks the stored form from the member's type, so the two directions share keys and
 * order. Each of them selects the section on the ConfigFile first, because the calls that follow
 * pass only a key. The date directories can also be written alone, through the same table.
 */
#include "config/site_fields.h"

#include <climits>
#include <cmath>

#include "text/text_helpers.h"

namespace vesk {
namespace {

constexpr std::string_view kDefaultAdminDir = "e/admin";

// Merges the call operators of several lambdas into one object, so that std::visit selects by the
// member pointer's type. A variant alternative that no lambda accepts is a compile error, in the
// writer as well as in the reader.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Deduces the bases from the lambdas in the braces, whose types have no names to write out.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// A member missing here is neither saved nor loaded and has its initial value after a read. Keys
// must differ, since two entries with one key would share one stored value.
const SiteField kSiteFields[] = {
    {"目录日期", &SiteConfig::columnDateDirs},
    {"启用", &SiteConfig::enabled},
    {"用户", &SiteConfig::userName},
    {"密码", &SiteConfig::password},
    {"域名", &SiteConfig::domain},
    {"编码", &SiteConfig::siteEncoding},
    {"目录", &SiteConfig::adminDir},
    {"提问", &SiteConfig::securityQuestion},
    {"答案", &SiteConfig::securityAnswer},
    {"HTTPS", &SiteConfig::useHttps},
    {"认证码", &SiteConfig::loginAuthCode},
    {"关键词数据", &SiteConfig::keywordList},
    {"关键词数1", &SiteConfig::keywordCountMin},
    {"关键词数2", &SiteConfig::keywordCountMax},
    {"关键词方式", &SiteConfig::keywordMode},
    {"标签数据", &SiteConfig::tagList},
    {"标签数1", &SiteConfig::tagCountMin},
    {"标签数2", &SiteConfig::tagCountMax},
    {"标签方式", &SiteConfig::tagMode},
    {"作者数据", &SiteConfig::authorList},
    {"内容摘要数1", &SiteConfig::summaryLenMin},
    {"内容摘要数2", &SiteConfig::summaryLenMax},
    {"文章地址", &SiteConfig::urlNameMode},
    {"地址无日期", &SiteConfig::urlNoDate},
    {"字母数1", &SiteConfig::urlLettersMin},
    {"字母数2", &SiteConfig::urlLettersMax},
    {"信息来源", &SiteConfig::infoSource},
    {"点击数1", &SiteConfig::clicksMin},
    {"点击数2", &SiteConfig::clicksMax},
    {"下载数1", &SiteConfig::downloadsMin},
    {"下载数2", &SiteConfig::downloadsMax},
    {"粗体", &SiteConfig::titleBold},
    {"斜体", &SiteConfig::titleItalic},
    {"删除线", &SiteConfig::titleStrike},
    {"颜色", &SiteConfig::titleColor},
    {"推荐类型", &SiteConfig::recommendLevel},
    {"置顶类型", &SiteConfig::topLevel},
    {"头条类型", &SiteConfig::headlineLevel},
    {"权限设置", &SiteConfig::accessGroup},
    {"扣除点数", &SiteConfig::deductPoints},
    {"关闭评论", &SiteConfig::closeComments},
    {"定时类型", &SiteConfig::scheduleUnit},
    {"定时值", &SiteConfig::scheduleStep},
    {"当天时间", &SiteConfig::scheduleTimeOfDay},
    {"首篇立即显示", &SiteConfig::firstPostImmediate},
    {"关键字替换", &SiteConfig::keywordLinks},
    {"远程保存图片", &SiteConfig::saveRemoteImages},
    {"加水印", &SiteConfig::watermark},
    {"远程保存Flash", &SiteConfig::saveRemoteFlash},
    {"Flash前缀", &SiteConfig::flashPrefix},
    {"图片分页", &SiteConfig::imagePaging},
    {"字节分页", &SiteConfig::bytePaging},
    {"分页字节数", &SiteConfig::pageBytes},
    {"缩略图序号", &SiteConfig::thumbImageIndex},
    {"缩略图宽", &SiteConfig::thumbWidth},
    {"缩略图高", &SiteConfig::thumbHeight},
    {"栏目数据", &SiteConfig::columnTree},
    {"栏目ID", &SiteConfig::columnIds},
    {"栏目选择项", &SiteConfig::columnTreeSelection},
    {"文章目录", &SiteConfig::articleDir},
    {"文件编码", &SiteConfig::fileEncoding},
    {"文件过滤", &SiteConfig::fileFilter},
    {"更新数量", &SiteConfig::postLimit},
    {"更新间隔1", &SiteConfig::intervalMin},
    {"更新间隔2", &SiteConfig::intervalMax},
    {"更新后删除", &SiteConfig::deleteAfterPost},
    {"首行标题", &SiteConfig::firstLineTitle},
    {"段落标签", &SiteConfig::paragraphTags},
    {"刷新HTML类型", &SiteConfig::refreshMode},
};

} // namespace

std::span<const SiteField> siteFields() { return kSiteFields; }

std::string siteSectionName(int n) { return "站点序号_" + IntToText(n); }

// Converting a double outside the int range is undefined, so the bounds are tested before the
// cast. NaN compares false with both bounds and needs its own test first. The cast drops the
// fraction: 3.9 gives 3, -3.9 gives -3, and 1e12 gives INT_MAX.
int configNumberToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// The last pair ends in CR LF too: id 12 with format Y-m becomes "12|Y-m" and CR LF. An empty list
// gives an empty text.
std::string joinDateDirs(const DateDirList& dirs) {
    std::string out;
    for (const auto& [id, format] : dirs) {
        out += id;
        out += '|';
        out += format;
        out += "\r\n";
    }
    return out;
}

DateDirList splitDateDirs(std::string_view text) {
    DateDirList dirs;
    for (const std::string& line : SplitText(text, "\r\n")) {
        const std::vector<std::string> parts = SplitText(line, "|");
        // Reading parts[0] relies on SplitText giving at least one part, even for an empty line.
        // The line "12" has no second part and is kept as id 12 with an empty format.
        if (parts[0].empty()) continue;
        dirs.emplace_back(parts[0], parts.size() > 1 ? parts[1] : std::string());
    }
    return dirs;
}

void writeSiteSection(ConfigFile& file, int n, const SiteConfig& site) {
    file.setSection(siteSectionName(n));
    for (const SiteField& f : kSiteFields) {
        std::visit(Overloaded{
                       [&](std::string SiteConfig::*m) { file.writeText(f.key, site.*m); },
                       [&](int SiteConfig::*m) { file.writeNumber(f.key, site.*m); },
                       [&]<class Choice>(Choice SiteConfig::*m) requires std::is_enum_v<Choice> {
                           // The constraint limits this generic lambda to the enum members; int
                           // members go to the plain overload above. WordMode::Title is stored as
                           // 2.
                           file.writeNumber(f.key, static_cast<int>(site.*m));
                       },
                       [&](float SiteConfig::*m) { file.writeNumber(f.key, static_cast<double>(site.*m)); },
                       [&](bool SiteConfig::*m) { file.writeBool(f.key, site.*m); },
                       [&](DateDirList SiteConfig::*m) { file.writeText(f.key, joinDateDirs(site.*m)); },
                       [&](ColumnTree SiteConfig::*m) { file.writeBytes(f.key, serializeColumnTree(site.*m)); },
                   },
                   f.member);
    }
}

void writeSiteDateDirs(ConfigFile& file, int n, const SiteConfig& site) {
    file.setSection(siteSectionName(n));
    // get_if gives a pointer to the stored member pointer, or null for a field of another type.
    // Hence the two stars: the inner one fetches the member pointer, the outer one applies it to
    // the site.
    for (const SiteField& f : kSiteFields)
        if (const auto m = std::get_if<DateDirList SiteConfig::*>(&f.member))
            file.writeText(f.key, joinDateDirs(site.**m));
}

// Each field in the table is assigned, so the initial values of SiteConfig do not stand in for
// missing keys.
SiteConfig readSiteSection(ConfigFile& file, int n) {
    file.setSection(siteSectionName(n));
    SiteConfig site;
    for (const SiteField& f : kSiteFields) {
        std::visit(Overloaded{
                       [&](std::string SiteConfig::*m) { site.*m = file.readText(f.key); },
                       [&](int SiteConfig::*m) { site.*m = configNumberToInt(file.readNumber(f.key)); },
                       [&]<class Choice>(Choice SiteConfig::*m) requires std::is_enum_v<Choice> {
                           // The enums have int as their fixed underlying type, so the cast is
                           // defined for every int. A stored 9 stays 9 and is written back as 9.
                           site.*m = static_cast<Choice>(configNumberToInt(file.readNumber(f.key)));
                       },
                       [&](float SiteConfig::*m) { site.*m = static_cast<float>(file.readNumber(f.key)); },
                       [&](bool SiteConfig::*m) { site.*m = file.readBool(f.key); },
                       [&](DateDirList SiteConfig::*m) { site.*m = splitDateDirs(file.readText(f.key)); },
                       [&](ColumnTree SiteConfig::*m) { site.*m = parseColumnTree(file.readBytes(f.key)); },
                   },
                   f.member);
    }
    // Runs after the loop because the loop overwrites the member's own default; a key stored with
    // an empty value gets the fallback as well.
    if (site.adminDir.empty()) site.adminDir = kDefaultAdminDir;
    return site;
}

} // namespace vesk
