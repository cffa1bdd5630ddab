#pragma once

// The configuration text and its find and edit rules, on the whole text at once
// (`ini::`), and the same rules on a text kept as sections of lines (`IniBlocks`),
// which makes a save of many keys cost one pass instead of one pass per key.
// Positions here are 0-based byte offsets; npos is "not found".

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vesk::ini {

constexpr size_t npos = std::string_view::npos;

// A section as found in the text: `header` is the offset of its "[", `headerEnd` the
// offset just after its "]", `end` the offset of the CR LF that opens the next header
// line, or the text's length.
struct SectionRange {
    size_t header = npos;
    size_t headerEnd = 0;
    size_t end = 0;
    bool found() const { return header != npos; }
};

// The first "[" + name + "]" that starts the text or follows CR LF.
SectionRange findSection(std::string_view text, std::string_view name);
// Offset of the CR LF of the first header line ("\r\n[" ... "]\r\n" on one line) at or
// after `from`, or the text's length.
size_t nextHeaderLine(std::string_view text, size_t from);
// Offset of the CR LF that opens "\r\n" + key + "=" inside the section, or npos.
size_t findKey(std::string_view text, const SectionRange& section, std::string_view key);
// The value of the key line at `keyPos` (an offset from findKey).
std::string_view valueAt(std::string_view text, size_t keyPos, std::string_view key);

// The set-value edit: a missing section is appended (at most 11 times), a missing key
// inserted right under its header, the value replaced. False when it cannot be done.
bool setValue(std::string& text, std::string_view section, std::string_view key, std::string_view value);
// The delete edit: with an empty key the whole section goes, else the key's line.
// 0 done, 1 no such section, 2 no such key.
int deleteEntry(std::string& text, std::string_view section, std::string_view key);

// The same text as a list of sections, each a list of lines without their CR LF. It
// gives exactly the results of the functions above, for every text it accepts and
// every name it accepts; callers use the functions above for the rest.
class IniBlocks {
public:
    // False when the text holds lines this form cannot keep exactly (a line that
    // starts with "[" and is not a plain header, a header as the last line).
    bool load(std::string_view text);
    std::string text() const;

    // Names this form handles: no CR or LF, no "]" in a section, no "[" first in a key.
    static bool plainSection(std::string_view name);
    static bool plainKey(std::string_view key);

    // As ini::setValue / ini::deleteEntry with an empty key; names must be plain.
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    int deleteSection(std::string_view section);
    // The key's whole line (key + "=" + value), or nullptr when the section or key is
    // missing.
    const std::string* findLine(std::string_view section, std::string_view key) const;
    // Every section name, once, in no particular order.
    std::vector<std::string> sectionNames() const;

private:
    struct Block {
        std::vector<std::string> lines;  // lines[0] is the header, except maybe in block 0; none once removed
        size_t before = npos, after = npos;  // the neighbours still in the text
    };
    static bool isHeader(std::string_view line);
    void appendBlock();
    void rebuildIndex();
    long findBlock(std::string_view section) const;

    std::vector<Block> blocks_;
    std::unordered_map<std::string, size_t> index_;  // section name -> first block
    bool repeatedHeaders_ = false;                   // some name heads more than one block
    size_t last_ = 0;                                // the last block still in the text
};

} // namespace vesk::ini
