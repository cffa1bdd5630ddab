#include "text/regex_helper.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>
#include <vector>

#include "text/charset.h"
#include "text/gbk.h"
#include "text/regex_dialect.h"

namespace vesk {
namespace {

// Work limits for one search: a pattern that backtracks without end on a long text
// stops with what was found so far instead of hanging the worker.
constexpr uint32_t kMatchLimit = 10'000'000;
constexpr uint32_t kHeapLimitKiB = 256 * 1024;

using regex_dialect::ReplacementPiece;

} // namespace

struct RegexHelper::Compiled {
    std::string pattern;  // as the caller wrote it (GBK)
    pcre2_code* code = nullptr;
    bool global = true;
    unsigned groups = 0;

    ~Compiled() { pcre2_code_free(code); }

    // Calls onMatch(ovector, pairs) for each match in order: all of them when global is
    // on, else the first. After an empty match the search goes on one character later.
    // A search that runs into the work limits ends the walk with what was found.
    template <class OnMatch>
    void forEachMatch(std::string_view subject, OnMatch&& onMatch) const {
        pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
        pcre2_match_context* mc = pcre2_match_context_create(nullptr);
        if (!md || !mc) {
            pcre2_match_data_free(md);
            pcre2_match_context_free(mc);
            return;
        }
        pcre2_set_match_limit(mc, kMatchLimit);
        pcre2_set_heap_limit(mc, kHeapLimitKiB);
        const auto* data = reinterpret_cast<PCRE2_SPTR>(subject.data());
        size_t start = 0;
        while (start <= subject.size()) {
            int rc = pcre2_match(code, data, subject.size(), start, PCRE2_NO_UTF_CHECK, md, mc);
            if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
                rc = pcre2_match(code, data, subject.size(), start, PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT, md, mc);
            if (rc <= 0) break;
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
            if (ov[0] > ov[1]) break;  // only \K can do this, and the dialect has none
            onMatch(ov, static_cast<unsigned>(rc));
            if (!global) break;
            size_t next = ov[1];
            if (next == ov[0]) {
                if (next >= subject.size()) break;
                next += regex_dialect::utf8CharLength(subject, next);
            }
            start = next;
        }
        pcre2_match_data_free(md);
        pcre2_match_context_free(mc);
    }
};

struct RegexHelper::Matches {
    std::string subject;             // UTF-8 form of the subject
    unsigned groups = 0;             // capturing groups of the pattern
    std::vector<size_t> spans;       // per match (groups + 1) start/end pairs; unset = npos
    std::vector<int> firstIndex;     // per match, in UTF-16 units of the subject

    int count() const { return static_cast<int>(firstIndex.size()); }
    // Group j (0 = the whole match) of match i (0-based), or empty text.
    std::string text(int i, int j) const {
        if (i < 0 || i >= count() || j < 0 || static_cast<unsigned>(j) > groups) return {};
        const size_t at = (static_cast<size_t>(i) * (groups + 1) + static_cast<size_t>(j)) * 2;
        if (spans[at] == std::string::npos) return {};
        return Utf8ToGbk(std::string_view(subject).substr(spans[at], spans[at + 1] - spans[at]));
    }
};

RegexHelper::RegexHelper() = default;
RegexHelper::~RegexHelper() = default;
RegexHelper::RegexHelper(const RegexHelper& other) = default;
RegexHelper& RegexHelper::operator=(const RegexHelper& other) = default;

namespace {

std::string escapeWith(std::string_view text, std::string_view set, bool wildcards) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A two-byte character is never split: its second byte may look like "\" or "[".
        if (gbkCharLength(text, i) == 2) {
            out += c;
            out += text[++i];
            continue;
        }
        if (set.find(c) != std::string_view::npos) out += '\\';
        if (wildcards && (c == '*' || c == '?')) out += '.';
        out += c;
    }
    return out;
}

} // namespace

std::string RegexHelper::EscapeWildcard(std::string_view text) { return escapeWith(text, "\\^$+.{}[]=()-\"", true); }
std::string RegexHelper::EscapeAll(std::string_view text) { return escapeWith(text, "\\^$+.{}[]=()?*|\"", false); }
std::string RegexHelper::EscapeNoBar(std::string_view text) { return escapeWith(text, "\\^$+.{}[]=()?*\"", false); }
std::string RegexHelper::EscapeNoGroups(std::string_view text) { return escapeWith(text, "\\^$+.{}[]=?*\"", false); }

void RegexHelper::Create(std::string_view pattern, bool ignoreCase, bool multiLine, bool global) {
    auto c = std::make_shared<Compiled>();
    c->pattern = std::string(pattern);
    c->global = global;
    const std::string translated = regex_dialect::translatePattern(GbkToUtf8(pattern), multiLine);
    const uint32_t options = regex_dialect::compileOptions(ignoreCase);
    int error = 0;
    PCRE2_SIZE offset = 0;
    c->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(), options, &error,
                            &offset, nullptr);
    if (c->code) {
        pcre2_jit_compile(c->code, PCRE2_JIT_COMPLETE);  // without JIT it still matches, only slower
        uint32_t groups = 0;
        pcre2_pattern_info(c->code, PCRE2_INFO_CAPTURECOUNT, &groups);
        c->groups = groups;
    }
    compiled_ = std::move(c);
}

bool RegexHelper::IsValid() const { return compiled_ && compiled_->code; }

std::string RegexHelper::GetPattern() const { return compiled_ ? compiled_->pattern : std::string(); }

int RegexHelper::Execute(std::string_view subject) {
    subject_ = std::string(subject);
    auto m = std::make_shared<Matches>();
    if (IsValid()) {
        m->subject = GbkToUtf8(subject);
        m->groups = compiled_->groups;
        const size_t pairs = m->groups + 1;
        size_t counted = 0;
        int units = 0;
        compiled_->forEachMatch(m->subject, [&](const PCRE2_SIZE* ov, unsigned set) {
            for (size_t k = 0; k < pairs; ++k) {
                const bool used = k < set && ov[2 * k] != PCRE2_UNSET;
                m->spans.push_back(used ? ov[2 * k] : std::string::npos);
                m->spans.push_back(used ? ov[2 * k + 1] : std::string::npos);
            }
            units += regex_dialect::utf16Units(m->subject, counted, ov[0]);
            counted = ov[0];
            m->firstIndex.push_back(units);
        });
    }
    matches_ = std::move(m);
    return matches_->count();
}

namespace {

// Walks a GBK text and its UTF-8 form side by side, for as long as they correspond
// character for character in the plain way: an ASCII byte for the same byte, a
// two-byte code for one multi-byte character. Anything else (a four-byte code, bytes
// that are not GBK and came out as "?") ends the walk for good.
class GbkUtf8Walk {
public:
    GbkUtf8Walk(std::string_view gbk, std::string_view utf8) : g_(gbk), u_(utf8) {}

    bool ok() const { return ok_; }
    // GBK offset of UTF-8 offset `target` (not before the last one asked for).
    bool advanceTo(size_t target) {
        while (ok_ && ui_ < target) {
            if (gi_ >= g_.size()) {
                ok_ = false;
                break;
            }
            const unsigned char c = static_cast<unsigned char>(g_[gi_]);
            const unsigned char d = static_cast<unsigned char>(u_[ui_]);
            if (c < 0x80) {
                if (d != c) ok_ = false;
                ++gi_;
                ++ui_;
            } else if (gi_ + 1 < g_.size() && static_cast<unsigned char>(g_[gi_ + 1]) >= 0x40 && d >= 0xC0 && d < 0xF0) {
                gi_ += 2;
                ui_ += d >= 0xE0 ? 3 : 2;
            } else {
                ok_ = false;
            }
        }
        ok_ = ok_ && ui_ == target;
        return ok_;
    }
    size_t gbk() const { return gi_; }

private:
    std::string_view g_, u_;
    size_t gi_ = 0, ui_ = 0;
    bool ok_ = true;
};

} // namespace

std::string RegexHelper::Replace(std::string_view subject, std::string_view replacement) {
    return replace(subject, replacement, nullptr);
}

void RegexHelper::ReplaceIn(std::string& subject, std::string_view replacement) {
    if (!replacement.empty()) {
        subject = replace(subject, replacement, nullptr);
        return;
    }
    replace(subject, replacement, &subject);
}

// With `inPlace` (the subject itself, and an empty replacement) the kept pieces move
// down inside the subject, which only ever shrinks; the result is then in *inPlace and
// the returned text is empty.
std::string RegexHelper::replace(std::string_view subject, std::string_view replacement, std::string* inPlace) {
    if (!IsValid()) return inPlace ? std::string() : std::string(subject);
    const std::string s = GbkToUtf8(subject);
    // The replacement is read in GBK: "$" and what may follow it are ASCII bytes that
    // no GBK character holds as its first byte, so they are found as they are.
    const std::vector<ReplacementPiece> pieces = regex_dialect::parseReplacement(replacement, compiled_->groups);
    // The text is put together from the subject's own GBK bytes where the walk allows
    // it; from the first place where it does not, in UTF-8, converted at the end.
    GbkUtf8Walk walk(subject, s);
    std::vector<std::string> utf8Literals;  // the literal pieces in UTF-8, once needed
    std::string out, tail;
    size_t written = 0;  // in place: the length of the result so far
    if (!inPlace) out.reserve(subject.size());
    size_t last = 0;      // UTF-8 offset after the previous match
    size_t lastGbk = 0;   // the same in the subject, while the walk holds
    bool any = false;
    compiled_->forEachMatch(s, [&](const PCRE2_SIZE* ov, unsigned set) {
        any = true;
        auto group = [&](unsigned g) -> std::string_view {
            if (g >= set || ov[2 * g] == PCRE2_UNSET) return {};
            return std::string_view(s).substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]);
        };
        size_t startGbk = 0, endGbk = 0;
        if (walk.ok() && walk.advanceTo(ov[0])) {
            startGbk = walk.gbk();
            if (walk.advanceTo(ov[1])) endGbk = walk.gbk();
        }
        if (walk.ok() && inPlace) {
            std::memmove(inPlace->data() + written, subject.data() + lastGbk, startGbk - lastGbk);
            written += startGbk - lastGbk;
            lastGbk = endGbk;
        } else if (walk.ok()) {
            out.append(subject.substr(lastGbk, startGbk - lastGbk));
            for (const ReplacementPiece& piece : pieces) {
                switch (piece.kind) {
                case ReplacementPiece::Literal: out += piece.text; break;
                case ReplacementPiece::Whole: out.append(subject.substr(startGbk, endGbk - startGbk)); break;
                case ReplacementPiece::Before: out.append(subject.substr(0, startGbk)); break;
                case ReplacementPiece::After: out.append(subject.substr(endGbk)); break;
                case ReplacementPiece::Group: out += Utf8ToGbk(group(piece.group)); break;
                }
            }
            lastGbk = endGbk;
        } else {
            if (utf8Literals.empty())
                for (const ReplacementPiece& piece : pieces) utf8Literals.push_back(GbkToUtf8(piece.text));
            tail.append(s, last, ov[0] - last);
            for (size_t k = 0; k < pieces.size(); ++k) {
                const ReplacementPiece& piece = pieces[k];
                switch (piece.kind) {
                case ReplacementPiece::Literal: tail += utf8Literals[k]; break;
                case ReplacementPiece::Whole: tail.append(s, ov[0], ov[1] - ov[0]); break;
                case ReplacementPiece::Before: tail.append(s, 0, ov[0]); break;
                case ReplacementPiece::After: tail.append(s, ov[1], std::string::npos); break;
                case ReplacementPiece::Group: tail += group(piece.group); break;
                }
            }
        }
        last = ov[1];
    });
    // Without a match the subject comes back byte for byte, even where it is not valid GBK.
    if (!any) return inPlace ? std::string() : std::string(subject);
    if (inPlace) {
        // What follows the last piece kept in place: the rest of the subject as it is, or
        // the converted remainder from where the walk stopped (never longer than that rest).
        if (walk.ok()) {
            std::memmove(inPlace->data() + written, subject.data() + lastGbk, subject.size() - lastGbk);
            inPlace->resize(written + subject.size() - lastGbk);
        } else {
            tail.append(s, last, std::string::npos);
            inPlace->resize(written);
            *inPlace += Utf8ToGbk(tail);
        }
        return {};
    }
    if (walk.ok()) {
        out.append(subject.substr(lastGbk));
    } else {
        tail.append(s, last, std::string::npos);
        out += Utf8ToGbk(tail);
    }
    return out;
}

int RegexHelper::MatchCount() const { return matches_ ? matches_->count() : 0; }

std::string RegexHelper::MatchValue(int i) const { return matches_ ? matches_->text(i - 1, 0) : std::string(); }

std::string RegexHelper::SubMatch(int i, int j) const {
    if (!matches_ || j < 1) return {};
    return matches_->text(i - 1, j);
}

int RegexHelper::SubMatchCount() const {
    return matches_ && matches_->count() > 0 ? static_cast<int>(matches_->groups) : 0;
}

std::string RegexHelper::MatchValueAt(int i, int* position, bool wantPosition) const {
    const bool inRange = matches_ && i >= 1 && i <= matches_->count();
    if (wantPosition && position) *position = inRange ? matches_->firstIndex[static_cast<size_t>(i - 1)] : -1;
    return inRange ? matches_->text(i - 1, 0) : std::string();
}

std::string RegexHelper::SubMatchAt(int i, int j, int* position, bool wantPosition) const {
    const bool inRange = matches_ && i >= 1 && i <= matches_->count() && j >= 1 &&
                         static_cast<unsigned>(j) <= matches_->groups;
    if (wantPosition && position) *position = inRange ? matches_->firstIndex[static_cast<size_t>(i - 1)] : -1;
    return inRange ? matches_->text(i - 1, j) : std::string();
}

} // namespace vesk
