/*
 * Converts text between UTF-8, UTF-16, GB18030 and the Big5 charsets with tables parsed from
 * embedded data. Unicode is the meeting point: convert reads one character into a Read, then
 * writes its code points in the target charset. The tables are parsed once, on first use, and are
 * constant and shared from then on; an empty single list marks tables that were not loaded.
 * Readers report failure by length 0 and the table writer by false, while convert alone decides on
 * marks and on how far to skip. The last two functions answer for single two-byte GB18030 codes.
 */
#include "text/charset_tables.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "text/charset_system.h"

// What data/make_charset_tables.cpp wrote at build time (the layout is described
// there), linked in by vesk_embed_file; only programs that convert with the tables
// carry them.
extern "C" {
extern const unsigned char vesk_data_charset_tables[];
extern const unsigned long vesk_data_charset_tables_size;
}

namespace vesk::charset_tables {
namespace {

std::string_view builtinCharsetTables() {
    return {reinterpret_cast<const char*>(vesk_data_charset_tables), static_cast<size_t>(vesk_data_charset_tables_size)};
}

// Marks a byte or code that stands for nothing. It has the kPair bit set as well, so a value must
// be compared with kNone before that bit is tested.
constexpr uint32_t kNone = 0xFFFFFFFF;
// Flag on an entry of two: the remaining bits are then an index into pairs and not a character.
constexpr uint32_t kPair = 0x80000000;

// The index of a four-byte GB18030 code b1 b2 b3 b4, as the tables number them.
uint32_t fourByteIndex(const unsigned char* b) {
    // Mixed-radix number with 10 values for the second and fourth bytes and 126 for the third,
    // hence 1260 = 126 * 10. 81 30 81 30 is 0, 81 30 82 30 is 10 and 81 31 81 30 is 1260. The
    // bytes must be in range already, since the subtractions are unsigned and would wrap.
    return ((b[0] - 0x81u) * 10 + (b[1] - 0x30u)) * 1260 + (b[2] - 0x81u) * 10 + (b[3] - 0x30u);
}

struct Run {
    uint32_t from, to, length;  // from..from+length-1 stand for to..to+length-1
};

// One charset in both directions: the first four members decode, the last two encode. The lists
// searched by character or index must stay sorted, because the lookups are binary searches.
struct Table {
    std::vector<uint32_t> single;  // 256
    std::vector<uint32_t> two;     // 128 * 256, first byte 80..FF
    std::vector<std::array<char32_t, 2>> pairs;
    std::vector<Run> fourToChar;   // by index
    std::vector<std::pair<uint32_t, uint32_t>> shortCodes;  // character, code; by character
    std::vector<Run> charToFour;   // by character
};

// Looks a value up among runs sorted by their first value.
bool findRun(const std::vector<Run>& runs, uint32_t key, uint32_t& out) {
    // upper_bound gives the first run that starts after the key, so only the run before it can
    // hold the key. With a run from 100 to 500 of length 10, key 105 gives 505 and key 110 fails
    // the length test.
    auto it = std::upper_bound(runs.begin(), runs.end(), key, [](uint32_t k, const Run& r) { return k < r.from; });
    if (it == runs.begin()) return false;
    --it;
    if (key - it->from >= it->length) return false;
    out = it->to + (key - it->from);
    return true;
}

class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}
    // Assembles four bytes, lowest first, whatever the machine's own byte order. Past the end it
    // gives 0 and still moves on, so a count read there makes an empty list.
    uint32_t word() {
        uint32_t w = 0;
        if (pos_ + 4 <= data_.size()) {
            const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
            w = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
        }
        pos_ += 4;
        return w;
    }
    std::vector<uint32_t> words(size_t n) {
        std::vector<uint32_t> out(n);
        for (uint32_t& w : out) w = word();
        return out;
    }
    std::vector<Run> runs() {
        std::vector<Run> out(word());
        // Braces evaluate their items from left to right, which keeps the words in file order;
        // plain function arguments would not promise that.
        for (Run& r : out) r = {word(), word(), word()};
        return out;
    }

private:
    std::string_view data_;
    size_t pos_ = 0;
};

struct Tables {
    Table gb, big5, hkscs;

    static const Tables& get() {
        static const Tables tables;
        return tables;
    }

private:
    Tables() {
        Reader r(builtinCharsetTables());
        if (r.word() != 0x54434B56 || r.word() != 1) return;  // no tables: every conversion is empty
        // The data holds the three tables one after another, so this order and the order of the
        // reads below must match the layout that was written.
        for (Table* t : {&gb, &big5, &hkscs}) {
            t->single = r.words(256);
            t->two = r.words(128 * 256);
            t->pairs.resize(r.word());
            for (auto& p : t->pairs) p = {r.word(), r.word()};
            t->fourToChar = r.runs();
            t->shortCodes.resize(r.word());
            for (auto& c : t->shortCodes) c = {r.word(), r.word()};
            t->charToFour = r.runs();
        }
    }
};

enum class Kind { Utf8, Utf16Le, Utf16Be, Gb18030, Big5, Big5Hkscs, Unknown };

// Only a is raised to upper case, so b has to be given in upper case: "utf-8" matches "UTF-8", but
// not with the arguments swapped.
bool sameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
        if (x != *b) return false;
    }
    return *a == *b;
}

Kind kindOf(const char* name) {
    if (sameName(name, "UTF-8")) return Kind::Utf8;
    if (sameName(name, "UTF-16LE")) return Kind::Utf16Le;
    if (sameName(name, "UTF-16BE")) return Kind::Utf16Be;
    if (sameName(name, "GB18030")) return Kind::Gb18030;
    if (sameName(name, "BIG5")) return Kind::Big5;
    if (sameName(name, "BIG5-HKSCS")) return Kind::Big5Hkscs;
    return Kind::Unknown;
}

// Null for the UTF charsets, which are computed without a table, and for Unknown.
const Table* tableOf(Kind k) {
    const Tables& t = Tables::get();
    if (k == Kind::Gb18030) return &t.gb;
    if (k == Kind::Big5) return &t.big5;
    if (k == Kind::Big5Hkscs) return &t.hkscs;
    return nullptr;
}

// One character (or two, for a few BIG5-HKSCS codes) read at the start of the input.
struct Read {
    size_t length = 0;  // 0: no character starts here
    char32_t chars[2] = {0, 0};
    int count = 0;
};

Read readUtf8(const unsigned char* p, size_t n) {
    Read r;
    const size_t len = charset_system::wholeUtf8Length(p, n);
    if (!len) return r;
    char32_t c = len == 1 ? p[0] : len == 2 ? p[0] & 0x1F : len == 3 ? p[0] & 0x0F : p[0] & 0x07;
    // Each further byte adds six bits: E4 B8 AD goes from 4 to 138 to 4E2D.
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (p[k] & 0x3F);
    r.length = len;
    r.chars[0] = c;
    r.count = 1;
    return r;
}

Read readUtf16(const unsigned char* p, size_t n, bool bigEndian) {
    Read r;
    auto unit = [&](size_t k) -> char32_t { return bigEndian ? (p[k] << 8) | p[k + 1] : p[k] | (p[k + 1] << 8); };
    if (n < 2) return r;
    const char32_t u = unit(0);
    // A low surrogate cannot begin a character, and a high one counts only with a low one after
    // it; otherwise the length stays 0.
    if (u >= 0xDC00 && u <= 0xDFFF) return r;
    if (u >= 0xD800 && u <= 0xDBFF) {
        if (n < 4) return r;
        const char32_t low = unit(2);
        if (low < 0xDC00 || low > 0xDFFF) return r;
        // D83D DE00 gives 10000 + F400 + 200 = 1F600.
        r.chars[0] = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        r.length = 4;
    } else {
        r.chars[0] = u;
        r.length = 2;
    }
    r.count = 1;
    return r;
}

Read readTable(const Table& t, bool fourByte, const unsigned char* p, size_t n) {
    Read r;
    if (t.single.empty()) return r;
    if (t.single[p[0]] != kNone) {
        r.length = 1;
        r.chars[0] = t.single[p[0]];
        r.count = 1;
        return r;
    }
    if (n < 2) return r;
    // The row index needs a first byte of 80 or above, so single must already have answered for
    // every lower byte. B0 A1 lands at 48 * 256 + 161 = 12449.
    const uint32_t v = t.two[(p[0] - 0x80) * 256 + p[1]];
    if (v != kNone) {
        r.length = 2;
        if (v & kPair) {
            const auto& pair = t.pairs[v & ~kPair];
            r.chars[0] = pair[0];
            r.chars[1] = pair[1];
            r.count = 2;
        } else {
            r.chars[0] = v;
            r.count = 1;
        }
        return r;
    }
    // The ranges are checked before the index is computed, as fourByteIndex does not check them
    // itself.
    if (!fourByte || n < 4 || p[0] < 0x81 || p[0] > 0xFE || p[1] < 0x30 || p[1] > 0x39 || p[2] < 0x81 ||
        p[2] > 0xFE || p[3] < 0x30 || p[3] > 0x39)
        return r;
    uint32_t c = 0;
    if (!findRun(t.fourToChar, fourByteIndex(p), c)) return r;
    r.length = 4;
    r.chars[0] = c;
    r.count = 1;
    return r;
}

void writeUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void writeUnit(std::string& out, char32_t u, bool bigEndian) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
}

void writeUtf16(std::string& out, char32_t c, bool bigEndian) {
    if (c < 0x10000) {
        writeUnit(out, c, bigEndian);
        return;
    }
    // Undoes readUtf16's sum: 1F600 leaves F600, whose upper bits give D83D and lower ten bits
    // DE00.
    c -= 0x10000;
    writeUnit(out, 0xD800 + (c >> 10), bigEndian);
    writeUnit(out, 0xDC00 + (c & 0x3FF), bigEndian);
}

// The code of a character in a table's charset, appended; false when it has none.
bool writeTable(const Table& t, std::string& out, char32_t c) {
    auto it = std::lower_bound(t.shortCodes.begin(), t.shortCodes.end(), static_cast<uint32_t>(c),
                               [](const std::pair<uint32_t, uint32_t>& e, uint32_t k) { return e.first < k; });
    if (it != t.shortCodes.end() && it->first == c) {
        // Short codes are one or two bytes long; a value above FF carries its lead byte in the
        // high half.
        if (it->second > 0xFF) out += static_cast<char>(it->second >> 8);
        out += static_cast<char>(it->second & 0xFF);
        return true;
    }
    uint32_t index = 0;
    if (!findRun(t.charToFour, c, index)) return false;
    // Takes fourByteIndex apart again, last byte first: 1260 gives 30, then 81, then 31, then 81,
    // which is the code 81 31 81 30.
    const unsigned char b4 = static_cast<unsigned char>(0x30 + index % 10);
    index /= 10;
    const unsigned char b3 = static_cast<unsigned char>(0x81 + index % 126);
    index /= 126;
    const unsigned char b2 = static_cast<unsigned char>(0x30 + index % 10);
    const unsigned char b1 = static_cast<unsigned char>(0x81 + index / 10);
    out += static_cast<char>(b1);
    out += static_cast<char>(b2);
    out += static_cast<char>(b3);
    out += static_cast<char>(b4);
    return true;
}

} // namespace

std::string convert(std::string_view bytes, const char* fromCharset, const char* toCharset) {
    const Kind from = kindOf(fromCharset), to = kindOf(toCharset);
    // BIG5-HKSCS can be read but not written.
    if (from == Kind::Unknown || to == Kind::Unknown || to == Kind::Big5Hkscs) return {};
    const Table* fromTable = tableOf(from);
    const Table* toTable = tableOf(to);
    // Only a charset that needs a table is stopped here; UTF-8 and UTF-16 have none, so
    // conversions between them go on.
    if ((fromTable && fromTable->single.empty()) || (toTable && toTable->single.empty())) return {};
    const bool wideIn = from == Kind::Utf16Le || from == Kind::Utf16Be;
    const bool wideOut = to == Kind::Utf16Le || to == Kind::Utf16Be;

    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2 + 16);
    // What cannot be read or written gets a mark, and the rest goes on: a broken
    // sequence skips one byte (one unit of UTF-16), a character the target has no code
    // for is skipped whole when it came as UTF-8.
    auto mark = [&] {
        if (wideOut) writeUnit(out, '?', to == Kind::Utf16Be);
        else out += '?';
    };
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        Read r;
        switch (from) {
        case Kind::Utf8: r = readUtf8(p + i, n - i); break;
        case Kind::Utf16Le: r = readUtf16(p + i, n - i, false); break;
        case Kind::Utf16Be: r = readUtf16(p + i, n - i, true); break;
        default: r = readTable(*fromTable, from == Kind::Gb18030, p + i, n - i); break;
        }
        // The minimum covers an odd last byte of UTF-16 input, which would otherwise carry i past
        // the end.
        const size_t skip = wideIn ? std::min<size_t>(2, n - i) : 1;
        if (!r.length) {
            mark();
            i += skip;
            continue;
        }
        // A code may stand for two characters. If the second cannot be written, the output returns
        // to this length so that no half of the pair remains.
        const size_t before = out.size();
        bool written = true;
        for (int k = 0; k < r.count && written; ++k) {
            const char32_t c = r.chars[k];
            switch (to) {
            case Kind::Utf8: writeUtf8(out, c); break;
            case Kind::Utf16Le: writeUtf16(out, c, false); break;
            case Kind::Utf16Be: writeUtf16(out, c, true); break;
            default: written = writeTable(*toTable, out, c); break;
            }
        }
        if (!written) {
            out.resize(before);
            // iconv drops the language tags (U+E0000 to U+E007F) a charset cannot hold.
            const bool tag = r.count == 1 && (r.chars[0] >> 7) == (0xE0000 >> 7);
            if (!tag) mark();
            // The condition groups as (UTF-8 or tag). Other input moves on by one byte or unit, so
            // a surrogate pair from UTF-16 that the target lacks gives two marks: one for the
            // pair, one for the low half read alone.
            i += from == Kind::Utf8 || tag ? r.length : skip;
            continue;
        }
        i += r.length;
    }
    return out;
}

// Gives 0 when the tables are not loaded, when lead is a character by itself, and when the code
// stands for nothing or for a pair.
char32_t gb18030TwoByteChar(unsigned char lead, unsigned char trail) {
    const Table& t = Tables::get().gb;
    if (t.single.empty() || lead < 0x80 || t.single[lead] != kNone) return 0;
    const uint32_t v = t.two[(lead - 0x80) * 256 + trail];
    return v == kNone || (v & kPair) ? 0 : v;
}

// Gives lead << 8 | trail, or 0 for a character whose code has one or four bytes or that has none.
// Without loaded tables the search runs over an empty list and also ends in 0.
unsigned gb18030TwoByteCode(char32_t c) {
    const Table& t = Tables::get().gb;
    auto it = std::lower_bound(t.shortCodes.begin(), t.shortCodes.end(), static_cast<uint32_t>(c),
                               [](const std::pair<uint32_t, uint32_t>& e, uint32_t k) { return e.first < k; });
    return it != t.shortCodes.end() && it->first == c && it->second > 0xFF ? it->second : 0;
}

} // namespace vesk::charset_tables
