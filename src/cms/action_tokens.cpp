/*
 * Finds the tokens that a back end's pages show for single actions and returns them as
 * "&name=value". actionToken answers from the map in AdminLogin when it can; otherwise it fetches
 * the given page, stores what that shows for the client's actions and looks up the wanted one. The
 * map belongs to one login and is dropped with it.
 */
#include "cms/action_tokens.h"

#include "cms/html_elements.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

constexpr std::size_t kRandomPart = 6;

bool isAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::size_t alnumRun(std::string_view text, std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && isAlnum(text[end])) ++end;
    return end - from;
}

// Every action the client sends: a page read for one of them gives the others it shows.
constexpr std::string_view kClientActions[] = {"AddNews", "AddInfoToReHtml", "DelNews", "DelClass",
                                               "AddClass", "ReListHtml_all", "ReIndex"};

} // namespace

std::string actionTokenPrefix(std::string_view action) {
    // The size test keeps substr from throwing on a one-letter or empty action. "AddNews" gives
    // "edNe7", "exit" only "eit4".
    const std::string_view letters = action.size() > 2 ? action.substr(2, 3) : std::string_view();
    return "e" + std::string(letters) + IntToText(static_cast<long long>(action.size()));
}

std::string findActionToken(std::string_view page, std::string_view action) {
    const std::string prefix = actionTokenPrefix(action);
    for (std::size_t at = page.find(prefix); at != std::string_view::npos; at = page.find(prefix, at + 1)) {
        // The name stands alone: no letter or digit before it, exactly six after the prefix.
        if (at > 0 && isAlnum(page[at - 1])) continue;
        const std::size_t randomAt = at + prefix.size();
        if (alnumRun(page, randomAt) != kRandomPart) continue;
        const std::string_view name = page.substr(at, prefix.size() + kRandomPart);
        const std::size_t after = randomAt + kRandomPart;
        std::string value;
        if (after < page.size() && page[after] == '=') {
            // A pair of a link.
            value = std::string(page.substr(after + 1, alnumRun(page, after + 1)));
        } else {
            // The name of a hidden input: its value attribute.
            const std::size_t tag = page.rfind('<', at);
            // With no tag before it the match is plain text, so the search moves on to the next
            // one.
            if (tag == std::string_view::npos) continue;
            value = html::inputValue(page.substr(tag), name).value_or("");
        }
        if (!value.empty()) return "&" + std::string(name) + "=" + value;
    }
    return {};
}

bool exitLinkHasActionToken(std::string_view adminPage) {
    // The search is limited to the exit link, so a token elsewhere on the page does not count.
    return !findActionToken(TextBetween(adminPage, "enews=exit", "'"), "exit").empty();
}

void learnActionTokens(AdminLogin& login, std::string_view page) {
    for (const std::string_view action : kClientActions) {
        std::string token = findActionToken(page, action);
        // An action the page does not show keeps the token learned earlier.
        if (!token.empty()) login.actions[std::string(action)] = std::move(token);
    }
}

std::string actionToken(AdminSite& site, std::string_view action, std::string_view page) {
    if (!site.login.actionTokens) return {};
    if (const auto known = site.login.actions.find(action); known != site.login.actions.end()) return known->second;
    const std::string shown = adminFetch(site, page, {}, responseCharset(site.config));
    learnActionTokens(site.login, shown);
    // Looked up separately because the action may not be among kClientActions. An empty result is
    // not stored, so the next call fetches again.
    std::string token = findActionToken(shown, action);
    if (!token.empty()) site.login.actions[std::string(action)] = token;
    return token;
}

} // namespace vesk
