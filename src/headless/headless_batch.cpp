/*
 * Carries out one batch operation on a chosen set of sites and reports it as printed lines.
 * prepare must come first: it copies the sites in scope and their ids into two parallel vectors
 * and, for column creation, reads the names from a file. run then hands those copies to the batch
 * function for the command, with a progress sink that turns its events into labelled rows.
 * Deletions and creations end in a printed summary, while a column read also puts the new trees
 * into the session's site list, saves it and prints a line per column.
 */
#include "headless/headless_batch.h"

#include <algorithm>

#include "http/text_decoding.h"
#include "platform/file_system.h"
#include "text/gbk.h"
#include "text/text_helpers.h"

namespace vesk {

std::optional<int> parseRowNumber(std::string_view text) {
    // Nine digits reach at most 999999999, which fits a 32-bit int, so the conversion cannot
    // overflow. Empty text needs its own test because all_of holds for it.
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int row = TextToInt(text);
    // "0" and "000" pass the digit test but name no row; "007" is row 7.
    if (row < 1) return std::nullopt;
    return row;
}

std::optional<SiteScope> parseSiteScope(std::string_view text) {
    if (text == "ticked") return SiteScope{};
    if (text == "all") return SiteScope{SiteScope::Kind::All};
    const std::optional<int> row = parseRowNumber(text);
    if (!row) return std::nullopt;
    return SiteScope{SiteScope::Kind::Row, *row};
}

std::vector<std::string> namesFromText(std::string_view text) {
    // With CR LF folded first, one split on LF serves both line ends. Only one final LF is
    // dropped: "a\n\nb\n" gives "a", "" and "b", and "a\n\n" gives "a" and "".
    std::string lines = ReplaceAll(text, "\r\n", "\n");
    if (!lines.empty() && lines.back() == '\n') lines.pop_back();
    // A file holding a single line break ends up here too, so prepare sees no names rather than
    // one empty name.
    if (lines.empty()) return {};
    return SplitText(lines, "\n");
}

bool readListLines(HeadlessSession& session, const std::string& path, const std::string& what,
                   std::vector<std::string>& lines) {
    std::string bytes;
    // On failure the caller's lines stay as they were.
    if (const fs::FileRead read = fs::readFileUpTo(path, bytes, headless::kMaxListFileBytes); !read.ok()) {
        session.printError("cannot read " + what + ": " + path + " (" + fs::readFailureText(read) + ")");
        return false;
    }
    lines = namesFromText(decodeText(bytes, TextCharset::Detect).text);
    return true;
}

std::string printableField(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size());
    for (std::size_t i = 0; i < gbk.size();) {
        const std::size_t n = gbkCharLength(gbk, i, GbkSplit::Gb18030);
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(gbk[i + k]); };
        bool control = false;
        if (n == 1) {
            control = byte(0) < 0x20 || byte(0) == 0x7F;
        } else if (n == 4 && byte(0) == 0x81 && byte(1) == 0x30) {
            // GB18030's four-byte codes start at U+0080: the first 32 are the C1 controls.
            control = byte(2) >= 0x81 && byte(3) >= 0x30 && byte(3) <= 0x39 &&
                      (byte(2) - 0x81) * 10 + (byte(3) - 0x30) < 0x20;
        }
        // One blank stands for the whole character, even a four-byte one, so the result never
        // outgrows the reserved size.
        if (control) out += ' ';
        else out.append(gbk.substr(i, n));
        i += n;
    }
    return out;
}

std::string columnLine(const std::string& siteLabel, const ColumnTree& tree, std::size_t index) {
    const ColumnNode& node = tree[index];
    // A node's parent is an index into the tree, negative at top level, so it has to be turned
    // into that node's id for printing.
    const int parentId = node.parent >= 0 ? tree[static_cast<std::size_t>(node.parent)].id : 0;
    // The shown text is the name followed by "[id]".
    std::string name = node.text;
    // Cut only when the suffix carries this node's own id: with id 12, "News[3][12]" becomes
    // "News[3]", and a name without the suffix stays whole.
    if (const std::string suffix = "[" + IntToText(node.id) + "]";
        name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.erase(name.size() - suffix.size());
    return printableField(siteLabel) + "\t" + IntToText(node.id) + "\t" + IntToText(parentId) + "\t" +
           (node.terminal ? "1" : "0") + "\t" + printableField(name);
}

// Progress as rows labelled with the site being worked on: its login, every hundredth
// request and its final counts (a row per id would outnumber the work).
class HeadlessBatch::Progress final : public ProgressSink {
public:
    Progress(HeadlessSession& session, const std::vector<SiteConfig>& sites) : session_(session), sites_(sites) {}
    void siteStarted(std::size_t index) override {
        if (index < sites_.size()) label_ = printableField(SiteKey(sites_[index]));
    }
    void progress(const BatchProgress& p) override {
        if (p.operation == BatchOperation::ReadColumns) {
            if (p.step == BatchProgress::Step::Working)
                session_.printRow(label_, "正在读取第 " + IntToText(static_cast<long long>(p.sitesContacted)) + " 个站点");
            return;
        }
        switch (p.step) {
        case BatchProgress::Step::LoggingIn: session_.printRow(label_, "登录中..."); break;
        case BatchProgress::Step::Working:
            // The three counts together are the requests done: 250 + 40 + 10 = 300 prints a row,
            // 301 does not. A sum of 0 prints one as well.
            if ((p.succeeded + p.failed + p.unknown) % kRowEvery == 0) session_.printRow(label_, batchCountsText(p));
            break;
        case BatchProgress::Step::SiteDone: session_.printRow(label_, batchCountsText(p)); break;
        case BatchProgress::Step::GivenUp: session_.printRow(label_, batchCountsText(p) + "；" + givenUpText()); break;
        }
    }

private:
    static constexpr int kRowEvery = 100;

    HeadlessSession& session_;
    // A reference to the batch's own vector, so siteStarted's index is a position in sites_, not a
    // row of the site list.
    const std::vector<SiteConfig>& sites_;
    std::string label_ = "全局";
};

HeadlessBatch::HeadlessBatch(HeadlessSession& session, HeadlessBatchRequest request)
    : session_(session), request_(std::move(request)) {}

int HeadlessBatch::prepare() {
    const SiteList& list = session_.sites();
    const SiteScope& scope = request_.scope;
    // The scope counts rows from 1 and the list from 0: row 3 is index 2.
    if (scope.kind == SiteScope::Kind::Row && !list.validRow(scope.row - 1)) {
        session_.printError("--scope " + IntToText(scope.row) + ": the configuration has " + IntToText(list.size()) +
                            " site(s)");
        return headless::kExitUsage;
    }
    for (int row = 0; row < list.size(); ++row) {
        if (scope.kind == SiteScope::Kind::Row && row != scope.row - 1) continue;
        if (scope.kind == SiteScope::Kind::Ticked && !list.isTicked(row)) continue;
        // Both vectors grow together, so one index finds a site's copy and its id. They are only
        // appended to; a second prepare would list the sites twice.
        ids_.push_back(list.idAt(row));
        sites_.push_back(list.config(row));
    }

    if (request_.command == BatchCommand::CreateColumns) {
        // Names are read before any site is contacted, so an unreadable or empty file ends the
        // command with nothing created.
        if (!readListLines(session_, request_.namesFile, "the names file", request_.creation.names))
            return headless::kExitUsage;
        if (request_.creation.names.empty()) {
            session_.printError("the names file holds no name: " + request_.namesFile);
            return headless::kExitUsage;
        }
    }
    return headless::kExitDone;
}

int HeadlessBatch::run() {
    const AdminContext context = session_.adminContext();
    Progress progress(session_, sites_);
    const std::stop_token stop = stop_.get_token();
    switch (request_.command) {
    case BatchCommand::ReadColumns: return readColumns(progress, context);
    case BatchCommand::DeleteArticles:
    case BatchCommand::DeleteColumns: {
        const std::string summary =
            request_.command == BatchCommand::DeleteArticles
                ? deleteArticles(sites_, request_.deletion, context, stop, &progress, secondStop_.get_token())
                : deleteColumns(sites_, request_.deletion, context, stop, &progress, secondStop_.get_token());
        session_.print("全部删除完成！");
        session_.print(summary);
        return headless::kExitDone;
    }
    case BatchCommand::CreateColumns: {
        const std::string summary =
            createColumns(sites_, request_.creation, context, stop, &progress, secondStop_.get_token());
        session_.print("全部创建完成！");
        session_.print(summary);
        return headless::kExitDone;
    }
    }
    return headless::kExitDone;
}

int HeadlessBatch::readColumns(Progress& progress, const AdminContext& context) {
    SiteList& list = session_.sites();
    std::vector<std::string> columnLines;
    std::string failures;
    bool changed = false;
    readColumnListsBatch(sites_, request_.columnRead, context, stop_.get_token(), &progress,
                         [&](std::size_t index, const BatchColumnRead& read) {
        if (const std::string line = batchColumnReadFailureLine(sites_[index], read); !line.empty())
            failures += printableField(line) + "\r\n";
        if (read.outcome != BatchColumnRead::Outcome::Read) return;  // the site keeps its tree
        const std::string label = SiteKey(sites_[index]);
        for (std::size_t i = 0; i < read.tree.size(); ++i) columnLines.push_back(columnLine(label, read.tree, i));
        // The row is looked up by id because the batch index counts only the sites in scope. If
        // the id is gone, the columns already collected are still printed but no tree is stored.
        const int row = list.rowOf(ids_[index]);
        if (row < 0) return;
        SiteConfig site = list.config(row);
        takeColumnTree(site, read.tree);
        // replaceConfig has to stand left of the ||: the other way round, the first success would
        // short-circuit it and later sites would lose their new trees.
        changed = list.replaceConfig(row, std::move(site)).ok() || changed;
    });

    int code = headless::kExitDone;
    std::string message;
    // One save covers all the sites, and none is made when no tree was replaced.
    if (changed && !session_.saveSites(message)) {
        session_.printRow("全局", message);
        code = headless::kExitNotSaved;
    }
    // Held back until the save, so the column lines follow the progress rows in one block instead
    // of mixing with them.
    for (const std::string& line : columnLines) session_.print(line);
    // The window's closing words claim the trees were stored: only true when they were.
    session_.print(code == headless::kExitDone ? batchColumnReadDoneMessage()
                                               : "批量读取完成！但站点配置无法写入，读到的栏目列表没有保存");
    // Sites that failed are listed last and leave the exit code alone.
    if (!failures.empty()) session_.print(failures);
    return code;
}

} // namespace vesk
