// Side files of a configuration: any bytes as a site's column tree (栏目数据) and as a
// window's saved text, read through the store as the program loads them. The tree read
// must write back as bytes that read as what was written, every parent before its child,
// and the saved text must come back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/column_tree.h"
#include "config/config_store.h"
#include "platform/file_system.h"
#include "scratch_folder.h"

namespace {

// A configuration of one site, its column tree and another side file beside it.
std::string treeFile;  // native

const std::string& scratch() {
    static const std::string dir = [] {
        vesk::fuzz::ScratchFolder& folder = vesk::fuzz::ScratchFolder::get();
        const std::string& root = folder.path();
        treeFile = root + "/inibin/" + vesk::fs::toNative("站点序号_1-栏目数据.ibn");
        for (const std::string& path : {root + "/c.ini", root + "/inibin", root + "/inibin/S-L.ibn", treeFile})
            folder.removeAtExit(path);
        if (!vesk::fs::writeFile(root + "/c.ini", "[站点配置]\r\n站点数=1\r\n[站点序号_1]\r\n域名=a.cn"))
            std::abort();
        if (!vesk::fs::createDirectories(root + "/inibin")) std::abort();
        return root;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string dir = scratch();
    if (!fs::writeFile(fs::fromNative(treeFile), bytes)) std::abort();
    if (!fs::writeFile(dir + "/inibin/S-L.ibn", bytes)) std::abort();

    ConfigFile file;
    if (file.open(fs::fromNative(dir + "/c.ini"), ConfigAccess::ReadOnly) != ConfigOpenResult::Opened) std::abort();
    SiteList list;
    const SiteListLoad load = loadSiteList(file, list);
    if (load.added != 1 || !load.unreadSideFiles.empty()) std::abort();
    const ColumnTree& tree = list.config(0).columnTree;
    if (tree != parseColumnTree(bytes)) std::abort();
    // Written once (line breaks in names become blanks), the tree reads back as written.
    const std::string written = serializeColumnTree(tree);
    if (serializeColumnTree(parseColumnTree(written)) != written) std::abort();
    for (size_t i = 0; i < tree.size(); ++i)
        if (tree[i].parent >= static_cast<int>(i)) std::abort();

    file.setSection("S");
    if (file.readBytes("L", "\x01" "default") != (bytes.empty() ? std::string("\x01" "default") : bytes)) std::abort();
    return 0;
}
