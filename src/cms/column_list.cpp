#include "cms/column_list.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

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

namespace {

// Where a row's column stands in the menu: the row's first cell ("<td" to "</td>") and
// the link of that cell ("<a" to "</a>"), as offsets of their insides.
struct ColumnPlace {
    size_t cellBegin = 0, cellEnd = 0, linkBegin = 0, linkEnd = 0;
};

// Reads the rows of the column menu by offsets, never copying a row: every marker has a
// search of its own that only moves forward, so a page whose rows all run on to its end
// (no "</tr>") is read in one pass.
class MenuReader {
public:
    explicit MenuReader(std::string_view menu) : menu_(menu) {}

    // Nothing for a wrapper row (it holds a nested table whose rows come next) and for a
    // row without a cell or a link, which has no name.
    std::optional<ColumnPlace> place(std::string_view row) {
        const size_t begin = static_cast<size_t>(row.data() - menu_.data());
        const size_t end = begin + row.size();
        if (table_.within(begin, end)) return std::nullopt;
        const std::optional<std::string_view> cell = tdOpen_.between(tdClose_, begin, end);
        if (!cell) return std::nullopt;
        const size_t cellBegin = offsetOf(*cell);
        const size_t cellEnd = cellBegin + cell->size();
        const std::optional<std::string_view> link = aOpen_.between(aClose_, cellBegin, cellEnd);
        if (!link) return std::nullopt;
        return ColumnPlace{cellBegin, cellEnd, offsetOf(*link), offsetOf(*link) + link->size()};
    }

    bool terminal(const ColumnPlace& p) { return file_.within(p.cellBegin, p.cellEnd); }
    // "parent,id" of the handler ShRM(this,parent,id,'...'): empty when it is missing.
    std::string_view ids(const ColumnPlace& p) {
        return idsOpen_.between(idsClose_, p.linkBegin, p.linkEnd).value_or(std::string_view());
    }
    // 8.0 has no ShRM handler: the id stands in chft(this,0,id), a terminal column's
    // parent in tourl(parent,id). Empty when missing.
    std::string_view hoverId(const ColumnPlace& p) {
        return hoverOpen_.between(hoverClose_, p.linkBegin, p.linkEnd).value_or(std::string_view());
    }
    std::string_view openIds(const ColumnPlace& p) {
        return openOpen_.between(openClose_, p.linkBegin, p.linkEnd).value_or(std::string_view());
    }
    // The link's text after its first ">".
    std::string_view name(const ColumnPlace& p) const {
        const std::string_view link = menu_.substr(p.linkBegin, p.linkEnd - p.linkBegin);
        const size_t at = link.find('>');
        return at == std::string_view::npos ? std::string_view() : link.substr(at + 1);
    }

private:
    size_t offsetOf(std::string_view piece) const { return static_cast<size_t>(piece.data() - menu_.data()); }

    std::string_view menu_;
    html::ForwardSearch table_{menu_, "<table", true};
    html::ForwardSearch tdOpen_{menu_, "<td", true};
    html::ForwardSearch tdClose_{menu_, "</td>", true};
    html::ForwardSearch aOpen_{menu_, "<a", true};
    html::ForwardSearch aClose_{menu_, "</a>", true};
    html::ForwardSearch file_{menu_, "\"file", false};
    html::ForwardSearch idsOpen_{menu_, "ShRM(this,", true};
    html::ForwardSearch idsClose_{menu_, ",'", true};
    html::ForwardSearch hoverOpen_{menu_, "chft(this,0,", true};
    html::ForwardSearch hoverClose_{menu_, ")", true};
    html::ForwardSearch openOpen_{menu_, "tourl(", true};
    html::ForwardSearch openClose_{menu_, ")", true};
};

// Which column's children an offset of a nested menu stands among: a column's children
// are the table inside the wrapper row "<tr id="item" + id ...>" after its own row.
// Followed in one pass over offsets that never go back.
class MenuNesting {
public:
    explicit MenuNesting(std::string_view menu) : menu_(menu) {}

    // The id of the column whose children's table holds the offset; 0 at the top.
    int parentAt(std::size_t offset) {
        for (;;) {
            const std::size_t wrapper = wrapper_.from(pos_);
            const std::size_t open = open_.from(pos_);
            const std::size_t close = close_.from(pos_);
            const std::size_t next = std::min({wrapper, open, close});
            if (next == std::string_view::npos || next >= offset) break;
            if (next == wrapper) {
                pendingId_ = TextToInt(menu_.substr(wrapper + kWrapper.size(), 12));
            } else if (next == open) {
                ++depth_;
                if (pendingId_ >= 0) openTables_.push_back({pendingId_, depth_});
                pendingId_ = -1;
            } else {
                if (!openTables_.empty() && openTables_.back().depth == depth_) openTables_.pop_back();
                --depth_;
            }
            pos_ = next + 1;
        }
        return openTables_.empty() ? 0 : openTables_.back().id;
    }

private:
    static constexpr std::string_view kWrapper = "<tr id=\"item";
    struct OpenTable {
        int id;
        int depth;
    };
    std::string_view menu_;
    html::ForwardSearch wrapper_{menu_, kWrapper, true};
    html::ForwardSearch open_{menu_, "<table", true};
    html::ForwardSearch close_{menu_, "</table", true};
    std::size_t pos_ = 0;
    int depth_ = 0;
    int pendingId_ = -1;  // a wrapper row seen, its table not yet
    std::vector<OpenTable> openTables_;
};

} // namespace

ColumnTree parseColumnList(std::string_view page, const std::vector<int>& previouslyTicked,
                           std::stop_token stop) {
    ColumnTree tree;
    const std::string menu = TextBetween(page, "<b>管理信息</b></a></td>", "</html>");
    MenuReader reader(menu);
    MenuNesting nesting(menu);
    const std::unordered_set<int> ticked(previouslyTicked.begin(), previouslyTicked.end());
    std::unordered_map<int, int> lastItemWithId;

    const auto add = [&](const ColumnPlace& place) {
        const std::string_view name = reader.name(place);
        if (name.empty()) return;
        const bool terminal = reader.terminal(place);
        int parentId = 0;
        int id = 0;
        const std::string_view handler = reader.ids(place);
        const std::string_view hover = handler.empty() ? reader.hoverId(place) : std::string_view();
        if (!hover.empty()) {
            id = TextToInt(hover);
            const std::vector<std::string> opened = SplitText(reader.openIds(place), ",");
            parentId = opened.size() > 1 ? TextToInt(opened[0]) : nesting.parentAt(place.linkBegin);
        } else {
            const std::vector<std::string> ids = SplitText(handler, ",");
            parentId = TextToInt(ids[0]);
            id = ids.size() > 1 ? TextToInt(ids[1]) : 0;
        }

        ColumnNode node;
        node.text = std::string(name) + "[" + IntToText(id) + "]";
        node.id = id;
        node.terminal = terminal;
        // Parent id 0 is the back end's top level, never a column.
        if (parentId > 0) {
            const auto parent = lastItemWithId.find(parentId);
            if (parent != lastItemWithId.end()) node.parent = parent->second;
        }
        if (!terminal) node.tick = ColumnNode::kNotTickable;
        else if (ticked.count(id)) node.tick = ColumnNode::kTicked;
        lastItemWithId[id] = static_cast<int>(tree.size());
        tree.push_back(std::move(node));
    };

    // Rows left open that reach the same "</a>" are one column, the one of the last of
    // them: that "</a>" closes its link. The others would only repeat it, longer.
    std::optional<ColumnPlace> pending;
    for (const std::string_view row : html::rowsOf(menu)) {
        if (stop.stop_requested()) break;
        const std::optional<ColumnPlace> place = reader.place(row);
        if (!place) continue;
        if (pending && pending->linkEnd != place->linkEnd) add(*pending);
        pending = place;
    }
    if (pending) add(*pending);
    limitColumnDepth(tree);
    return tree;
}

ColumnListRead readColumnListPage(AdminSite& site, const std::vector<int>& previouslyTicked) {
    ColumnListRead read;
    read.loggedIn = true;
    read.address = adminAddress(site, "ListEnews.php?");
    read.page = adminFetch(site, "ListEnews.php?", {}, responseCharset(site.config));
    read.pageFailure = site.session.lastFailure();
    if (read.pageFailure == FetchFailure::None) read.tree = parseColumnList(read.page, previouslyTicked, site.stop);
    return read;
}

std::string columnReadFailure(const ColumnListRead& read) {
    if (read.gotTree()) return {};
    if (!read.loggedIn) return "登录失败";
    if (read.pageFailure != FetchFailure::None) return "读取栏目列表失败：" + fetchFailureText(read.pageFailure);
    return "读取栏目列表失败：栏目列表页面中没有栏目";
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
        BatchProgress state{BatchOperation::ReadColumns, BatchProgress::Step::Working, index,
                            static_cast<std::size_t>(contacted)};
        if (sink) sink->progress(state);
        BatchColumnRead read;
        if (input.skipRead && !site.columnTree.empty()) {
            read.outcome = BatchColumnRead::Outcome::Skipped;
            read.tree = site.columnTree;
        } else {
            ColumnListRead got = readColumnList(site, context, tickedIds(site.columnTree), stop);
            if (stop.stop_requested()) {
                read.outcome = BatchColumnRead::Outcome::Stopped;
                read.tree = site.columnTree;
            } else if (!got.gotTree()) {
                // A site that cannot be read today keeps the columns it had.
                read.outcome = got.loggedIn ? BatchColumnRead::Outcome::ReadFailed : BatchColumnRead::Outcome::LoginFailed;
                read.failure = columnReadFailure(got);
                read.tree = site.columnTree;
            } else {
                read.tree = std::move(got.tree);
                if (input.tickAll) changeTicks(read.tree, TickChange::All);
            }
        }
        if (sink) {
            state.step = BatchProgress::Step::SiteDone;
            state.succeeded = read.outcome == BatchColumnRead::Outcome::Read || read.outcome == BatchColumnRead::Outcome::Skipped;
            state.failed = !state.succeeded;
            sink->progress(state);
        }
        if (done) done(index, read);
    }
}

std::string batchColumnReadFailureLine(const SiteConfig& site, const BatchColumnRead& read) {
    if (read.failure.empty()) return {};
    return BareUrl(site.domain) + " " + read.failure;
}

std::string batchColumnReadDoneMessage() {
    return "批量读取完成！已经自动写入对应站点配置（无需手动点击【修改】按钮）";
}

} // namespace vesk
