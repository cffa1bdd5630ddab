#pragma once

// The site list without a window, on an opened session: listing the sites, adding
// them from batch-import lines, removing, ticking and unticking them, exporting and
// importing site files. Every change goes through the SiteList as the window's
// buttons do, with the same validation and messages, and is saved before the end;
// the row the window had selected stays selected.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "headless/headless_session.h"

namespace vesk {

enum class SitesCommand { List, Add, Remove, Tick, Untick, Export, Import };

// Rows named on the command line: 1-based numbers, or every row.
struct SiteRows {
    bool all = false;
    std::vector<int> rows;
};

// "all" alone, or row numbers from 1; none for anything else.
std::optional<SiteRows> parseSiteRows(const std::vector<std::string>& words);

struct HeadlessSitesRequest {
    SitesCommand command = SitesCommand::List;
    SiteRows rows;     // remove, tick, untick
    std::string file;  // export, import: engine path text

    // add: batch-import lines given on the command line (engine text), else those of
    // linesFile (engine path text), else standard input's.
    std::vector<std::string> lines;
    std::string linesFile;
    int like = 0;  // empty fields from this row (1-based) instead of the window's first-start values
    bool readColumns = false;  // read each new site's column tree and tick every terminal column
    // The password of every line whose 密码 field is empty: the first line of this
    // file, or of standard input.
    std::string passwordFile;
    bool passwordFromStandardInput = false;
};

// One row of `sites list`: row TAB 1 or 0 (ticked) TAB label TAB domain TAB user TAB
// encoding TAB back-end folder TAB target columns TAB article folder. A TAB or line
// break inside a value would break the row: it is shown as a blank.
std::string siteListLine(int row, const SiteConfig& site);

// A batch-import line as it may be shown: its password field as "***".
std::string lineWithoutPassword(std::string_view line);

class HeadlessSites {
public:
    HeadlessSites(HeadlessSession& session, HeadlessSitesRequest request);

    // Checks the rows named and reads the files given. kExitDone when ready, else
    // kExitUsage with the reason on the error stream.
    int prepare();
    // Whether run() needs standard input's bytes first (given with takeStandardInput).
    bool needsStandardInput() const;
    int takeStandardInput(std::string_view bytes);
    // The command to its end, the list saved. kExitDone; kExitLinesFailed when lines
    // were refused; kExitNotSaved when the configuration or the export could not be written.
    int run();
    // From any thread (a signal): an add stops before its next line (and ends a column
    // read in flight); the sites added so far are kept.
    void requestStop() { stop_.request_stop(); }

private:
    // Site lines from standard input: asked with "--from -", or given no other way.
    bool linesFromStandardInput() const;
    int list();
    int add();
    int remove();
    int tick(bool ticked);
    int exportSites();
    int importSites();
    // Saves the list with the window's selected row as it was (none when it went), and
    // drops the sections of rows beyond the list if asked. kExitDone or kExitNotSaved.
    int save(SiteId selected, bool dropStaleSections = false);

    HeadlessSession& session_;
    HeadlessSitesRequest request_;
    std::optional<std::string> password_;  // for lines whose password field is empty
    std::stop_source stop_;
};

} // namespace vesk
