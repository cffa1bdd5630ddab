// The configuration file is the user's own text, edited by hand at times or cut short:
// opening and loading it must cope with any bytes, every read must give what the
// whole-text rules give, and the section form of a save must keep the text exactly and
// edit it as those rules do. The input is text NUL section NUL key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/config_store.h"
#include "config/ini_text.h"
#include "platform/file_system.h"
#include "scratch_folder.h"
#include "text/text_helpers.h"

namespace {

// One file in a folder of its own, removed when the fuzzer exits.
const std::string& scratchFile() {
    static const std::string path = [] {
        vesk::fuzz::ScratchFolder& folder = vesk::fuzz::ScratchFolder::get();
        folder.removeAtExit(folder.path() + "/c.ini");
        return folder.path() + "/c.ini";
    }();
    return path;
}

void checkRead(vesk::ConfigFile& file, std::string_view text, const std::string& section, const std::string& key) {
    file.setSection(section);
    const vesk::ini::SectionRange range = vesk::ini::findSection(text, section);
    const size_t at = vesk::ini::findKey(text, range, key);
    const std::string expected =
        at == vesk::ini::npos ? "\x01" : vesk::ReplaceAll(vesk::ini::valueAt(text, at, key), "┊*┊", "\r\n");
    if (file.readText(key, "\x01") != expected) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesk;
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const size_t a = in.find('\0');
    const size_t b = a == std::string_view::npos ? a : in.find('\0', a + 1);
    const std::string text(in.substr(0, a));
    const std::string section(a == std::string_view::npos ? "" : in.substr(a + 1, b - a - 1));
    const std::string key(b == std::string_view::npos ? "" : in.substr(b + 1));

    if (!fs::writeFile(scratchFile(), text)) std::abort();
    ConfigFile file;
    if (file.open(scratchFile(), ConfigAccess::ReadOnly) != ConfigOpenResult::Opened) std::abort();
    for (const std::string& name : file.sectionNames()) {
        if (!ini::findSection(text, name).found()) std::abort();
        checkRead(file, text, name, key);
    }
    checkRead(file, text, section, key);
    SiteList list;
    loadSiteList(file, list);
    loadGlobalSettings(file, GlobalSettings());

    ini::IniBlocks blocks;
    if (blocks.load(text)) {
        if (blocks.text() != text) std::abort();
        std::string flat = text;
        if (ini::IniBlocks::plainSection(section) && ini::IniBlocks::plainKey(key)) {
            if (!ini::setValue(flat, section, key, "v")) std::abort();
            blocks.setValue(section, key, "v");
            if (blocks.text() != flat) std::abort();
            if (blocks.deleteSection(section) != ini::deleteEntry(flat, section, {})) std::abort();
            if (blocks.text() != flat) std::abort();
        }
    }
    return 0;
}
