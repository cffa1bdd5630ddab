/*
 * Moves sites in bulk in two ways: whole site files are read into or saved from a SiteList, and
 * single text lines become sites one at a time. A line is split, checked, copied into the form and
 * added through SiteList::addSite, so it meets the same validation and duplicate check as a site
 * added from the window. Only then are its fields written into the new record, since the form step
 * carries just five of them. BatchSiteImport keeps the counters and the failures from line to
 * line.
 */
#include "config/site_import.h"

#include <string>
#include <utility>

#include "config/config_file.h"
#include "config/config_store.h"
#include "text/text_helpers.h"

namespace vesk {

SiteFileResult importSiteFile(std::string_view path, SiteList& list) {
    ConfigFile file;
    if (file.open(path, ConfigAccess::ReadOnly) != ConfigOpenResult::Opened)
        return {false, 0, "无法读取站点配置文件：" + std::string(path) + "（" + file.openFailure() + "）"};
    // Remembered before loading and put back afterwards, so the window stays on its row;
    // setCurrentRow tells the observer nothing when the row is the same.
    const int current = list.currentRow();
    const SiteListLoad load = loadSiteList(file, list);
    list.setCurrentRow(current);
    // Their sites came in with an empty tree.
    return {true, load.added, JoinText(load.unreadSideFiles, "\r\n")};
}

SiteFileResult exportSiteFile(std::string_view path, const SiteList& list, ConfigReporter* reporter) {
    ConfigFile file;
    switch (file.open(path)) {
    case ConfigOpenResult::InUse: return {false, 0, configInUseMessage(path)};
    case ConfigOpenResult::Failed: return {false, 0, "无法写入站点配置文件：" + std::string(path)};
    case ConfigOpenResult::Opened: break;
    }
    // Attached only after a successful open: a failed open is told by the returned message, a
    // failed save by the reporter.
    file.setReporter(reporter);
    if (!saveSiteList(file, list)) return {false, 0, {}};  // the reporter has told the user
    return {true, 0, "导出站点配置成功：" + std::string(path) + "\r\n\r\n下次你可以重新导入进来！"};
}

namespace {

// The names of the fields, as the prompt gives them.
constexpr const char* kFieldNames[SiteImportLine::kFieldCount] = {
    "域名", "用户", "密码", "编码", "目录", "提问", "安全答案", "认证码", "文章目录", "文件编码", "文件过滤",
    "更新数量", "删除已更新文章", "每篇间隔秒1", "每篇间隔秒2", "文章首行当标题", "加网页段落标签", "使用HTTPS发布"};

// The longest pause between two articles a site may ask for: a day.
constexpr double kMaxIntervalSeconds = 86400;

// Digits only, so a sign, blank or point refuses the text. The limit of 9 digits comes before
// std::stoll, which therefore cannot overflow. Leading zeros are allowed: "007" passes for a
// maximum of 7.
bool wholeNumberUpTo(std::string_view text, long long max) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    return std::stoll(std::string(text)) <= max;
}

// Digits with at most one point in them, as a box of seconds shows them.
bool secondsUpTo(std::string_view text, double max) {
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view d) { return d.find_first_not_of("0123456789") == std::string_view::npos; };
    // One side of the point may be empty, but not both, so "." is refused. A second point ends up
    // in the fraction and fails the digit test: "1.2.3" leaves "2.3".
    if (whole.empty() && fraction.empty()) return false;
    if (!digits(whole) || !digits(fraction) || whole.size() > 9) return false;
    return TextToDouble(text) <= max;
}

} // namespace

std::string importLineProblem(const SiteImportLine& line) {
    // The cast below matters where char is signed: bytes from 0x80 up, as in Chinese text, would
    // be negative and count as control characters.
    for (int n = 1; n <= SiteImportLine::kFieldCount; ++n)
        for (const char c : line.field(n))
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                return std::string(kFieldNames[n - 1]) + "含有控制字符";
    // The drop-downs' indices, and numbers as their boxes take them.
    struct Choice {
        int field;
        int last;
    };
    // Each pair is a field number and its last index, so field 4 takes 0 or 1. An empty field
    // passes, because applying the line leaves that setting as it was.
    for (const Choice c : {Choice{4, 1}, Choice{6, 7}, Choice{10, 4}}) {
        const std::string& text = line.field(c.field);
        if (!text.empty() && !wholeNumberUpTo(text, c.last))
            return std::string(kFieldNames[c.field - 1]) + "须为 0 到 " + IntToText(c.last) + " 的整数：" + text;
    }
    if (const std::string& text = line.field(12); !text.empty() && !wholeNumberUpTo(text, 999999999))
        return std::string(kFieldNames[11]) + "须为不小于 0 的整数：" + text;
    for (const int n : {14, 15})
        if (const std::string& text = line.field(n); !text.empty() && !secondsUpTo(text, kMaxIntervalSeconds))
            return std::string(kFieldNames[n - 1]) + "须为 0 到 86400 的秒数：" + text;
    return {};
}

SiteImportLine parseSiteImportLine(std::string_view text) {
    SiteImportLine line;
    const std::vector<std::string> parts = SplitText(text, "|");
    // Stops at the shorter side: "a|b" fills fields 1 and 2 and leaves the other 16 empty.
    for (size_t i = 0; i < parts.size() && i < line.fields.size(); ++i) line.fields[i] = parts[i];
    return line;
}

// The domain is assigned even when empty, so a line without one cannot take over the domain still
// in the form.
void applyImportLineToForm(const SiteImportLine& line, SiteFormValues& form) {
    form.domain = line.field(1);
    if (!line.field(2).empty()) form.userName = line.field(2);
    if (!line.field(3).empty()) form.password = line.field(3);
    if (!line.field(4).empty()) form.siteEncoding = TextToInt(line.field(4));
    if (!line.field(5).empty()) form.adminDir = line.field(5);
}

void applyImportLineToSite(const SiteImportLine& line, SiteConfig& site) {
    const auto text = [&](int n, std::string& to) {
        if (!line.field(n).empty()) to = line.field(n);
    };
    const auto integer = [&](int n, int& to) {
        if (!line.field(n).empty()) to = TextToInt(line.field(n));
    };
    // A template, so that it can cast to whatever type the setting has. The index is not checked
    // here; importLineProblem must have accepted the line first.
    const auto choice = [&]<class Choice>(int n, Choice& to) {
        if (!line.field(n).empty()) to = static_cast<Choice>(TextToInt(line.field(n)));
    };
    const auto single = [&](int n, float& to) {
        if (!line.field(n).empty()) to = TextToFloat(line.field(n));
    };
    // A given flag can also switch a setting off, while an empty field leaves it alone.
    const auto flag = [&](int n, bool& to) {
        if (!line.field(n).empty()) to = line.field(n) == boolText(true);
    };
    site.domain = line.field(1);
    text(2, site.userName);
    text(3, site.password);
    choice(4, site.siteEncoding);
    text(5, site.adminDir);
    integer(6, site.securityQuestion);
    text(7, site.securityAnswer);
    text(8, site.loginAuthCode);
    text(9, site.articleDir);
    integer(10, site.fileEncoding);
    text(11, site.fileFilter);
    integer(12, site.postLimit);
    flag(13, site.deleteAfterPost);
    single(14, site.intervalMin);
    single(15, site.intervalMax);
    flag(16, site.firstLineTitle);
    flag(17, site.paragraphTags);
    flag(18, site.useHttps);
}

int BatchSiteImport::addLine(SiteList& list, SiteFormValues& form, std::string_view text) {
    // Counted before any check, so refused lines use up a number too and lineNumber matches the
    // input.
    ++lines_;
    const auto failed = [&](std::string reason) {
        failures_ += text;
        failures_ += "\r\n";
        failedLines_.push_back({lines_, std::string(text), std::move(reason)});
        return -1;
    };
    const SiteImportLine line = parseSiteImportLine(text);
    // A value no control of the window can hold never reaches the form.
    if (std::string why = importLineProblem(line); !why.empty()) return failed(std::move(why));
    applyImportLineToForm(line, form);
    // The form has already changed by now, so a refusal here leaves the line's values in it.
    const SiteOpResult added = list.addSite(form);
    // A duplicate's message is a question whose first line says what is wrong.
    if (!added.ok()) return failed(added.message.substr(0, added.message.find("\r\n")));
    ++imported_;
    // A copy, since the list hands out const records only; replaceConfig puts it back, which
    // updates the key index and tells the observer.
    SiteConfig site = list.config(added.row);
    applyImportLineToSite(line, site);
    list.replaceConfig(added.row, site);
    // The row is already current; selecting it without keys also moves the click anchor there and
    // changes no ticks.
    list.selectRow(added.row);
    form = writeToControls(site);
    return added.row;
}

std::string BatchSiteImport::summary(int rowCount) const {
    return "导入完成：导入了 " + IntToText(imported_) + " 个站点，现在总共有 " + IntToText(rowCount) + " 个站点";
}

} // namespace vesk
