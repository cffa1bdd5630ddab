#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vesk {

// Regular expressions in the ECMAScript-like dialect the program's patterns are
// written in ("\s\S\d\w", "\uXXXX" also inside classes, lazy quantifiers, counted
// repetition, alternation, groups, "$1" in replacements), matched over the Unicode
// form of GBK text. As in that dialect \d is [0-9], \w is [A-Za-z0-9_], \s is
// [ \t\n\v\f\r] (not the full-width space), "." is anything but LF, and with
// multi-line "^" and "$" also match after and before every CR and LF.
// Match and group numbers are 1-based. Positions reported by MatchValueAt / SubMatchAt
// are 0-based offsets in UTF-16 units of the Unicode form (SubMatchAt reports the
// match's position, not the group's); -1 for a match or group number out of range,
// whose text is empty. A group that took no part in the match is empty text.
// In a replacement "$1".."$99" is a group (when the pattern has that many), "$&" the
// match, "$`" and "$'" the text before and after it, "$$" a dollar sign.
// A pattern the engine rejects makes IsValid() false: Execute finds 0 matches and
// Replace gives the subject back as it is. A search that exceeds the engine's work
// limits (a pattern that backtracks without end) keeps the matches found before it.
class RegexHelper {
public:
    RegexHelper();
    ~RegexHelper();
    RegexHelper(const RegexHelper& other);            // shares pattern and matches, copies subject
    RegexHelper& operator=(const RegexHelper& other);

    static std::string EscapeWildcard(std::string_view text);
    static std::string EscapeAll(std::string_view text);
    static std::string EscapeNoBar(std::string_view text);
    static std::string EscapeNoGroups(std::string_view text);

    void Create(std::string_view pattern, bool ignoreCase = true, bool multiLine = true,
                bool global = true);
    int Execute(std::string_view subject);
    std::string GetPattern() const;
    // False when Create was never called or the engine rejected the pattern.
    bool IsValid() const;
    std::string Replace(std::string_view subject, std::string_view replacement = {});
    // The same, on a text the caller owns; with an empty replacement the text shrinks
    // where it stands instead of being written out anew.
    void ReplaceIn(std::string& subject, std::string_view replacement = {});
    int MatchCount() const;
    std::string MatchValue(int i) const;
    std::string SubMatch(int i, int j) const;
    int SubMatchCount() const;
    std::string MatchValueAt(int i, int* position, bool wantPosition) const;
    std::string SubMatchAt(int i, int j, int* position, bool wantPosition) const;

private:
    std::string replace(std::string_view subject, std::string_view replacement, std::string* inPlace);

    struct Compiled;
    struct Matches;
    std::shared_ptr<Compiled> compiled_;
    std::shared_ptr<Matches> matches_;
    std::string subject_;
};

} // namespace vesk
