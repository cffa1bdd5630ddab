#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Cuts Chinese text into words of the built-in dictionary by forward maximum matching
// and ranks them by frequency. One instance serves the whole process; calls are
// serialised inside.
class RankedWords;

class WordSegmenter {
public:
    WordSegmenter();
    ~WordSegmenter();
    WordSegmenter(const WordSegmenter&) = delete;
    WordSegmenter& operator=(const WordSegmenter&) = delete;

    // ranked: the n most frequent words joined by "," (n below 1 means 5);
    // otherwise the text re-joined with `separator` after every word and every
    // unmatched character. `words`, when given, receives the matched words in order.
    std::string SegmentWords(std::string_view text, std::string_view separator,
                             std::vector<std::string>* words, int n, bool ranked,
                             bool skipCleaning);

    static std::string StripMarkup(std::string_view text);
    static std::string RankByFrequency(std::vector<std::string> words, int n);

    // Every dictionary word of the text once, ranked as SegmentWords ranks them.
    RankedWords RankWords(std::string_view text);

    // The process-wide segmenter with the built-in dictionary.
    static WordSegmenter& shared();

private:
    struct Impl;
    Impl* impl_;
};

// The words of a text, most frequent first; among equal counts the word that first
// occurs later comes first. One segmentation serves any number of counts.
class RankedWords {
public:
    // The first n (below 1: 5) joined by ",".
    std::string top(int n) const;

private:
    friend class WordSegmenter;
    std::vector<std::string_view> words_;  // into the built-in dictionary
};

// The dictionary words of first + second, ranked (markup stripped first).
RankedWords RankKeywords(std::string_view first, std::string_view second);
// The n most frequent dictionary words of first + second, joined by ",".
std::string AutoKeywords(std::string_view first, std::string_view second, int n);

} // namespace vesk
