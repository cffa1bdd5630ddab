#pragma once

// Reading a site's column tree from its back end's column menu page.

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "cms/admin_site.h"
#include "cms/progress_sink.h"
#include "config/column_tree.h"
#include "http/http_session.h"

namespace vesk {

// The ids of the items whose tick is kTicked, in tree order.
std::vector<int> tickedIds(const ColumnTree& tree);

// The column tree of the back end's column menu page, in the order it lists the columns.
// Terminal columns whose id is in `previouslyTicked` come back ticked. A stop ends the
// reading; the columns read so far are kept. Columns deeper than kMaxColumnDepth hang
// at the last level allowed.
ColumnTree parseColumnList(std::string_view page, const std::vector<int>& previouslyTicked,
                           std::stop_token stop = {});

struct ColumnListRead {
    bool loggedIn = false;
    // Why the column menu page came back incomplete or not at all; None when it came
    // whole. A page that did not is not parsed: a part of a tree would lose the rest.
    FetchFailure pageFailure = FetchFailure::None;
    ColumnTree tree;
    std::string address;  // the column menu's address
    std::string page;     // what the back end answered there, to show when the tree is empty

    // Logged in, the page came whole and held a column: a tree to take. Anything else
    // is a failed read, which leaves the site's tree as it was.
    bool gotTree() const { return loggedIn && pageFailure == FetchFailure::None && !tree.empty(); }
};

// What went wrong with a read that brought no tree ("登录失败", "读取栏目列表失败：…"),
// GBK; empty for one that did.
std::string columnReadFailure(const ColumnListRead& read);

// The column menu page of a logged-in site, parsed.
ColumnListRead readColumnListPage(AdminSite& site, const std::vector<int>& previouslyTicked);

// Logs in with a fresh session on the site as the window shows it, then reads its tree.
// A failed login gives loggedIn false and an empty tree (the dump holds the answer). A
// stop ends the request in flight and the reading.
ColumnListRead readColumnList(const SiteConfig& shown, const AdminContext& context,
                              const std::vector<int>& previouslyTicked, std::stop_token stop = {});

struct BatchColumnReadInput {
    bool skipRead = false;  // "跳过已读栏目的站点": a site whose tree is not empty is left alone
    bool tickAll = false;   // "全选栏目列表": every terminal column of a new tree ticked
};

struct BatchColumnRead {
    enum class Outcome { Read, Skipped, LoginFailed, ReadFailed, Stopped };
    Outcome outcome = Outcome::Read;
    // Read: the new tree, the columns ticked before kept ticked by id. Otherwise the
    // site's own tree: a failed login or read leaves what the site had.
    ColumnTree tree;
    std::string failure;  // LoginFailed, ReadFailed: columnReadFailure of the read
};

// The line a host shows for a site whose read failed (domain, a blank, what went
// wrong), GBK; empty for the other outcomes.
std::string batchColumnReadFailureLine(const SiteConfig& site, const BatchColumnRead& read);

// Reads the column trees of the sites in turn, each with a fresh session: the caption
// "正在读取第 <n> 个站点" for the n-th site contacted, `done` with each site's index in
// the list and its result (on the calling thread, in order). A stop ends the request in
// flight and the batch; the site being read then reports Stopped.
void readColumnListsBatch(const std::vector<SiteConfig>& sites, const BatchColumnReadInput& input,
                          const AdminContext& context, std::stop_token stop, ProgressSink* sink,
                          const std::function<void(std::size_t index, const BatchColumnRead& read)>& done);

// The message after a batch read, also after a stop.
std::string batchColumnReadDoneMessage();

} // namespace vesk
