// The back end's pages are outside input: every reader of them must cope with anything.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cms/action_tokens.h"
#include "cms/admin_login.h"
#include "cms/column_list.h"
#include "cms/form_encoding.h"
#include "cms/html_elements.h"
#include "cms/html_refresh.h"

// Results are dropped: what counts is that no reader crashes or hangs. The view points straight
// into the fuzzer's buffer, so no terminating zero can be relied on.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    vesk::parseColumnList(page, {1, 2, 3});
    vesk::columnListNumbers(page);
    vesk::html::inputValue(page, "newspath");
    vesk::html::inputValue(page, "classpath");
    const std::string token = vesk::tokenFromLoginAnswer(page);
    // Uses the token just drawn from the same input.
    vesk::tokenFromAdminPage(page, token);
    vesk::nextLoginHop(page);
    vesk::exitLinkHasActionToken(page);
    // A fresh login for each input keeps one run from affecting the next.
    vesk::AdminLogin login;
    vesk::learnActionTokens(login, page);
    vesk::decodePercent(page, true);
    vesk::encodeForm(page, true);
    return 0;
}
