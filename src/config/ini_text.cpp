#include "config/ini_text.h"

namespace vesk::ini {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr int kSectionAttempts = 11;
constexpr int kKeyAttempts = 11;

std::string headerText(std::string_view name) {
    std::string h;
    h.reserve(name.size() + 2);
    h += '[';
    h += name;
    h += ']';
    return h;
}

std::string keyNeedle(std::string_view key) {
    std::string n;
    n.reserve(key.size() + 3);
    n += kCrLf;
    n += key;
    n += '=';
    return n;
}

} // namespace

SectionRange findSection(std::string_view text, std::string_view name) {
    const std::string header = headerText(name);
    SectionRange r;
    for (size_t p = text.find(header); p != npos; p = text.find(header, p + 1)) {
        if (p == 0 || (p >= 2 && text[p - 2] == '\r' && text[p - 1] == '\n')) {
            r.header = p;
            r.headerEnd = p + header.size();
            r.end = nextHeaderLine(text, r.headerEnd);
            return r;
        }
    }
    return r;
}

size_t nextHeaderLine(std::string_view text, size_t from) {
    for (size_t q = text.find("\r\n[", from); q != npos; q = text.find("\r\n[", q + 1)) {
        const size_t lineEnd = text.find(kCrLf, q + 3);
        if (lineEnd == npos) break;
        if (lineEnd >= q + 4 && text[lineEnd - 1] == ']') return q;
    }
    return text.size();
}

size_t findKey(std::string_view text, const SectionRange& section, std::string_view key) {
    if (!section.found()) return npos;
    const std::string needle = keyNeedle(key);
    // Only keys that open before the next header line count.
    const size_t limit = std::min(text.size(), section.end + needle.size() - 1);
    const size_t p = text.substr(0, limit).find(needle, section.headerEnd);
    return p != npos && p < section.end ? p : npos;
}

std::string_view valueAt(std::string_view text, size_t keyPos, std::string_view key) {
    const size_t start = keyPos + kCrLf.size() + key.size() + 1;
    if (start > text.size()) return {};
    size_t end = text.find(kCrLf, start);
    if (end == npos) end = text.size();
    return text.substr(start, end - start);
}

bool setValue(std::string& text, std::string_view section, std::string_view key, std::string_view value) {
    int sectionsAppended = 0;
    int keysInserted = 0;
    while (true) {
        const SectionRange r = findSection(text, section);
        if (!r.found()) {
            if (sectionsAppended == kSectionAttempts) return false;
            if (!text.empty()) text += kCrLf;
            text += headerText(section);
            ++sectionsAppended;
            continue;
        }
        const size_t keyPos = findKey(text, r, key);
        if (keyPos == npos) {
            if (keysInserted == kKeyAttempts) return false;
            text.insert(r.headerEnd, keyNeedle(key));
            ++keysInserted;
            continue;
        }
        const size_t start = keyPos + kCrLf.size() + key.size() + 1;
        size_t end = text.find(kCrLf, start);
        if (end == npos) end = text.size();
        text.replace(start, end - start, value);
        return true;
    }
}

int deleteEntry(std::string& text, std::string_view section, std::string_view key) {
    const SectionRange r = findSection(text, section);
    if (!r.found()) return 1;
    if (key.empty()) {
        text.erase(r.header, r.end - r.header);
        return 0;
    }
    const size_t keyPos = findKey(text, r, key);
    if (keyPos == npos) return 2;
    size_t lineEnd = text.find(kCrLf, keyPos + kCrLf.size());
    if (lineEnd == npos) lineEnd = text.size();
    text.erase(keyPos, lineEnd - keyPos);
    return 0;
}

// ---- IniBlocks ----
//
// The text is the lines joined with CR LF. A header line is one that starts with "["
// and ends with "]", is not the first line and is followed by CR LF; each one opens a
// block. The first block holds everything before the first header line; its first
// line may itself be a header (a section at the very start of the text). A removed
// section's block stays in the list without lines. Accepted texts have no other lines
// that start with "[", and no header-looking last line, so "first line starting with
// [name]" and "first block headed [name]" are the same thing, and a section ends
// exactly where its block ends.

bool IniBlocks::isHeader(std::string_view line) {
    return line.size() >= 2 && line.front() == '[' && line.back() == ']' &&
           line.find(']') == line.size() - 1;
}

bool IniBlocks::plainSection(std::string_view name) {
    return name.find_first_of("\r\n]") == std::string_view::npos;
}

bool IniBlocks::plainKey(std::string_view key) {
    return key.find_first_of("\r\n") == std::string_view::npos && (key.empty() || key.front() != '[');
}

bool IniBlocks::load(std::string_view text) {
    blocks_.clear();
    index_.clear();
    last_ = 0;
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(kCrLf, start);
        if (end == npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + kCrLf.size();
    }
    for (size_t j = 0; j < lines.size(); ++j) {
        const std::string& line = lines[j];
        if (line.empty() || line.front() != '[') continue;
        if (!isHeader(line)) return false;
        if (j > 0 && j + 1 == lines.size()) return false;
    }
    appendBlock();
    for (size_t j = 0; j < lines.size(); ++j) {
        if (j > 0 && isHeader(lines[j])) appendBlock();
        blocks_.back().lines.push_back(std::move(lines[j]));
    }
    rebuildIndex();
    return true;
}

void IniBlocks::appendBlock() {
    if (blocks_.empty()) {
        blocks_.emplace_back();
        last_ = 0;
        return;
    }
    blocks_.emplace_back();
    blocks_.back().before = last_;
    blocks_[last_].after = blocks_.size() - 1;
    last_ = blocks_.size() - 1;
}

std::string IniBlocks::text() const {
    size_t total = 0;
    for (const Block& b : blocks_)
        for (const std::string& line : b.lines) total += line.size() + kCrLf.size();
    std::string out;
    out.reserve(total);
    bool first = true;
    for (const Block& b : blocks_) {
        for (const std::string& line : b.lines) {
            if (!first) out += kCrLf;
            out += line;
            first = false;
        }
    }
    return out;
}

void IniBlocks::rebuildIndex() {
    index_.clear();
    repeatedHeaders_ = false;
    for (size_t b = 0; b < blocks_.size(); ++b) {
        if (blocks_[b].lines.empty()) continue;  // removed
        const std::string& first = blocks_[b].lines.front();
        if (isHeader(first) && !index_.emplace(first.substr(1, first.size() - 2), b).second) repeatedHeaders_ = true;
    }
}

long IniBlocks::findBlock(std::string_view section) const {
    const auto it = index_.find(std::string(section));
    return it == index_.end() ? -1 : static_cast<long>(it->second);
}

void IniBlocks::setValue(std::string_view section, std::string_view key, std::string_view value) {
    long b = findBlock(section);
    if (b < 0) {
        std::string header = headerText(section);
        if (!blocks_.empty() && last_ == 0 && blocks_[0].lines.size() == 1 && blocks_[0].lines[0].empty()) {
            // An empty text: the header becomes its first line.
            blocks_[0].lines[0] = std::move(header);
            b = 0;
        } else {
            appendBlock();
            blocks_.back().lines.push_back(std::move(header));
            b = static_cast<long>(blocks_.size() - 1);
        }
        index_.emplace(std::string(section), static_cast<size_t>(b));
    }
    std::vector<std::string>& lines = blocks_[static_cast<size_t>(b)].lines;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string& line = lines[i];
        if (line.size() > key.size() && line[key.size()] == '=' && line.compare(0, key.size(), key) == 0) {
            line.replace(key.size() + 1, npos, value);
            return;
        }
    }
    std::string line;
    line.reserve(key.size() + 1 + value.size());
    line += key;
    line += '=';
    line += value;
    lines.insert(lines.begin() + 1, std::move(line));
}

int IniBlocks::deleteSection(std::string_view section) {
    const long b = findBlock(section);
    if (b < 0) return 1;
    // The CR LF before the header and the one before the next header both stay: the
    // section's lines become one empty line, which belongs to the block before. The
    // removed block stays in place without lines, so no other block moves.
    Block& gone = blocks_[static_cast<size_t>(b)];
    if (b == 0) {
        gone.lines.assign(1, std::string());
    } else {
        blocks_[gone.before].lines.emplace_back();
        blocks_[gone.before].after = gone.after;
        if (gone.after != npos) blocks_[gone.after].before = gone.before;
        else last_ = gone.before;
        gone.lines = {};
    }
    // A later section of the same name, if any, is the one found from now on.
    if (repeatedHeaders_) rebuildIndex();
    else index_.erase(std::string(section));
    return 0;
}

const std::string* IniBlocks::findLine(std::string_view section, std::string_view key) const {
    const long b = findBlock(section);
    if (b < 0) return nullptr;
    const std::vector<std::string>& lines = blocks_[static_cast<size_t>(b)].lines;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.size() > key.size() && line[key.size()] == '=' && line.compare(0, key.size(), key) == 0)
            return &line;
    }
    return nullptr;
}

std::vector<std::string> IniBlocks::sectionNames() const {
    std::vector<std::string> names;
    names.reserve(index_.size());
    for (const auto& entry : index_) names.push_back(entry.first);
    return names;
}

} // namespace vesk::ini
