/*
 * Converts GBK text to pinyin through a lookup table, and cuts substrings by character instead of
 * by byte. ToPinyin walks the text line by line, asks the table about each two-byte character and
 * copies whatever has no reading. The mode picks one of three spellings prepared while the table
 * was built, so no case conversion happens during the walk. CharMid needs no table and shares only
 * the character-length helper with it.
 */
#include "text/pinyin.h"

#include "text/builtin_data.h"
#include "text/gbk.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vesk {
namespace {

// The spellings of one reading, ready to append.
struct Reading {
    std::string lower, capital, upper;
};

// Each cell holds an index into readings_, not a pointer, so growth of the vector during
// construction cannot invalidate it. Index 0 is a dummy entry, which lets a zero cell mean "no
// reading". If a character appears on two table lines, the later one wins.
class PinyinTable {
public:
    PinyinTable() {
        cell_.fill(0);
        readings_.emplace_back();  // index 0: no reading
        forEachTableLine(builtinPinyinTable(), [this](std::string_view line) {
            // "XX reading": a two-byte character, a space, lower-case letters.
            if (line.size() < 4 || line[2] != ' ') return;
            const int at = gb2312Cell(static_cast<unsigned char>(line[0]), static_cast<unsigned char>(line[1]));
            if (at < 0) return;
            Reading r;
            r.lower = std::string(line.substr(3));
            r.capital = r.lower;
            r.upper = r.lower;
            for (char& c : r.upper) c = upper(c);
            // The length check above guarantees at least one letter after the space, so index 0
            // exists.
            r.capital[0] = upper(r.capital[0]);
            readings_.push_back(std::move(r));
            cell_[static_cast<size_t>(at)] = static_cast<std::uint16_t>(readings_.size() - 1);
        });
    }

    // The reading of the two-byte character (lead, trail), or nullptr.
    const Reading* find(unsigned char lead, unsigned char trail) const {
        const int at = gb2312Cell(lead, trail);
        if (at < 0) return nullptr;
        const std::uint16_t r = cell_[static_cast<size_t>(at)];
        return r ? &readings_[r] : nullptr;
    }

private:
    static char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

    std::array<std::uint16_t, kGb2312Cells> cell_{};
    std::vector<Reading> readings_;
};

const PinyinTable& pinyinTable() {
    // Built once, on the first call; C++ makes that initialisation thread-safe, and the const
    // table is only read afterwards.
    static const PinyinTable table;
    return table;
}

} // namespace

std::string ToPinyin(std::string_view text, int mode, bool initialsOnly, std::string_view separator) {
    if (mode <= 0) return {};
    const PinyinTable& table = pinyinTable();
    std::string out;
    out.reserve(text.size() * 3);

    int converted = 0;  // over the whole text: mode 1 capitalises only the first syllable
    const size_t n = text.size();
    size_t pos = 0;
    while (true) {
        size_t end = pos;
        while (end < n && text[end] != '\r' && text[end] != '\n') ++end;

        bool previousConverted = false;
        const std::string_view line = text.substr(0, end);  // a character never takes the line break
        for (size_t i = pos; i < end;) {
            const size_t length = gbkCharLength(line, i);
            const Reading* r = length == 2 ? table.find(static_cast<unsigned char>(text[i]),
                                                        static_cast<unsigned char>(text[i + 1]))
                                           : nullptr;
            if (!r) {
                out.append(text.data() + i, length);
                previousConverted = false;
                i += length;
                continue;
            }
            const std::string* spelling = &r->lower;
            if (mode == 2 || (mode == 1 && converted == 0)) spelling = &r->capital;
            else if (mode == 3) spelling = &r->upper;
            // A converted syllable has already put a separator behind itself, so one is added here
            // only after copied text. With "-", a converted character between A and B gives
            // "A-zhong-B".
            if (i > pos && !previousConverted) out.append(separator);
            if (initialsOnly) out += (*spelling)[0];
            else out.append(*spelling);
            i += length;
            if (i < end) out.append(separator);
            previousConverted = true;
            ++converted;
        }

        if (end >= n) break;
        // CR LF counts as one break, a lone CR or LF as one too, and each is written back as CR
        // LF.
        const size_t next = end + ((text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') ? 2 : 1);
        if (next >= n) break;  // a line break at the very end is not reproduced
        out.append("\r\n");
        pos = next;
    }
    return out;
}

std::string CharMid(std::string_view text, int first, int count) {
    if (count < 1) return {};
    if (first < 1) first = 1;
    const size_t n = text.size();
    auto length = [&](size_t i) { return gbkCharLength(text, i, GbkSplit::PairsAndCrLf); };
    size_t start = 0;
    for (int k = 1; k < first; ++k) {
        if (start >= n) return {};
        start += length(start);
    }
    // The loop can stop exactly at the end: three one-byte characters and first = 4 leave start =
    // 3 = n.
    if (start >= n) return {};
    size_t stop = start;
    for (int k = 0; k < count && stop < n; ++k) stop += length(stop);
    return std::string(text.substr(start, stop - start));
}

} // namespace vesk
