#pragma once

// Moving many sites at once: export of the site list to a configuration file of the
// user's choice, import of such a file, and the lines of the batch import (one site per
// line, 18 fields separated by "|"). The dialogs and the batch window belong to the
// window layer; these are the operations they drive.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "config/site_form.h"
#include "config/site_list.h"

namespace vesk {

struct SiteFileResult {
    bool ok = false;
    int added = 0;        // import: sites appended
    std::string message;  // to show; empty when there is nothing to say
};

// Appends the sites of a site file (its column trees from the side files beside it),
// with their ticks, without a duplicate check; the current row does not change.
SiteFileResult importSiteFile(std::string_view path, SiteList& list);
// Saves the whole list into the file (created when missing; other content kept),
// side files beside it included.
SiteFileResult exportSiteFile(std::string_view path, const SiteList& list, ConfigReporter* reporter = nullptr);

// One batch import line: fields 1..18 (域名 用户 密码 编码 目录 提问 安全答案 认证码
// 文章目录 文件编码 文件过滤 更新数量 删除已更新文章 每篇间隔秒1 每篇间隔秒2 文章首行当标题
// 加网页段落标签 使用HTTPS发布); missing trailing fields are empty, later ones ignored.
struct SiteImportLine {
    static constexpr int kFieldCount = 18;
    std::array<std::string, kFieldCount> fields;
    const std::string& field(int number) const { return fields[static_cast<size_t>(number - 1)]; }
};

SiteImportLine parseSiteImportLine(std::string_view line);
// Why the line holds a value no control of the main window can hold, or empty: a
// control character in any field (a line of "\r" made a site of a blank domain); 编码,
// 提问 and 文件编码 outside their drop-downs' indices; 更新数量 that is no whole number
// from 0; an interval that is no number of seconds from 0 to a day.
std::string importLineProblem(const SiteImportLine& line);
// What the line puts into the main window before the site is added: the domain always,
// user name, password, admin directory and site encoding when given.
void applyImportLineToForm(const SiteImportLine& line, SiteFormValues& form);
// What the line sets in the added record: the domain, and every other field that is
// given, with its conversion (flags are true exactly for "真").
void applyImportLineToSite(const SiteImportLine& line, SiteConfig& site);

// The batch import of many lines, one at a time, through the main window's form.
class BatchSiteImport {
public:
    // Puts the line into the form, adds the site silently, sets the record's fields from
    // the line and leaves the form showing the new record (its row is current). Returns
    // the new row, or -1 when the line could not be added (it joins the failures; a line
    // with a value the window could not hold leaves the form as it was). The
    // caller then reads the column tree into form.columnTree if asked and modifies the
    // row silently with the form (modifySite(form, false, row)).
    int addLine(SiteList& list, SiteFormValues& form, std::string_view line);

    struct Failure {
        int lineNumber = 0;   // 1 for the first line given to addLine
        std::string line;
        std::string reason;   // the refusal's message, its first line
    };

    int imported() const { return imported_; }
    // Every line that failed, each followed by CR LF, in input order.
    const std::string& failures() const { return failures_; }
    // The same lines with their numbers and why each was refused.
    const std::vector<Failure>& failedLines() const { return failedLines_; }
    // "导入完成：导入了 n 个站点，现在总共有 m 个站点".
    std::string summary(int rowCount) const;

private:
    int imported_ = 0;
    int lines_ = 0;
    std::string failures_;
    std::vector<Failure> failedLines_;
};

} // namespace vesk
