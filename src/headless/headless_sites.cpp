/*
 * Carries out the site-list commands of the command-line program in two stages: every argument is
 * checked and its input gathered first, and only then is the list touched. The calls go prepare(),
 * then takeStandardInput() if needsStandardInput() says so, then run(), which hands over to one
 * private method for each command. The stages share the request, which prepare() tidies and fills
 * in, and the password left for add(). Row numbers are 1-based in the request and in all output
 * but 0-based in SiteList, so each crossing adds or takes one. Add, remove and import end in
 * save(), while ticking commits its own batch.
 */
#include "headless/headless_sites.h"

#include <algorithm>

#include "cms/column_list.h"
#include "config/config_store.h"
#include "config/site_import.h"
#include "headless/headless_batch.h"
#include "http/text_decoding.h"
#include "platform/file_system.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

std::string encodingName(SiteCharset charset) {
    switch (charset) {
    case SiteCharset::Utf8: return "UTF-8";
    case SiteCharset::Gbk: return "GBK";
    }
    // A value that is neither enumerator is shown as its number, so the row still has its encoding
    // field.
    return IntToText(static_cast<int>(charset));
}

std::string siteCount(int n) { return IntToText(n) + (n == 1 ? " site" : " sites"); }

// The lines of standard input, in any encoding the program reads.
std::vector<std::string> linesOf(std::string_view bytes) {
    return namesFromText(decodeText(bytes, TextCharset::Detect).text);
}

} // namespace

// Only the form of the words is checked here: numbers beyond the list, repeats and any order pass,
// and prepare() deals with them once the list is known. "all" counts only as the single word;
// beside others it has to pass as a row number like them. No words at all gives none, not an empty
// selection.
std::optional<SiteRows> parseSiteRows(const std::vector<std::string>& words) {
    SiteRows rows;
    if (words.size() == 1 && words[0] == "all") {
        rows.all = true;
        return rows;
    }
    if (words.empty()) return std::nullopt;
    for (const std::string& word : words) {
        const std::optional<int> row = parseRowNumber(word);
        if (!row) return std::nullopt;
        rows.rows.push_back(*row);
    }
    return rows;
}

// `row` is printed as given, so the caller passes the 1-based number. The password is not among
// the fields.
std::string siteListLine(int row, const SiteConfig& site) {
    std::vector<std::string> fields = {IntToText(row),    site.enabled ? "1" : "0", SiteKey(site),
                                       site.domain,       site.userName,            encodingName(site.siteEncoding),
                                       site.adminDir,     site.columnIds,           site.articleDir};
    for (std::string& field : fields) field = printableField(field);
    return JoinText(fields, "\t");
}

// The password is the third field: "a|b|c|d" becomes "a|b|***|d". An empty one stays empty, which
// shows that the line relied on the common password.
std::string lineWithoutPassword(std::string_view line) {
    std::vector<std::string> fields = SplitText(line, "|");
    if (fields.size() >= 3 && !fields[2].empty()) fields[2] = "***";
    return JoinText(fields, "|");
}

HeadlessSites::HeadlessSites(HeadlessSession& session, HeadlessSitesRequest request)
    : session_(session), request_(std::move(request)) {}

// Ask before the bytes are handed over: with no "-" given, the answer turns false once
// takeStandardInput() has filled the lines. Lines read from a named file do not change it, as
// linesFile stays set.
bool HeadlessSites::linesFromStandardInput() const {
    return request_.linesFile == "-" || (request_.lines.empty() && request_.linesFile.empty());
}

bool HeadlessSites::needsStandardInput() const {
    return request_.command == SitesCommand::Add && (request_.passwordFromStandardInput || linesFromStandardInput());
}

// Nothing in the list changes here, so a refusal at any step leaves the configuration as it was.
int HeadlessSites::prepare() {
    const SiteList& list = session_.sites();
    const bool changesTheList = request_.command != SitesCommand::List && request_.command != SitesCommand::Export;
    if (changesTheList && session_.readsAsNoSite()) {
        session_.printError("the site list is not changed in a configuration that reads as no site; "
                            "it is left as it is");
        return headless::kExitUsage;
    }
    // Takes the row as the user typed it, 1-based, for the message.
    const auto outOfRange = [&](int row) {
        session_.printError("site " + IntToText(row) + ": the configuration has " + siteCount(list.size()));
        return headless::kExitUsage;
    };
    switch (request_.command) {
    case SitesCommand::Remove:
    case SitesCommand::Tick:
    case SitesCommand::Untick: {
        std::vector<int>& rows = request_.rows.rows;
        // All rows are checked before run() acts on any, so one bad number among good ones changes
        // nothing.
        for (const int row : rows)
            if (!list.validRow(row - 1)) return outOfRange(row);
        // 5 2 5 becomes 2 5. remove() walks the rows from the back and tick() searches them by
        // halves, so both need them ascending; a repeated 5 would also delete the site that had
        // moved up into row 5.
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        return headless::kExitDone;
    }
    case SitesCommand::Add: break;
    default: return headless::kExitDone;
    }

    // 0 means that no row was named, so it is not checked against the list.
    if (request_.like != 0 && !list.validRow(request_.like - 1)) return outOfRange(request_.like);
    if (linesFromStandardInput() && request_.passwordFromStandardInput) {
        session_.printError("standard input cannot give both the site lines and the password: "
                            "give the lines with --from FILE or --line, or the password with --password-file");
        return headless::kExitUsage;
    }
    if (!request_.linesFile.empty() && request_.linesFile != "-") {
        if (!readListLines(session_, request_.linesFile, "the file", request_.lines)) return headless::kExitUsage;
        if (request_.lines.empty()) {
            session_.printError("the file holds no site line: " + request_.linesFile);
            return headless::kExitUsage;
        }
    }
    if (!request_.passwordFile.empty()) {
        std::vector<std::string> lines;
        if (!readListLines(session_, request_.passwordFile, "the file", lines)) return headless::kExitUsage;
        if (lines.empty() || lines[0].empty()) {
            session_.printError("the password file holds no password on its first line: " + request_.passwordFile);
            return headless::kExitUsage;
        }
        password_ = lines[0];
    }
    return headless::kExitDone;
}

int HeadlessSites::takeStandardInput(std::string_view bytes) {
    if (bytes.size() > headless::kMaxListFileBytes) {
        // The shift turns bytes into megabytes: 16 << 20 is shown as 16.
        session_.printError("standard input is larger than " + std::to_string(headless::kMaxListFileBytes >> 20) +
                            " MB: refused unread");
        return headless::kExitUsage;
    }
    const std::vector<std::string> lines = linesOf(bytes);
    // prepare() has refused a request that wants both from this stream, so the bytes are either
    // the password or the site lines.
    if (request_.passwordFromStandardInput) {
        if (lines.empty() || lines[0].empty()) {
            session_.printError("standard input holds no password on its first line");
            return headless::kExitUsage;
        }
        password_ = lines[0];
        return headless::kExitDone;
    }
    request_.lines = lines;
    if (request_.lines.empty()) {
        session_.printError("standard input holds no site line");
        return headless::kExitUsage;
    }
    return headless::kExitDone;
}

int HeadlessSites::run() {
    switch (request_.command) {
    case SitesCommand::List: return list();
    case SitesCommand::Add: return add();
    case SitesCommand::Remove: return remove();
    case SitesCommand::Tick: return tick(true);
    case SitesCommand::Untick: return tick(false);
    case SitesCommand::Export: return exportSites();
    case SitesCommand::Import: return importSites();
    }
    // Reached only with a command value outside the enumerators.
    return headless::kExitUsage;
}

int HeadlessSites::list() {
    const SiteList& sites = session_.sites();
    for (int row = 0; row < sites.size(); ++row) session_.print(siteListLine(row + 1, sites.config(row)));
    return headless::kExitDone;
}

// Each line as the window's batch import takes it: into the form, added silently,
// its fields set, the column tree read if asked, then the row modified with the form.
// Every line starts from the same form, so a line's empty fields never depend on the
// lines before it.
int HeadlessSites::add() {
    SiteList& list = session_.sites();
    // Kept as an id, not a row number, so that save() can find the same site again whatever the
    // command did to the current row.
    const SiteId selected = list.idAt(list.currentRow());
    // `like` 3 copies the values of config(2); 0 starts from the first-start values.
    SiteFormValues base =
        writeToControls(request_.like > 0 ? list.config(request_.like - 1) : firstStartSiteConfig());
    // Set after the copy, so a password given for the command wins over the one of the `like`
    // site.
    if (password_) base.password = *password_;
    const AdminContext context = session_.adminContext();

    BatchSiteImport importer;
    size_t next = 0;
    // `next` outlives the loop: it is the count of lines tried, from which the message about a
    // stop is worked out.
    for (; next < request_.lines.size() && !stop_.stop_requested(); ++next) {
        SiteFormValues form = base;
        const int row = importer.addLine(list, form, request_.lines[next]);
        // A negative row means that this line added no site, so there is nothing to modify or
        // announce.
        if (row < 0) continue;
        std::string note;
        if (request_.readColumns) {
            const ColumnListRead read =
                readColumnList(list.config(row), context, tickedIds(form.columnTree), stop_.get_token());
            // A read cut short is no tree: the site keeps the one it was added with.
            if (!stop_.stop_requested()) {
                form.columnTree = read.tree;
                // The old selection was an index into the tree just replaced.
                form.columnTreeSelection = -1;
            }
            // Also runs after a read cut short, and then ticks the tree the form already had.
            changeTicks(form.columnTree, TickChange::All);
            if (stop_.stop_requested()) note = ", column tree not read (stopped)";
            else if (!read.gotTree()) note = ", column tree not read: " + columnReadFailure(read);
            else note = ", " + IntToText(static_cast<long long>(read.tree.size())) + " columns read, " +
                        "every terminal column ticked";
        }
        // Until this call the tree read and its ticks exist only in the form.
        list.modifySite(form, false, row);
        session_.print("added site " + IntToText(row + 1) + ": " + list.rowText(row) + note);
    }
    if (next < request_.lines.size())
        session_.print("stopped: lines " + IntToText(static_cast<long long>(next) + 1) + " to " +
                       IntToText(static_cast<long long>(request_.lines.size())) + " were not tried");
    session_.print(importer.summary(list.size()));
    if (!importer.failedLines().empty()) {
        session_.print("这是导入失败的站点信息：");
        for (const BatchSiteImport::Failure& f : importer.failedLines())
            session_.print(IntToText(f.lineNumber) + "\t" + printableField(lineWithoutPassword(f.line)) + "\t" + f.reason);
    }
    // With no site imported there is nothing to write. A failed save outranks refused lines in the
    // exit code, since then the added sites are not in the file either.
    const int saved = importer.imported() > 0 ? save(selected) : headless::kExitDone;
    if (saved != headless::kExitDone) return saved;
    return importer.failedLines().empty() ? headless::kExitDone : headless::kExitLinesFailed;
}

int HeadlessSites::remove() {
    SiteList& list = session_.sites();
    const SiteId selected = list.idAt(list.currentRow());
    const std::vector<int>& rows = request_.rows.rows;
    std::vector<std::string> labels;
    // The labels are taken while the rows still exist; after the deletions these numbers would
    // name other sites or none.
    for (const int row : rows) labels.push_back(list.rowText(row - 1));
    // From the last, so that the rows named keep their numbers until they go.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        // deleteSite() takes no row and works on the current one, so the row has to be selected
        // first.
        list.setCurrentRow(*row - 1);
        list.deleteSite();
    }
    for (size_t i = 0; i < rows.size(); ++i) session_.print("removed site " + IntToText(rows[i]) + ": " + labels[i]);
    // The list has shrunk, so the sections of its former last rows are dropped as well.
    return save(selected, true);
}

int HeadlessSites::tick(bool ticked) {
    SiteList& list = session_.sites();
    // Opened before the first tick, so that the one commit below answers for all of them. The
    // selected row is not moved here, which is why save() is not needed.
    ConfigFile::Batch batch(session_.config());
    if (request_.rows.all) {
        if (ticked) list.tickAll();
        else list.tickNone();
    } else {
        for (const int row : request_.rows.rows) list.tickSave(row - 1, ticked);
    }
    if (!batch.commit()) {
        session_.notSaved(session_.config().writeError());
        return headless::kExitNotSaved;
    }
    // Rows are announced only after the commit, so a failed write reports none as ticked. The
    // search relies on the order prepare() gave the rows.
    for (int row = 0; row < list.size(); ++row)
        if (request_.rows.all || std::binary_search(request_.rows.rows.begin(), request_.rows.rows.end(), row + 1))
            session_.print(std::string(ticked ? "ticked" : "unticked") + " site " + IntToText(row + 1) + ": " +
                           list.rowText(row));
    return headless::kExitDone;
}

int HeadlessSites::exportSites() {
    const SiteFileResult result = exportSiteFile(request_.file, session_.sites());
    if (!result.ok) {
        // A failure without a message of its own still names the file.
        session_.printError(result.message.empty() ? "无法写入站点配置文件：" + request_.file : result.message);
        return headless::kExitNotSaved;
    }
    session_.print(result.message);
    return headless::kExitDone;
}

int HeadlessSites::importSites() {
    SiteList& list = session_.sites();
    const SiteId selected = list.idAt(list.currentRow());
    const SiteFileResult result = importSiteFile(request_.file, list);
    // Returns before save(), so a failed import writes nothing to the configuration.
    if (!result.ok) {
        session_.printError(result.message);
        return headless::kExitUsage;
    }
    session_.print("imported " + siteCount(result.added) + " from " + request_.file + "; the configuration now has " +
                   siteCount(list.size()));
    return result.added > 0 ? save(selected) : headless::kExitDone;
}

int HeadlessSites::save(SiteId selected, bool dropStaleSections) {
    SiteList& list = session_.sites();
    // Comes before the list is written, because adding or removing may have left another row
    // current.
    list.setCurrentRow(list.rowOf(selected));
    ConfigFile& config = session_.config();
    ConfigFile::Batch batch(config);
    bool saved = saveSiteList(config, list);
    // As the window does at exit: sections of rows that are gone would only mislead.
    if (dropStaleSections) removeStaleSiteSections(config, list.size());
    // The commit stands first on purpose: the other way round, a failure of saveSiteList() would
    // skip it. Either failure makes the result false.
    saved = batch.commit() && saved;
    if (saved) return headless::kExitDone;
    session_.notSaved(config.writeError());
    return headless::kExitNotSaved;
}

} // namespace vesk
