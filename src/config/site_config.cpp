/*
 * Fills the first-start record, builds a site's identity text, and swaps in a new column tree
 * while keeping the selection and the ticked ids in step with it.
 */
#include "config/site_config.h"

#include "platform/file_system.h"

namespace vesk {

SiteConfig firstStartSiteConfig() {
    SiteConfig site;
    site.domain = "www.example.com";
    site.infoSource = "http://www.example.com";
    site.authorList = "Tessivane";
    // A folder of the user's own; only shown, created by nobody until the operator uses it.
    site.articleDir = fs::joinPath(fs::homeDirectory(), "文章");
    return site;
}

std::string SiteKey(const SiteConfig& site) { return site.domain + "(" + site.userName + ")"; }

void takeColumnTree(SiteConfig& site, ColumnTree tree) {
    const int old = site.columnTreeSelection;
    int selection = -1;
    if (old >= 0 && old < static_cast<int>(site.columnTree.size())) {
        // The id must be read before the old tree is overwritten below. If index 2 held id 7 and
        // the new tree has id 7 at index 4, the selection becomes 4; with no match it is -1.
        const int id = site.columnTree[static_cast<size_t>(old)].id;
        for (size_t i = 0; i < tree.size() && selection < 0; ++i)
            if (tree[i].id == id) selection = static_cast<int>(i);
    }
    site.columnTree = std::move(tree);
    site.columnTreeSelection = selection;
    site.columnIds = tickedColumnIds(site.columnTree);
}

} // namespace vesk
