/*
 * Keeps the whole INI text in memory and carries each change to the open file at once. The text,
 * number and bool writers turn their value into a string and pass it to setValue; their readers go
 * through find, which searches the memory copy and not the file. Byte values live outside the INI,
 * in files of their own in a folder beside it. Call open first, then setSection before the keys of
 * a section, because each key is looked up in the current one.
 */
#include "support/ini_reference.h"

#include <fcntl.h>
#include <unistd.h>

#include "config/config_file.h"
#include "config/ini_text.h"
#include "config/site_fields.h"
#include "platform/file_system.h"
#include "text/text_helpers.h"

namespace vesk::bench {
namespace {

// Joins several lambdas into one visitor, so that std::visit picks the lambda by the type of the
// member pointer.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

ReferenceIniStore::~ReferenceIniStore() {
    if (fd_ >= 0) ::close(fd_);
}

bool ReferenceIniStore::open(const std::string& path) {
    path_ = path;
    fs::readFile(path, text_);
    fd_ = ::open(fs::toNative(path).c_str(), O_RDWR | O_CREAT, 0600);
    return fd_ >= 0;
}

// The bytes before `from` must already be the same in file and memory. A write may take only part
// of the data, hence the loop; the truncation removes old bytes left over when the text has become
// shorter.
void ReferenceIniStore::writeTail(size_t from) {
    // The open file edited in place: everything from the change on is written again.
    size_t done = from;
    while (done < text_.size()) {
        const ssize_t n = ::pwrite(fd_, text_.data() + done, text_.size() - done, static_cast<off_t>(done));
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
    if (::ftruncate(fd_, static_cast<off_t>(text_.size())) != 0) return;
}

// Each pass adds one missing piece and searches again, because an insertion moves the positions
// found before. A new key in a new section takes three passes: the header, an empty key line, then
// the value. The limit ends the loop should the search not find what was just added.
void ReferenceIniStore::setValue(std::string_view key, std::string_view value) {
    for (int attempt = 0; attempt < 24; ++attempt) {
        const ini::SectionRange r = ini::findSection(text_, section_);
        if (!r.found()) {
            const size_t at = text_.size();
            if (!text_.empty()) text_ += "\r\n";
            text_ += "[" + section_ + "]";
            // `at` was taken before the separator was added, so the line break is written too.
            writeTail(at);
            continue;
        }
        const size_t keyPos = ini::findKey(text_, r, key);
        if (keyPos == ini::npos) {
            // A new key goes directly under the header, above the keys added earlier.
            text_.insert(r.headerEnd, "\r\n" + std::string(key) + "=");
            writeTail(r.headerEnd);
            continue;
        }
        // keyPos is at the line break before the key, so 3 covers that break and the equals sign.
        // With keyPos 10 and a two-byte key, the value starts at 15.
        const size_t start = keyPos + 3 + key.size();
        size_t end = text_.find("\r\n", start);
        // The last line of the text may have no line break after it.
        if (end == std::string::npos) end = text_.size();
        // Must be worked out before the replacement. With an equal byte length, such as 12
        // becoming 15, nothing after the value moves and only its own bytes need writing.
        const bool sameLength = end - start == value.size();
        text_.replace(start, end - start, value);
        if (sameLength) {
            if (::pwrite(fd_, value.data(), value.size(), static_cast<off_t>(start)) < 0) return;
        } else {
            writeTail(start);
        }
        return;
    }
}

// A value ends at the first line break, so breaks inside the text are stored as a marker, which
// readText turns back.
void ReferenceIniStore::writeText(std::string_view key, std::string_view text) {
    setValue(key, ReplaceAll(text, "\r\n", "┊*┊"));
}
void ReferenceIniStore::writeNumber(std::string_view key, double number) { setValue(key, formatConfigNumber(number)); }
void ReferenceIniStore::writeBool(std::string_view key, bool value) { setValue(key, value ? "真" : "假"); }

// The file name joins section and key, so section S and key K give S-K.ibn, and the INI text gets
// no entry for it.
void ReferenceIniStore::writeBytes(std::string_view key, std::string_view bytes) {
    const std::string dir = fs::joinPath(fs::parentPath(path_), "inibin");
    fs::createDirectories(dir);
    fs::writeFile(fs::joinPath(dir, section_ + "-" + std::string(key) + ".ibn"), bytes);
}

// Leaves `value` untouched when the key is missing; the callers then return their default.
bool ReferenceIniStore::find(std::string_view key, std::string& value) const {
    const ini::SectionRange r = ini::findSection(text_, section_);
    const size_t p = ini::findKey(text_, r, key);
    if (p == ini::npos) return false;
    value = std::string(ini::valueAt(text_, p, key));
    return true;
}

std::string ReferenceIniStore::readText(std::string_view key, std::string_view def) const {
    std::string v;
    return find(key, v) ? ReplaceAll(v, "┊*┊", "\r\n") : std::string(def);
}
double ReferenceIniStore::readNumber(std::string_view key, double def) const {
    std::string v;
    return find(key, v) ? TextToDouble(v) : def;
}
// The default serves only for a missing key; a stored value other than the true word reads as
// false.
bool ReferenceIniStore::readBool(std::string_view key, bool def) const {
    std::string v;
    return find(key, v) ? v == "真" : def;
}
std::string ReferenceIniStore::readBytes(std::string_view key) const {
    std::string bytes;
    fs::readFile(fs::joinPath(fs::joinPath(fs::parentPath(path_), "inibin"), section_ + "-" + std::string(key) + ".ibn"),
                 bytes);
    return bytes;
}

// The count and current row go into a shared section, then each site into its own, numbered from
// 1: sites[0] is saved as section 1.
void referenceSaveSiteList(ReferenceIniStore& store, const std::vector<SiteConfig>& sites, int currentRow) {
    store.setSection("站点配置");
    store.writeNumber("站点数", static_cast<double>(sites.size()));
    store.writeNumber("现行项", currentRow);
    for (size_t i = 0; i < sites.size(); ++i) {
        const SiteConfig& site = sites[i];
        store.setSection(siteSectionName(static_cast<int>(i) + 1));
        for (const SiteField& f : siteFields()) {
            std::visit(Overloaded{
                           [&](std::string SiteConfig::*m) { store.writeText(f.key, site.*m); },
                           [&](int SiteConfig::*m) { store.writeNumber(f.key, site.*m); },
                           [&]<class Choice>(Choice SiteConfig::*m) requires std::is_enum_v<Choice> {
                               store.writeNumber(f.key, static_cast<int>(site.*m));
                           },
                           [&](float SiteConfig::*m) { store.writeNumber(f.key, static_cast<double>(site.*m)); },
                           [&](bool SiteConfig::*m) { store.writeBool(f.key, site.*m); },
                           [&](DateDirList SiteConfig::*m) { store.writeText(f.key, joinDateDirs(site.*m)); },
                           [&](ColumnTree SiteConfig::*m) { store.writeBytes(f.key, serializeColumnTree(site.*m)); },
                       },
                       f.member);
        }
    }
}

// Follows the same field table as the save. A missing count falls back to the default 0.
std::vector<SiteConfig> referenceLoadSiteList(ReferenceIniStore& store) {
    std::vector<SiteConfig> sites;
    store.setSection("站点配置");
    const int count = configNumberToInt(store.readNumber("站点数"));
    for (int n = 1; n <= count; ++n) {
        store.setSection(siteSectionName(n));
        SiteConfig site;
        for (const SiteField& f : siteFields()) {
            std::visit(Overloaded{
                           [&](std::string SiteConfig::*m) { site.*m = store.readText(f.key); },
                           [&](int SiteConfig::*m) { site.*m = configNumberToInt(store.readNumber(f.key)); },
                           [&]<class Choice>(Choice SiteConfig::*m) requires std::is_enum_v<Choice> {
                               site.*m = static_cast<Choice>(configNumberToInt(store.readNumber(f.key)));
                           },
                           [&](float SiteConfig::*m) { site.*m = static_cast<float>(store.readNumber(f.key)); },
                           [&](bool SiteConfig::*m) { site.*m = store.readBool(f.key); },
                           [&](DateDirList SiteConfig::*m) { site.*m = splitDateDirs(store.readText(f.key)); },
                           [&](ColumnTree SiteConfig::*m) { site.*m = parseColumnTree(store.readBytes(f.key)); },
                       },
                       f.member);
        }
        // Done after the fields are read, so it covers both a missing key and one stored empty.
        if (site.adminDir.empty()) site.adminDir = "e/admin";
        sites.push_back(std::move(site));
    }
    return sites;
}

} // namespace vesk::bench
