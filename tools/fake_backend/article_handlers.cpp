// ecmsinfo.php: adding and deleting articles, and regenerating an article's pages.

#include "fake_backend/backend_impl.h"

#include "fake_backend/form_codec.h"

namespace vesk::fake {

// Reached through answer(), which already holds the lock and has set call.session, so the handlers
// below use both without checking.
FakeBackend::Impl::Reply FakeBackend::Impl::infoHandler(const Call& call, const pages::Style& st) {
    const std::string enews = call.param("enews");
    if (enews == "AddNews") return addArticle(call, st);
    if (enews == "DelNews") return deleteArticle(call, st);
    if (enews == "AddInfoToReHtml") return refreshPages(call, st, "ListAllInfo.php?" + st.ehash);
    return unknownLink(call, st);
}

FakeBackend::Impl::Reply FakeBackend::Impl::addArticle(const Call& call, const pages::Style& st) {
    if (call.rec->method != "POST") return unknownLink(call, st);
    // Recorded before the checks, so a refused article is listed too; a request that is not a POST
    // never gets here.
    postList.push_back(call.form);
    const int classid = toInt(call.form.value("classid"));
    const Column* c = columns.find(classid);
    if (!c) return page(pages::errorPage(st, "请选择栏目"));
    if (!c->terminal) return page(pages::errorPage(st, "本栏目不是终极栏目，不能增加信息"));
    // Trimmed only to reject a blank title; the article keeps the title exactly as sent.
    const std::string title = trimmed(call.form.value("title"));
    if (title.empty()) return page(pages::errorPage(st, "标题不能为空"));
    Article a;
    // Taken after every check has passed, so a refused post uses up no number.
    a.id = nextArticleId++;
    a.classid = classid;
    a.user = call.session->user;
    a.form = call.form;
    a.title = call.form.value("title");
    articles.push_back(a);
    const std::string cid = std::to_string(classid);
    const std::string inner = "<b><br>增加信息成功<br><br><a href=\"ListAllInfo.php?classid=" + cid +
                              pages::showToken(st) + "\">返回信息列表</a></b>";
    return page(pages::messagePage(st, inner, "AddNews.php?enews=AddNews&classid=" + cid + pages::showToken(st)));
}

FakeBackend::Impl::Reply FakeBackend::Impl::deleteArticle(const Call& call, const pages::Style& st) {
    Deletion d;
    d.id = toInt(call.param("id"));
    d.classid = toInt(call.param("classid"));
    // The back end finds the article through the column's table, not its own column.
    Article* found = nullptr;
    for (Article& a : articles) {
        // Deleted articles stay in the vector with a flag, so deleting the same id twice fails the
        // second time.
        if (a.id == d.id && !a.deleted) found = &a;
    }
    // The column only has to exist: an article of column 2 can be deleted with classid 3 if there
    // is a column 3.
    d.success = found && d.classid > 0 && columns.find(d.classid);
    // Logged before the outcome is answered, so failed deletions are listed as well.
    deletionList.push_back(d);
    if (!d.success) return page(pages::errorPage(st, "您要删除的信息不存在"));
    found->deleted = true;
    return page(pages::messagePage(st, "<b>删除信息成功</b>",
                                   "ListNews.php?bclassid=0&classid=" + std::to_string(d.classid) + pages::showToken(st)));
}

} // namespace vesk::fake
