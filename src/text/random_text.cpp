/*
 * Generates random Latin text and random Chinese characters, and rewrites GBK text into
 * traditional or full-width forms. The two generators draw their indexes from RandomBetween and,
 * on request, pass the finished string through ToTraditional or ToFullWidth. Both converters use
 * gbkCharLength to step over multi-byte characters, so that a second byte is not taken for a
 * character of its own. The traditional map and the character tables are built on first use and
 * only read after that.
 */
#include "text/random_text.h"

#include "text/builtin_data.h"
#include "text/gbk.h"
#include "text/random_source.h"

#include <array>
#include <cstdint>

namespace vesk {
namespace {

// Simplified GB2312 character -> its traditional form, both two GBK bytes (0: none).
class TraditionalTable {
public:
    TraditionalTable() {
        cell_.fill(0);
        forEachTableLine(builtinTraditionalTable(), [this](std::string_view line) {
            if (line.size() != 4) return;
            const auto byte = [&](size_t i) { return static_cast<unsigned char>(line[i]); };
            const int at = gb2312Cell(byte(0), byte(1));
            // A stored value is therefore at least 0x8140, so a real entry cannot be confused with
            // the 0 that marks an empty cell.
            if (at < 0 || byte(2) < 0x81 || byte(3) < 0x40) return;
            cell_[static_cast<size_t>(at)] = static_cast<std::uint16_t>(byte(2) << 8 | byte(3));
        });
    }

    std::uint16_t find(unsigned char lead, unsigned char trail) const {
        const int at = gb2312Cell(lead, trail);
        return at < 0 ? 0 : cell_[static_cast<size_t>(at)];
    }

private:
    std::array<std::uint16_t, kGb2312Cells> cell_{};
};

const TraditionalTable& traditionalTable() {
    static const TraditionalTable table;
    return table;
}

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

} // namespace

std::string RandomLetters(int count, bool fullWidth, bool noDigits, bool noLower, bool noUpper) {
    if (count < 1) count = 8;
    std::array<std::string_view, 3> classes;
    int allowed = 0;
    if (!noDigits) classes[allowed++] = kDigits;
    if (!noLower) classes[allowed++] = kLower;
    if (!noUpper) classes[allowed++] = kUpper;
    if (allowed == 0) classes[allowed++] = kUpper;

    std::string out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The class is drawn first, then the character, so classes are equally likely but
        // characters are not: with all three allowed, a given digit has a chance of 1/30 and a
        // given lower-case letter 1/78.
        const std::string_view set = classes[static_cast<size_t>(RandomBetween(0, allowed - 1))];
        out += set[static_cast<size_t>(RandomBetween(0, static_cast<int>(set.size()) - 1))];
    }
    return fullWidth ? ToFullWidth(out) : out;
}

std::string RandomHanzi(int count, int table, bool traditional) {
    if (count < 1) count = 8;
    const std::string& chars = HanziTable(table);
    // Also catches an unknown table number, for which HanziTable returns an empty string; without
    // this, last would be negative.
    if (chars.size() < 2) return {};
    std::string out;
    out.reserve(static_cast<size_t>(count) * 2);
    // Offset of the final two-byte character. With 8 bytes, r runs from 0 to 6: 2 and 3 both give
    // the second character, but only 6 gives the fourth.
    const int last = static_cast<int>(chars.size()) - 2;
    for (int i = 0; i < count; ++i) {
        // An odd offset steps back to the character it falls in; the last character
        // therefore comes up half as often as the others.
        int r = RandomBetween(0, last);
        if (r % 2) --r;
        out.append(chars, static_cast<size_t>(r), 2);
    }
    return traditional ? ToTraditional(out) : out;
}

const std::string& HanziTable(int table) {
    // Static storage keeps the returned reference valid for the rest of the program, for the empty
    // string as well.
    static const std::array<std::string, 3> tables = {std::string(builtinHanziTable(0)),
                                                      std::string(builtinHanziTable(1)),
                                                      std::string(builtinHanziTable(2))};
    static const std::string none;
    return table >= 0 && table < 3 ? tables[static_cast<size_t>(table)] : none;
}

std::string ToTraditional(std::string_view text) {
    const TraditionalTable& map = traditionalTable();
    std::string out(text);
    const size_t n = out.size();
    for (size_t i = 0; i < n;) {
        if (gbkCharLength(out, i) == 1) {
            ++i;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(out[i]);
        // Both forms take two bytes, so the pair is overwritten in place and n and i stay right. A
        // result of 0 leaves the pair as it was.
        if (const std::uint16_t t = map.find(c, static_cast<unsigned char>(out[i + 1]))) {
            out[i] = static_cast<char>(t >> 8);
            out[i + 1] = static_cast<char>(t & 0xFF);
        }
        i += 2;
    }
    return out;
}

std::string ToFullWidth(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // A two-byte character stays whole, even when its second byte looks like ASCII.
            const size_t len = gbkCharLength(text, i);
            out.append(text, i, len);
            // The loop's own ++i supplies the last step.
            i += len - 1;
        } else if (c == ' ') {
            out += "\xA1\xA1";
        } else if (c == '~') {
            out += "\xA1\xAB";
        } else if (c >= '!' && c <= '}') {
            out += '\xA3';
            // Setting the high bit gives the second byte: "A" (0x41) becomes A3 C1.
            out += static_cast<char>(c | 0x80);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace vesk
