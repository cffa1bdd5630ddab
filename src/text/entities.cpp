#include "text/entities.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "text/byte_search.h"
#include "text/charset.h"
#include "text/gbk.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

// Numbers above this are never a character of ours; reading stops growing there so
// that a reference with a thousand digits cannot overflow.
constexpr unsigned long kCodePointCap = 0x110000;

bool isDecimal(unsigned char c) { return c >= '0' && c <= '9'; }

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes between "&#" and ";", which may lie in two pieces of the buffer.
struct Digits {
    std::string_view a, b;
    size_t size() const { return a.size() + b.size(); }
    unsigned char at(size_t i) const {
        return static_cast<unsigned char>(i < a.size() ? a[i] : b[i - a.size()]);
    }
};

// What a numeric reference stands for. Decimal digits other than 0 are the code point;
// otherwise the first character (the "x") is dropped and the rest read as hexadecimal.
// Returns false when the digits are neither (the reference then stays as written).
// A code point without a GBK form (that includes everything above U+FFFF) and 0 give
// empty text. Reading stops at the first byte that does not fit, so a long run of
// garbage costs nothing.
bool referenceText(const Digits& d, std::string& out) {
    out.clear();
    const size_t n = d.size();
    unsigned long value = 0;
    size_t i = 0;
    while (i < n && isDecimal(d.at(i))) {
        if (value < kCodePointCap) value = value * 10 + (d.at(i) - '0');
        ++i;
    }
    if (n == 0 || i != n || value == 0) {
        // Drop one character: a lead byte takes its follower along.
        const char head[2] = {static_cast<char>(n > 0 ? d.at(0) : 0), static_cast<char>(n > 1 ? d.at(1) : 0)};
        size_t k = n == 0 ? 0 : gbkCharLength(std::string_view(head, std::min<size_t>(n, 2)), 0);
        value = 0;
        bool any = false;
        for (; k < n; ++k) {
            const int h = hexValue(d.at(k));
            if (h < 0) return false;
            if (value < kCodePointCap) value = value * 16 + static_cast<unsigned>(h);
            any = true;
        }
        // "&#0;" and "&#x0;" stand for code point 0: nothing. "&#x;" and "&#;" are no number.
        if (!any && !(n >= 1 && isDecimal(d.at(0)))) return false;
    }
    if (value > 0xFFFF) return true;  // not one 16-bit character, so no GBK form
    out = CodePointToGbk(static_cast<char32_t>(value));
    return true;
}

// Replaces numeric references from the end of the text backwards. Conceptually the text
// is edited in place: every reference is replaced by its character and the search goes
// on before it, so a ";" or "#" that a replacement produced can close or open an
// earlier reference. In the buffer the part still to be searched stays at the front
// and the finished part sits at the back; the gap between them only grows, because a
// reference (at least "&#;") is longer than its character (at most two bytes), and
// every byte moves at most once, so the whole pass is linear.
void decodeNumericReferences(std::string& buf) {
    size_t front = buf.size();  // [0, front) still to be searched
    size_t tail = buf.size();   // [tail, size) finished
    std::vector<size_t> semis;  // positions of ";" in the finished part, nearest on top
    std::string rep;

    // Moves [from, front) to the front of the finished part.
    auto finish = [&](size_t from) {
        const size_t len = front - from;
        if (tail != front) std::memmove(buf.data() + tail - len, buf.data() + from, len);
        tail -= len;
        front = from;
        for (size_t i = tail + len; i-- > tail;)
            if (buf[i] == ';') semis.push_back(i);
    };
    auto prepend = [&](std::string_view s) {
        tail -= s.size();
        std::memcpy(buf.data() + tail, s.data(), s.size());
        for (size_t i = s.size(); i-- > 0;)
            if (s[i] == ';') semis.push_back(tail + i);
    };

    while (front > 0) {
        // The last "&#" that starts in the front part; its "#" may be the first finished
        // byte (a replacement that produced "#").
        size_t p = std::string::npos;
        if (buf[front - 1] == '&' && tail < buf.size() && buf[tail] == '#') {
            p = front - 1;
        } else {
            size_t end = front - 1;  // the "#" must lie in the front part too
            while (end > 0) {
                const size_t q = lastByteBefore(buf, '&', end);
                if (q == std::string::npos) break;
                if (buf[q + 1] == '#') {
                    p = q;
                    break;
                }
                end = q;
            }
        }
        if (p == std::string::npos) break;

        const bool straddles = p + 1 == front;
        // First ";" at or after the reference: in the front, else the nearest finished one.
        const size_t digitsFrom = p + 2;
        size_t semi = std::string::npos;
        if (!straddles) {
            const void* hit = std::memchr(buf.data() + digitsFrom, ';', front - digitsFrom);
            if (hit) semi = static_cast<size_t>(static_cast<const char*>(hit) - buf.data());
        }
        const bool semiInFront = semi != std::string::npos;
        if (!semiInFront && !semis.empty()) semi = semis.back();
        if (semi == std::string::npos) {
            // No ";" anywhere after it: the reference stays, and so does every earlier one
            // that finds none before this point.
            finish(p);
            continue;
        }

        Digits digits;
        if (semiInFront) {
            digits.a = std::string_view(buf.data() + digitsFrom, semi - digitsFrom);
        } else if (straddles) {
            digits.a = std::string_view(buf.data() + tail + 1, semi - tail - 1);
        } else {
            digits.a = std::string_view(buf.data() + digitsFrom, front - digitsFrom);
            digits.b = std::string_view(buf.data() + tail, semi - tail);
        }
        if (!referenceText(digits, rep)) {
            finish(p);
            continue;
        }

        if (semiInFront) {
            finish(semi + 1);
        } else {
            // The reference ends inside the finished part: drop it up to the ";".
            tail = semi + 1;
            semis.pop_back();
        }
        front = p;
        prepend(rep);
    }
    finish(0);
    buf.erase(0, tail);
}

} // namespace

const std::string& EntityNameList() {
    static const std::string names =
        "&amp;|&ndash;|&mdash;|&ldquo;|&rdquo;|&nbsp;|&lt;|&gt;|&quot;|&times;|"
        "&divide;|&middot;|&hellip;|&lsquo;|&rsquo;|&permil;|&prime;|&Prime;|&larr;|&uarr;|"
        "&rarr;|&darr;|&radic;|&prop;|&infin;|&ang;|&and;|&or;|&cap;|&cup;|"
        "&int;|&there4;|&sim;|&asymp;|&ne;|&equiv;|&le;|&ge;|&oplus;|&perp;";
    return names;
}

const std::string& EntityCharList() {
    static const std::string chars =
        "&|–|—|“|”| |<|>|\"|×|"
        "÷|·|…|‘|’|‰|′|″|←|↑|"
        "→|↓|√|∝|∞|∠|∧|∨|∩|∪|"
        "∫|∴|～|≈|≠|≡|≤|≥|⊕|⊥";
    return chars;
}

namespace {

struct NamedEntity {
    std::string name, character;
};

// The 40 rows, from the two lists.
const std::vector<NamedEntity>& tableRows() {
    static const std::vector<NamedEntity> rows = [] {
        const std::vector<std::string> names = SplitText(EntityNameList(), "|");
        const std::vector<std::string> chars = SplitText(EntityCharList(), "|");
        std::vector<NamedEntity> out;
        for (size_t i = 0; i < names.size(); ++i) out.push_back({names[i], i < chars.size() ? chars[i] : ""});
        return out;
    }();
    return rows;
}

// The table applied row after row over the running text, as MultiReplace would, but in
// two passes instead of forty. Row 1 ("&amp;") goes first on its own: the "&" it leaves
// may start a later name ("&amp;lt;" gives "<"). The later names all read "&", letters
// or digits, ";" and hold no other "&" or ";", so two of them never overlap, and what
// they put in (a GBK character, whose second byte is at least 40 hex, or a space, "<",
// ">", a double quote) can neither start a name nor become part of one. Applying rows 2
// to 40 one after the other therefore equals replacing every such name in a single
// left-to-right pass.
void decodeNamedEntities(std::string& buf) {
    const std::vector<NamedEntity>& rows = tableRows();
    static const size_t longest = [&] {
        size_t n = 0;
        for (const NamedEntity& r : rows) n = std::max(n, r.name.size());
        return n;
    }();
    MultiReplaceIn(buf, rows[0].name, rows[0].character, "|", true);
    char* d = buf.data();
    const size_t size = buf.size();
    size_t read = 0, write = 0;
    while (true) {
        const void* hit = std::memchr(d + read, '&', size - read);
        const size_t amp = hit ? static_cast<size_t>(static_cast<const char*>(hit) - d) : size;
        if (write != read) std::memmove(d + write, d + read, amp - read);
        write += amp - read;
        read = amp;
        if (amp == size) break;
        const std::string_view rest(d + amp, std::min(longest, size - amp));
        const size_t semi = rest.find(';');
        const NamedEntity* found = nullptr;
        if (semi != std::string_view::npos)
            for (size_t k = 1; k < rows.size(); ++k)
                if (rows[k].name.size() == semi + 1 && rest.substr(0, semi + 1) == rows[k].name) {
                    found = &rows[k];
                    break;
                }
        if (found) {
            std::memcpy(d + write, found->character.data(), found->character.size());
            write += found->character.size();
            read += found->name.size();
        } else {
            d[write++] = '&';
            ++read;
        }
    }
    buf.resize(write);
}

} // namespace

void DecodeEntitiesIn(std::string& text) {
    if (text.find('&') == std::string::npos) return;
    decodeNamedEntities(text);
    if (text.find("&#") != std::string::npos) decodeNumericReferences(text);
}

std::string DecodeEntities(std::string_view text) {
    std::string out(text);
    DecodeEntitiesIn(out);
    return out;
}

} // namespace vesk
