#pragma once

// The pages of the fake back end, as GBK text shaped like EmpireCMS 7.5's own. The
// caller converts them to the site's encoding.

#include "fake_backend/fake_backend.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::fake::pages {

struct Style {
    bool utf8 = false;              // the charset the page declares
    Version version = Version::V75;
    AttrStyle attrs = AttrStyle::Double;
    bool upperCase = false;
    std::string ehash;              // "ehash_x=value", empty without a token
    std::string rhash;              // "rhash_y=value", empty when the mode has none
    std::string user;
    // V80 with action tokens: "name=value" of an action's token; unset otherwise.
    std::function<std::string(std::string_view action)> actionToken;
};

// "&name=value" of the action's token, empty without one.
std::string actionPair(const Style& s, std::string_view action);
// The hidden input of the action's token, empty without one.
std::string actionInput(const Style& s, std::string_view action);
// The hidden ehash and rhash inputs of a form; on V80 among decoys of the same shape.
std::string hashInputs(const Style& s);

// "&ehash_x=v" for links, and the same with the rhash for links to changing handlers.
std::string showToken(const Style& s);
std::string changeToken(const Style& s);

std::string escape(std::string_view text);

// The refresh element the back end answers alone after a login or a column change.
std::string refreshElement(std::string_view url);

// EmpireCMS's message page ("信息提示") around `inner`, going on to `gotoUrl`.
std::string messagePage(const Style& s, std::string_view inner, std::string_view gotoUrl,
                        std::string_view headExtra = {});
// "<b>text</b>" in a message page that goes back.
std::string errorPage(const Style& s, std::string_view text);

std::string loginPage(const Style& s);
// The admin frame page; `exitLink` is the address of the logout link.
std::string adminPage(const Style& s, std::string_view exitLink);
// ListEnews.php: the column menu after "<b>管理信息</b></a></td>", all on one line.
std::string menuPage(const Style& s, const std::vector<Column>& treeOrder, MenuLayout layout,
                     const std::vector<Column>& insertionOrder);
// ListClass.php: the first tableborder table lists the columns, the id in the third cell.
std::string classListPage(const Style& s, const std::vector<Column>& treeOrder,
                          const std::vector<int>& depths, std::string_view frontBase);
// AddClass.php: the edit page of `column`, or the empty add form when it is null.
std::string classEditPage(const Style& s, const Column* column, const std::vector<Column>& treeOrder);
std::string articleListPage(const Style& s, const std::vector<Article>& articles, int classid);
// AddNews.php: the add-article form of a column (its fields by name only).
std::string articleFormPage(const Style& s, const Column& column);
std::string notFoundPage(std::string_view path);
std::string frontIndexPage(const Style& s, const std::vector<Column>& treeOrder, std::string_view frontBase);
std::string frontListPage(const Style& s, const Column* column, const std::vector<Article>& articles);

} // namespace vesk::fake::pages
