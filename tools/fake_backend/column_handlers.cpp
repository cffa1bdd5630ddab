// ecmsclass.php: adding and deleting columns; both answer with the refresh element to
// the cache rebuild that follows.

#include "fake_backend/backend_impl.h"

#include "fake_backend/form_codec.h"

namespace vesk::fake {

FakeBackend::Impl::Reply FakeBackend::Impl::classHandler(const Call& call, const pages::Style& st) {
    const std::string enews = call.param("enews");
    if (enews == "AddClass") return addColumn(call, st);
    if (enews == "DelClass") return deleteColumn(call, st);
    return unknownLink(call, st);
}

FakeBackend::Impl::Reply FakeBackend::Impl::addColumn(const Call& call, const pages::Style& st) {
    if (call.rec->method != "POST") return unknownLink(call, st);
    // Filled in step by step and logged once on either way out, refused or added.
    ColumnPost post;
    post.form = call.form;
    post.user = call.session->user;
    const Form& f = call.form;
    const std::string name = trimmed(f.value("classname"));
    const std::string segment = trimmed(f.value("classpath"));
    const int parentId = toInt(f.value("bclassid"));
    // A parent id of 0 means a top-level column and skips the lookup. Any other id that finds
    // nothing is an error below.
    const Column* parent = parentId ? columns.find(parentId) : nullptr;
    // Joined with no separator, so the prefix must bring its own slash: "news/" and "sport" give
    // "news/sport".
    const std::string path = f.value("pripath") + segment;
    std::string error;
    // The first failing check decides the message. The parent's existence is tested before its
    // terminal flag, and the template check applies only to terminal columns on V80.
    if (name.empty()) error = "请输入栏目名称";
    else if (segment.empty()) error = "请输入栏目目录";
    else if (parentId && !parent) error = "父栏目不存在";
    else if (parent && parent->terminal) error = "终极栏目下不能建立子栏目";
    else if (columns.hasPath(path)) error = "此栏目目录已存在";
    else if (v80() && f.value("islast") == "1" && (toInt(f.value("listtempid")) <= 0 || toInt(f.value("newstempid")) <= 0))
        error = "终级栏目必须选择列表模板及内容模板";
    if (!error.empty()) {
        columnPostList.push_back(post);
        return page(pages::errorPage(st, error));
    }
    Column c;
    c.parent = parentId;
    c.name = name;
    c.terminal = f.value("islast") == "1";
    c.path = path;
    c.newspath = f.value("newspath");
    c.modid = toInt(f.value("modid"));
    // The id is known only after the insert, so the log entry is completed here; a positive id
    // counts as accepted.
    post.id = columns.add(c);
    post.accepted = post.id > 0;
    columnPostList.push_back(post);
    // Only V80 has a separate success message for a terminal column.
    const bool last = v80() && c.terminal;
    return page(cacheRefresh(st, "AddClass.php?enews=AddClass", last ? "AddLastClassSuccess" : "AddClassSuccess"));
}

// A column goes with every column below it and their articles.
FakeBackend::Impl::Reply FakeBackend::Impl::deleteColumn(const Call& call, const pages::Style& st) {
    Deletion d;
    d.column = true;
    d.id = toInt(call.param("classid"));
    d.success = columns.find(d.id) != nullptr;
    deletionList.push_back(d);
    if (!d.success) return page(pages::errorPage(st, "此栏目不存在"));
    // Holds the ids of the removed columns, needed because the tree no longer has them when the
    // articles are matched.
    const std::set<int> gone = columns.removeWithChildren(d.id);
    for (Article& a : articles) {
        // The articles are flagged and not erased, as in deleteArticle().
        if (gone.count(a.classid)) a.deleted = true;
    }
    return page(cacheRefresh(st, "ListClass.php", "DelClassSuccess"));
}

std::string FakeBackend::Impl::cacheRefresh(const pages::Style& st, const std::string& backTo, const char* mess) const {
    // Appends the session token to the return address with the right separator: "ListClass.php"
    // gets "?", while "AddClass.php?enews=AddClass" gets "&". With no token the address stays as
    // it is.
    const std::string back =
        st.ehash.empty() ? backTo : backTo + (backTo.find('?') == std::string::npos ? "?" : "&") + st.ehash;
    // The return address is encoded because its own "&" would otherwise end the ecmstourl
    // parameter early. The token appears twice: inside that address for the later page, and at the
    // end for the cache page itself.
    return pages::refreshElement(std::string(cachePage()) + "?enews=doclass,doinfo&ecmstourl=" + urlEncode(back) + "&mess=" + mess +
                                 pages::showToken(st));
}

} // namespace vesk::fake
