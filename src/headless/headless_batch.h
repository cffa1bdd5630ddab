#pragma once

// The batch tools without a window: reading the column trees, deleting articles or
// columns by id range and creating columns, on the sites of an opened session. The
// command line is the confirmation. Every running caption is printed as a row labelled
// with the site being worked on ("全局" before the first), then the summary lines;
// the column read also prints the columns of every site it read and stores the new
// trees in the configuration.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "cms/batch_operations.h"
#include "cms/column_list.h"
#include "headless/headless_session.h"

namespace vesk {

// The sites an operation works on: the ticked ones, all of them, or one row (1-based),
// taken as the current site.
struct SiteScope {
    enum class Kind { Ticked, All, Row };
    Kind kind = Kind::Ticked;
    int row = 0;

    bool operator==(const SiteScope&) const = default;
};

// A row number from 1 (at most nine digits, nothing else); none for anything else.
std::optional<int> parseRowNumber(std::string_view text);

// "ticked", "all" or a row number from 1; none for anything else.
std::optional<SiteScope> parseSiteScope(std::string_view text);

enum class BatchCommand { ReadColumns, DeleteArticles, DeleteColumns, CreateColumns };

struct HeadlessBatchRequest {
    BatchCommand command = BatchCommand::ReadColumns;
    SiteScope scope;
    BatchColumnReadInput columnRead;
    DeletionInput deletion;
    ColumnCreationInput creation;  // the names come from namesFile
    std::string namesFile;         // engine path text; one name a line, encoding detected
};

// The lines of a names file as text (GBK): one name a line, LF or CR LF; the end of the
// last line is no name of its own, an empty line within is (as in the window's list).
std::vector<std::string> namesFromText(std::string_view text);

// The lines of a list file (names, site lines, a password) in any encoding the program
// reads, the file held to kMaxListFileBytes. False when it cannot be read: `what` and
// the reason are then on the error stream.
bool readListLines(HeadlessSession& session, const std::string& path, const std::string& what,
                   std::vector<std::string>& lines);

// A field of a printed line (GBK) with every control character (C0, DEL, C1) made a
// blank: a name from a back end can neither end its field or line nor reach the
// terminal as a control.
std::string printableField(std::string_view gbk);

// One column line: site label TAB id TAB parent id (0 at top level) TAB 1 for a
// terminal column, else 0 TAB the name; the label and the name as printable fields.
std::string columnLine(const std::string& siteLabel, const ColumnTree& tree, std::size_t index);

class HeadlessBatch {
public:
    HeadlessBatch(HeadlessSession& session, HeadlessBatchRequest request);

    // Picks the sites in scope and reads the names file. kExitDone when ready, else
    // kExitUsage with the reason on the error stream (a row out of range, a names
    // file that cannot be read or holds no name).
    int prepare();
    // The operation to its summary. kExitDone when it ran through (sites may have
    // failed), kExitNotSaved when the new column trees could not be stored.
    int run();
    // From any thread (a signal): the operation stops as on the window's second click;
    // a second call also ends the refresh the first one let run.
    void requestStop() {
        if (!stop_.request_stop()) secondStop_.request_stop();
    }

private:
    class Progress;
    int readColumns(Progress& progress, const AdminContext& context);

    HeadlessSession& session_;
    HeadlessBatchRequest request_;
    std::vector<SiteId> ids_;
    std::vector<SiteConfig> sites_;
    std::stop_source stop_;
    std::stop_source secondStop_;
};

} // namespace vesk
