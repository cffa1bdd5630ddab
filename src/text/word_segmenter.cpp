#include "text/word_segmenter.h"

#include "text/builtin_data.h"
#include "text/entities.h"
#include "text/gbk.h"
#include "text/text_helpers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace vesk {
namespace {

constexpr size_t npos = std::string_view::npos;

// The segmenter's characters: GBK pairs, CR LF, single bytes.
inline size_t charLength(const char* t, size_t i, size_t n) {
    return gbkCharLength(std::string_view(t, n), i, GbkSplit::PairsAndCrLf);
}

// A character as a 16-bit code (one byte, or the two bytes of a GBK character or of
// CR LF); a window of two characters as two codes. Codes of different byte lengths
// never coincide, since a one-byte code is below 0x100 and a two-byte one is not.
inline std::uint32_t charCode(const char* p, size_t len) {
    const unsigned char a = static_cast<unsigned char>(p[0]);
    return len == 1 ? a : (static_cast<std::uint32_t>(a) << 8 | static_cast<unsigned char>(p[1]));
}

// The dictionary's words grouped by their first two characters (the window), each
// group longest first: the first candidate the text begins with is the longest
// dictionary word at that point, which is what a scan of the flat word list finds.
class WordIndex {
public:
    explicit WordIndex(std::string_view dictionary) {
        // Every word with its window, sorted into groups; a group is longest first, and
        // words of one length keep the dictionary's order.
        struct Entry {
            std::uint32_t key;
            std::uint32_t order;
            std::string_view word;
        };
        std::vector<Entry> entries;
        entries.reserve(dictionary.size() / 4);
        size_t pos = 0;
        while (pos < dictionary.size()) {
            size_t end = dictionary.find(' ', pos);
            if (end == npos) end = dictionary.size();
            const std::string_view word = dictionary.substr(pos, end - pos);
            pos = end + 1;
            if (word.empty()) continue;
            const size_t first = charLength(word.data(), 0, word.size());
            if (first >= word.size()) continue;  // one character: never matched
            const size_t second = charLength(word.data(), first, word.size());
            entries.push_back(
                Entry{windowKey(word.data(), first, second), static_cast<std::uint32_t>(entries.size()), word});
        }
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (a.key != b.key) return a.key < b.key;
            if (a.word.size() != b.word.size()) return a.word.size() > b.word.size();
            return a.order < b.order;
        });

        size_t groups = 0;
        for (size_t i = 0; i < entries.size(); ++i) groups += i == 0 || entries[i].key != entries[i - 1].key;
        size_t capacity = 16;
        while (capacity < groups * 2) capacity <<= 1;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        words_.reserve(entries.size());
        for (size_t i = 0; i < entries.size();) {
            const std::uint32_t key = entries[i].key;
            const auto first = static_cast<std::uint32_t>(words_.size());
            const auto tails = static_cast<std::uint32_t>(tails_.size());
            const size_t window = windowBytes(key);
            for (; i < entries.size() && entries[i].key == key; ++i) {
                const std::string_view w = entries[i].word;
                words_.push_back(w);
                tails_ += static_cast<char>(w.size() - window);
                tails_.append(w.substr(window));
            }
            size_t s = hash(key);
            while (slots_[s].count != 0) s = (s + 1) & mask_;
            slots_[s] = Slot{key, first, static_cast<std::uint32_t>(words_.size()) - first, tails};
        }
    }

    static std::uint32_t windowKey(const char* p, size_t first, size_t second) {
        return charCode(p, first) << 16 | charCode(p + first, second);
    }
    // The bytes of the two characters of a window: a one-byte code is below 0x100.
    static size_t windowBytes(std::uint32_t key) { return ((key >> 16) < 0x100 ? 1 : 2) + ((key & 0xFFFF) < 0x100 ? 1 : 2); }

    struct Match {
        std::uint32_t number = 0;  // 1-based, 0 for none
        size_t size = 0;           // bytes of the word
    };

    // The longest word that the text at pos begins with, whose first two characters are
    // `first` and `second` bytes long there. A group's candidates are read from one run
    // of bytes, what each word holds past the window behind its length (the dictionary's
    // words are short: a byte holds it), so a look-up touches its slot and that run only.
    Match longest(const char* text, size_t size, size_t pos, size_t first, size_t second) const {
        const std::uint32_t key = windowKey(text + pos, first, second);
        size_t s = hash(key);
        // An empty slot has no candidates, so a key that meets one finds nothing.
        while (slots_[s].key != key && slots_[s].count != 0) s = (s + 1) & mask_;
        const Slot& slot = slots_[s];
        const size_t window = first + second;
        const size_t room = size - pos - window;
        const char* after = text + pos + window;
        const char* tail = tails_.data() + slot.tails;
        for (std::uint32_t i = 0; i < slot.count; ++i) {
            const size_t rest = static_cast<unsigned char>(*tail++);
            // The byte after the window rules out most candidates without a call.
            if (rest <= room && (rest == 0 || (after[0] == tail[0] && std::memcmp(after + 1, tail + 1, rest - 1) == 0)))
                return Match{slot.first + i + 1, window + rest};
            tail += rest;
        }
        return Match{};
    }

    std::string_view word(std::uint32_t number) const { return words_[number - 1]; }

private:
    struct Slot {
        std::uint32_t key = 0;
        std::uint32_t first = 0;  // the group's first word
        std::uint32_t count = 0;
        std::uint32_t tails = 0;  // where its run of bytes begins in tails_
    };

    size_t hash(std::uint32_t key) const {
        return static_cast<size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    std::vector<std::string_view> words_;
    std::string tails_;
};

// ASCII letters only; the two bytes of a GBK character stay as they are even when the
// second one looks like a capital letter.
void lowerInto(std::string_view text, std::string& out) {
    out.assign(text);
    char* d = out.data();
    const size_t n = out.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(d[i]);
        if (c >= 0x80) {
            i += 2;  // a lead byte and its follower, which stays as it is
        } else {
            if (c >= 'A' && c <= 'Z') d[i] = static_cast<char>(c + 32);
            ++i;
        }
    }
}

// The entity names in the order they are deleted: the table's order with "&amp;"
// last, so that an escaped entity ("&amp;nbsp;") is not turned into one and deleted.
const std::vector<std::string>& entityDeletionOrder() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = SplitText(EntityNameList(), "|");
        const auto amp = std::find(n.begin(), n.end(), "&amp;");
        if (amp != n.end()) std::rotate(amp, amp + 1, n.end());
        return n;
    }();
    return names;
}

unsigned char lowerAscii(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? u + 32 : u;
}

// The names deleted one after the other, every occurrence of each in any case: what a
// deletion that joins text into a name needs.
void deleteEntityNamesInTurn(std::string& text) {
    static const std::string list = JoinText(entityDeletionOrder(), "|");
    MultiReplaceIn(text, list, "");
}

bool isAsciiAlnum(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// The same in one pass, into `out`. The names are "&", letters or digits, and ";", so
// two of them never overlap, and deleting them all at once gives what deleting them in
// turn gives unless a deletion joins text into a name, which needs an "&" and letters or
// digits right before the place. False (out unusable) when the text has such a place.
bool deleteEntityNamesAtOnce(std::string_view text, std::string& out) {
    static constexpr size_t kLongest = 8;  // "&there4;"
    // A lowered name of at most eight bytes as one number, zeros after it: a name ends
    // at its only ";", so two names of different lengths never give the same number,
    // and one look-up in the sorted numbers replaces a comparison with every name.
    const auto packed = [](const char* bytes, size_t size) {
        std::uint64_t key = 0;
        std::memcpy(&key, bytes, size);
        return key;
    };
    static const std::vector<std::uint64_t> names = [&packed] {
        std::vector<std::uint64_t> keys;
        for (const std::string& name : entityDeletionOrder())
            if (name.size() <= kLongest) keys.push_back(packed(ToLowerAscii(name).data(), name.size()));
        std::sort(keys.begin(), keys.end());
        return keys;
    }();
    out.clear();
    out.reserve(text.size());
    size_t read = 0;
    while (read < text.size()) {
        const size_t amp = text.find('&', read);
        out.append(text.substr(read, amp == std::string_view::npos ? std::string_view::npos : amp - read));
        if (amp == std::string_view::npos) break;
        read = amp;
        const std::string_view rest = text.substr(amp, kLongest);
        const size_t semicolon = rest.find(';');
        bool named = false;
        if (semicolon != std::string_view::npos) {
            char lowered[kLongest];
            for (size_t k = 0; k <= semicolon; ++k) lowered[k] = static_cast<char>(lowerAscii(rest[k]));
            named = std::binary_search(names.begin(), names.end(), packed(lowered, semicolon + 1));
        }
        if (!named) {
            out += '&';
            ++read;
            continue;
        }
        for (size_t k = out.size(); k > 0 && out.size() - k < kLongest; --k) {
            if (out[k - 1] == '&') return false;
            if (!isAsciiAlnum(out[k - 1])) break;
        }
        read += semicolon + 1;
    }
    return true;
}

// Where the next "<" or ">" stands at or after `from`, eight bytes at a time (the two
// differ only in the bit 02), or npos.
size_t nextAngle(const char* t, size_t from, size_t n) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    size_t i = from;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, t + i, 8);
        const std::uint64_t v = (w | 0x0202020202020202ull) ^ 0x3E3E3E3E3E3E3E3Eull;
        if ((v - kOnes) & ~v & kHighs) break;
    }
    for (; i < n; ++i)
        if (t[i] == '<' || t[i] == '>') return i;
    return npos;
}

void stripMarkupInto(std::string_view text, std::string& out) {
    const char* t = text.data();
    const size_t n = text.size();
    // A ">" closes a tag that begins at the last "<" since the ">" before it; a ">"
    // without a "<" of its own is plain text.
    out.clear();
    out.reserve(n);
    size_t copied = 0;
    size_t lt = npos;
    for (size_t i = nextAngle(t, 0, n); i != npos; i = nextAngle(t, i + 1, n)) {
        if (t[i] == '<') {
            lt = i;
        } else if (lt != npos) {
            out.append(t + copied, lt - copied);
            copied = i + 1;
            lt = npos;
        }
    }
    out.append(t + copied, n - copied);

    if (out.find('&') != std::string::npos) {
        std::string deleted;
        if (deleteEntityNamesAtOnce(out, deleted)) out.swap(deleted);
        else deleteEntityNamesInTurn(out);
    }
}

struct RankEntry {
    std::string_view word;
    size_t count;
    size_t first;  // where the word first occurs
    std::uint32_t number;
};

// More frequent first; among equal counts the word that first occurs later. Two entries
// never tie (each first occurrence is a place of its own), so the first n of a whole
// sort are the n that a partial sort picks.
bool ranksBefore(const RankEntry& a, const RankEntry& b) {
    return a.count != b.count ? a.count > b.count : a.first > b.first;
}

// The n (below 1: 5) most frequent words joined by ",".
std::string joinMostFrequent(std::vector<RankEntry>& entries, int n) {
    if (n < 1) n = 5;
    const size_t take = std::min(static_cast<size_t>(n), entries.size());
    std::partial_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(take), entries.end(),
                      ranksBefore);
    std::string out;
    for (size_t i = 0; i < take; ++i) {
        if (i) out += ',';
        out.append(entries[i].word);
    }
    return out;
}

} // namespace

struct WordSegmenter::Impl {
    std::mutex mutex;
    WordIndex index{builtinDictionary()};
    // Reused from call to call, so that an article does not reallocate them.
    std::string source;
    std::string working;
    std::string joined;
    std::vector<std::uint32_t> matched;  // word numbers in text order
    std::vector<RankEntry> entries;
    std::vector<std::uint32_t> entryOf;  // by word number, hashed: 1 + the entry, 0 for none

    // One entry a word of `matched`, with its count. The table of entries found so far is
    // sized to the text's words, not the dictionary's, so that it stays in the cache.
    void count() {
        entries.clear();
        size_t capacity = 64;
        while (capacity < matched.size() * 2) capacity <<= 1;
        entryOf.assign(capacity, 0);
        const size_t mask = capacity - 1;
        for (size_t k = 0; k < matched.size(); ++k) {
            const std::uint32_t number = matched[k];
            size_t h = (number * 0x9E3779B1u) & mask;
            while (entryOf[h] != 0 && entries[entryOf[h] - 1].number != number) h = (h + 1) & mask;
            if (entryOf[h] == 0) {
                entries.push_back(RankEntry{index.word(number), 1, k, number});
                entryOf[h] = static_cast<std::uint32_t>(entries.size());
            } else {
                ++entries[entryOf[h] - 1].count;
            }
        }
    }

    std::string rank(int n) {
        count();
        return joinMostFrequent(entries, n);
    }

    // Fills `matched` with the text's words in order and, unless ranked, `joined`.
    void segment(std::string_view text, std::string_view separator, bool ranked, bool skipCleaning);
};

void WordSegmenter::Impl::segment(std::string_view text, std::string_view separator, bool ranked,
                                  bool skipCleaning) {
    if (skipCleaning) source.assign(text);
    else stripMarkupInto(text, source);
    lowerInto(source, working);

    matched.clear();
    joined.clear();
    const char* t = working.data();
    const size_t size = working.size();
    size_t i = 0;
    size_t first = size ? charLength(t, 0, size) : 0;
    while (i < size) {
        size_t step = first;
        // A word has at least two characters, so the last character never starts one.
        if (i + first < size) {
            const size_t second = charLength(t, i + first, size);
            if (const WordIndex::Match word = index.longest(t, size, i, first, second); word.number) {
                matched.push_back(word.number);
                step = word.size;
                first = i + step < size ? charLength(t, i + step, size) : 0;
            } else {
                first = second;
            }
        }
        if (!ranked) {
            joined.append(t + i, step);
            joined.append(separator);
        }
        i += step;
    }
}

WordSegmenter::WordSegmenter() : impl_(new Impl) {}

WordSegmenter::~WordSegmenter() { delete impl_; }

std::string WordSegmenter::SegmentWords(std::string_view text, std::string_view separator,
                                        std::vector<std::string>* words, int n, bool ranked,
                                        bool skipCleaning) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    d.segment(text, separator, ranked, skipCleaning);

    if (words) {
        words->clear();
        words->reserve(d.matched.size());
        for (std::uint32_t w : d.matched) words->emplace_back(d.index.word(w));
    }
    if (ranked) return d.rank(n);
    return d.joined;
}

std::string WordSegmenter::StripMarkup(std::string_view text) {
    std::string out;
    stripMarkupInto(text, out);
    return out;
}

std::string WordSegmenter::RankByFrequency(std::vector<std::string> words, int n) {
    std::vector<RankEntry> entries;
    std::unordered_map<std::string_view, size_t> at;
    for (size_t k = 0; k < words.size(); ++k) {
        auto [it, fresh] = at.try_emplace(words[k], entries.size());
        if (fresh) entries.push_back(RankEntry{words[k], 1, k, 0});
        else ++entries[it->second].count;
    }
    return joinMostFrequent(entries, n);
}

RankedWords WordSegmenter::RankWords(std::string_view text) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    d.segment(text, {}, true, false);
    d.count();
    std::sort(d.entries.begin(), d.entries.end(), ranksBefore);
    RankedWords ranked;
    ranked.words_.reserve(d.entries.size());
    for (const RankEntry& e : d.entries) ranked.words_.push_back(e.word);
    return ranked;
}

std::string RankedWords::top(int n) const {
    if (n < 1) n = 5;
    const size_t take = std::min(static_cast<size_t>(n), words_.size());
    std::string out;
    for (size_t i = 0; i < take; ++i) {
        if (i) out += ',';
        out.append(words_[i]);
    }
    return out;
}

WordSegmenter& WordSegmenter::shared() {
    static WordSegmenter segmenter;
    return segmenter;
}

RankedWords RankKeywords(std::string_view first, std::string_view second) {
    std::string text;
    text.reserve(first.size() + second.size());
    text.append(first);
    text.append(second);
    return WordSegmenter::shared().RankWords(text);
}

std::string AutoKeywords(std::string_view first, std::string_view second, int n) {
    return RankKeywords(first, second).top(n);
}

} // namespace vesk
