#include "cms/column_list.h"

#include <algorithm>

#include "cms/admin_login.h"
#include "cms/html_elements.h"
#include "text/text_helpers.h"

namespace vesk {

std::vector<int> tickedIds(const ColumnTree& tree) {
    std::vector<int> ids;
    for (const ColumnNode& node : tree)
        if (node.tick == ColumnNode::kTicked) ids.push_back(node.id);
    return ids;
}

ColumnTree parseColumnList(std::string_view page, const std::vector<int>& previouslyTicked,
                           std::stop_token stop) {
    ColumnTree tree;
    const std::string menu = TextBetween(page, "<b>管理信息</b></a></td>", "</html>");
    for (const std::string_view row : html::rowsOf(menu)) {
        if (stop.stop_requested()) break;
        // A wrapper row that holds a nested table; its own rows come next.
        if (ContainsText(row, "<table", true)) continue;

        const std::string cell = TextBetween(row, "<td", "</td>");
        const bool terminal = ContainsText(cell, "\"file");
        const std::string anchor = TextBetween(cell, "<a", "</a>");
        const std::vector<std::string> ids = SplitText(TextBetween(anchor, "ShRM(this,", ",'"), ",");
        const int parentId = TextToInt(ids[0]);
        const int id = ids.size() > 1 ? TextToInt(ids[1]) : 0;

        const size_t nameAt = anchor.find('>');
        const std::string name = nameAt == std::string::npos ? std::string() : anchor.substr(nameAt + 1);
        if (name.empty()) continue;

        ColumnNode node;
        node.text = name + "[" + IntToText(id) + "]";
        node.id = id;
        node.terminal = terminal;
        // Parent id 0 is the back end's top level, never a column.
        if (parentId > 0) {
            for (int i = static_cast<int>(tree.size()) - 1; i >= 0; --i) {
                if (tree[static_cast<size_t>(i)].id == parentId) {
                    node.parent = i;
                    break;
                }
            }
        }
        if (!terminal) node.tick = ColumnNode::kNotTickable;
        else if (std::find(previouslyTicked.begin(), previouslyTicked.end(), id) != previouslyTicked.end())
            node.tick = ColumnNode::kTicked;
        tree.push_back(std::move(node));
    }
    return tree;
}

ColumnListRead readColumnListPage(AdminSite& site, const std::vector<int>& previouslyTicked) {
    ColumnListRead read;
    read.loggedIn = true;
    read.address = adminAddress(site, "ListEnews.php?");
    read.page = adminFetch(site, "ListEnews.php?", {}, responseCharset(site.config));
    read.tree = parseColumnList(read.page, previouslyTicked, site.stop);
    return read;
}

ColumnListRead readColumnList(const SiteConfig& shown, const AdminContext& context,
                              const std::vector<int>& previouslyTicked, std::stop_token stop) {
    DetachedSite detached(shown);
    AdminSite site = detached.handle(context, std::move(stop));
    if (!login(site)) return {};
    return readColumnListPage(site, previouslyTicked);
}

void readColumnListsBatch(const std::vector<SiteConfig>& sites, const BatchColumnReadInput& input,
                          const AdminContext& context, std::stop_token stop, ProgressSink* sink,
                          const std::function<void(std::size_t, const BatchColumnRead&)>& done) {
    int contacted = 0;
    for (std::size_t index = 0; index < sites.size(); ++index) {
        if (stop.stop_requested()) break;
        const SiteConfig& site = sites[index];
        if (sink) sink->siteStarted(index);
        ++contacted;
        if (sink) sink->caption("正在读取第 " + IntToText(contacted) + " 个站点");
        BatchColumnRead read;
        if (input.skipRead && !site.columnTree.empty()) {
            read.outcome = BatchColumnRead::Outcome::Skipped;
            read.tree = site.columnTree;
        } else {
            ColumnListRead got = readColumnList(site, context, tickedIds(site.columnTree), stop);
            if (stop.stop_requested()) {
                read.outcome = BatchColumnRead::Outcome::Stopped;
                read.tree = site.columnTree;
            } else if (!got.loggedIn) {
                // A site that cannot be reached today keeps the columns it had.
                read.outcome = BatchColumnRead::Outcome::LoginFailed;
                read.tree = site.columnTree;
            } else {
                read.tree = std::move(got.tree);
                if (input.tickAll) changeTicks(read.tree, TickChange::All);
            }
        }
        if (done) done(index, read);
    }
}

std::string batchColumnReadDoneMessage() {
    return "批量读取完成！已经自动写入对应站点配置（无需手动点击【修改】按钮）";
}

} // namespace vesk
