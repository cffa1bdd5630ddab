#pragma once

// The configuration store as first described: every write edits the open file in place
// at once (same bytes: a header appended, a key line inserted under its header, a value
// replaced, and everything after the change written again), and every read searches the
// whole text from the start. Kept only to measure the store against.

#include <string>
#include <string_view>
#include <vector>

#include "config/site_config.h"

namespace vesk::bench {

class ReferenceIniStore {
public:
    ~ReferenceIniStore();
    bool open(const std::string& path);
    void setSection(std::string_view s) { section_ = std::string(s); }
    void writeText(std::string_view key, std::string_view text);
    void writeNumber(std::string_view key, double number);
    void writeBool(std::string_view key, bool value);
    void writeBytes(std::string_view key, std::string_view bytes);
    std::string readText(std::string_view key, std::string_view def = {}) const;
    double readNumber(std::string_view key, double def = 0) const;
    bool readBool(std::string_view key, bool def = false) const;
    std::string readBytes(std::string_view key) const;
    const std::string& text() const { return text_; }

private:
    void setValue(std::string_view key, std::string_view value);
    void writeTail(size_t from);
    bool find(std::string_view key, std::string& value) const;

    std::string path_, section_, text_;
    int fd_ = -1;
};

// The site list save and load, one key at a time on the reference store, with the keys,
// order and value forms of the program's own.
void referenceSaveSiteList(ReferenceIniStore& store, const std::vector<SiteConfig>& sites, int currentRow);
std::vector<SiteConfig> referenceLoadSiteList(ReferenceIniStore& store);

} // namespace vesk::bench
