#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vesk {

// Regular expressions in the ECMAScript-like dialect the program's patterns are
// written in ("\s\S\d\w", "\uXXXX" also inside classes, lazy quantifiers, counted
// repetition, alternation, groups, "$1" in replacements), matched over the Unicode
// form of GBK text. Match and group numbers are 1-based. Positions reported by
// MatchValueAt / SubMatchAt are 0-based character offsets of the Unicode form.
// A pattern the engine rejects yields no matches and leaves Replace's subject as is.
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
    int MatchCount() const;
    std::string MatchValue(int i) const;
    std::string SubMatch(int i, int j) const;
    int SubMatchCount() const;
    std::string MatchValueAt(int i, int* position, bool wantPosition) const;
    std::string SubMatchAt(int i, int j, int* position, bool wantPosition) const;

private:
    struct Compiled;
    struct Matches;
    std::shared_ptr<Compiled> compiled_;
    std::shared_ptr<Matches> matches_;
    std::string subject_;
};

} // namespace vesk
