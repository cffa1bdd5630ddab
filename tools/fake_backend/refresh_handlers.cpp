// Regeneration of static pages and the cache rebuild after a login or a column change:
// nothing is regenerated, every request is recorded.

#include "fake_backend/backend_impl.h"

namespace vesk::fake {

// Answers page refreshes and cache rebuilds with a success page and adds each request to a list,
// refreshList or cacheList, as its script, its enews and the parsed query. htmlRefresh is
// refreshPages with the column list as the link to go back to.
FakeBackend::Impl::Reply FakeBackend::Impl::htmlRefresh(const Call& call, const pages::Style& st) {
    return refreshPages(call, st, "ListClass.php?" + st.ehash);
}

FakeBackend::Impl::Reply FakeBackend::Impl::refreshPages(const Call& call, const pages::Style& st,
                                                         const std::string& backTo) {
    refreshList.push_back(Refresh{call.script, call.param("enews"), call.query});
    return page(pages::messagePage(st, "<b>刷新页面成功</b>", backTo));
}

FakeBackend::Impl::Reply FakeBackend::Impl::createCache(const Call& call, const pages::Style& st) {
    cacheList.push_back(Refresh{call.script, call.param("enews"), call.query});
    // A login passes its onward address in ecmstourl; without one the link is admin.php, and "?"
    // is added just when there is a token pair to follow it.
    std::string to = call.param("ecmstourl");
    if (to.empty()) to = "admin.php" + (st.ehash.empty() ? std::string() : "?" + st.ehash);
    const std::string mess = call.param("mess");
    std::string text = "更新数据缓存完成";
    if (mess == "LoginSuccess") text = "登录成功";
    else if (mess == "AddClassSuccess" || mess == "AddLastClassSuccess") text = "增加栏目成功";
    else if (mess == "DelClassSuccess") text = "删除栏目成功";
    return page(pages::messagePage(st, "<b>" + text + "</b>", to));
}

} // namespace vesk::fake
