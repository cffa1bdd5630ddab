#pragma once

// Reading a site's column tree from its back end's column menu page.

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "cms/admin_site.h"
#include "config/column_tree.h"

namespace vesk {

// The ids of the items whose tick is kTicked, in tree order.
std::vector<int> tickedIds(const ColumnTree& tree);

// The column tree of the back end's column menu page, in the order it lists the columns.
// Terminal columns whose id is in `previouslyTicked` come back ticked. A stop ends the
// reading; the columns read so far are kept.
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

} // namespace vesk
