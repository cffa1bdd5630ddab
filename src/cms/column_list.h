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
    ColumnTree tree;
    std::string address;  // the column menu's address
    std::string page;     // what the back end answered there, to show when the tree is empty
};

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
    enum class Outcome { Read, Skipped, LoginFailed, Stopped };
    Outcome outcome = Outcome::Read;
    // Read: the new tree, the columns ticked before kept ticked by id. Otherwise the
    // site's own tree: a failed login leaves what the site had.
    ColumnTree tree;
};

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
