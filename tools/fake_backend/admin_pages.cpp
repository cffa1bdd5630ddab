// Which admin script answers a request, after which checks, and the pages that only
// show the site: the login form, the frame, the column menu and list, the column edit
// form, the article lists and the front pages.

#include "fake_backend/backend_impl.h"

#include "fake_backend/form_codec.h"

namespace vesk::fake {
namespace {

using Impl = FakeBackend::Impl;
using Level = Impl::Level;

struct AdminScript {
    std::string_view name;
    Level level;
    Impl::Handler handler;
};

// Every script of the admin directory; anything else there is a 404.
const AdminScript kScripts[] = {
    {"index.php", Level::Open, &Impl::loginForm},
    // Its login needs no session (see answer()); nothing else is served here.
    {"ecmsadmin.php", Level::Change, &Impl::unknownLink},
    {"admin.php", Level::Show, &Impl::adminFrame},
    {"main.php", Level::Show, &Impl::mainPage},
    {"ListEnews.php", Level::Show, &Impl::columnMenu},
    {"ListClass.php", Level::Show, &Impl::columnList},
    {"AddClass.php", Level::Show, &Impl::columnForm},
    {"ListAllInfo.php", Level::Show, &Impl::articleList},
    {"ListNews.php", Level::Show, &Impl::articleList},
    {"AddNews.php", Level::Show, &Impl::articleForm},
    {"CreateCache.php", Level::Show, &Impl::createCache},  // V70, V75
    {"CreacjCache.php", Level::Show, &Impl::createCache},  // V80, also before ear.php
    {"ear.php", Level::Show, nullptr},                     // V80: see answer()
    {"enews.php", Level::Show, &Impl::logout},
    {"ecmsinfo.php", Level::Change, &Impl::infoHandler},
    {"ecmsclass.php", Level::Change, &Impl::classHandler},
    {"ecmschtml.php", Level::Change, &Impl::htmlRefresh},
};

const AdminScript* findScript(std::string_view name, Version version) {
    // Each release has its own cache page; ear.php is 8.0's alone.
    const bool v80 = version == Version::V80;
    if ((name == "CreateCache.php" && v80) || ((name == "CreacjCache.php" || name == "ear.php") && !v80)) return nullptr;
    for (const AdminScript& s : kScripts) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

} // namespace

FakeBackend::Impl::Reply FakeBackend::Impl::answer(Call& call, bool https) {
    std::lock_guard<std::mutex> lock(m);
    if (call.area != Area::Admin) return frontPage(call);
    if (call.script == "fake-answer.php") return keptAnswer(call);
    const AdminScript* script = findScript(call.script, opt.version);
    if (!script) return notFound(*call.rec);
    if (!refererOk(call, https)) return page(std::string());
    if (script->level == Level::Open) return (this->*script->handler)(call, styleFor(nullptr));
    if (call.script == "ecmsadmin.php" && call.param("enews") == "login") return login(call);

    const Session* s = sessionOf(*call.rec);
    // V80: only the two pages of the login's chain do without ear.php's cookie.
    const bool chainPage = call.script == "CreacjCache.php" || call.script == "ear.php";
    if (!s || (v80() && !chainPage && !earCookieOk(*call.rec, *s)))
        return page(pages::messagePage(styleFor(nullptr), "<b>您还未登录</b>", "index.php"));
    if (!tokenOk(call, *s, script->level)) return page(pages::errorPage(styleFor(nullptr), "非法来源"));
    call.session = s;
    if (call.script == "ear.php") return earPage(call);
    return (this->*script->handler)(call, styleFor(s));
}

FakeBackend::Impl::Reply FakeBackend::Impl::frontPage(const Call& call) {
    switch (call.area) {
    case Area::FrontIndex:
        return page(pages::frontIndexPage(styleFor(nullptr), columns.treeOrder(), sitePrefix + "/"));
    case Area::FrontList:
        return page(pages::frontListPage(styleFor(nullptr), columns.find(toInt(call.param("classid"))), articles));
    case Area::Admin:
    case Area::Unknown:
        break;
    }
    return notFound(*call.rec);
}

FakeBackend::Impl::Reply FakeBackend::Impl::loginForm(const Call&, const pages::Style& st) {
    return page(pages::loginPage(st));
}

FakeBackend::Impl::Reply FakeBackend::Impl::adminFrame(const Call& call, const pages::Style& st) {
    return page(pages::adminPage(st, exitLink(*call.session)));
}

FakeBackend::Impl::Reply FakeBackend::Impl::mainPage(const Call&, const pages::Style& st) {
    return page(pages::messagePage(st, "<b>欢迎使用帝国网站管理系统</b>", "main.php"));
}

FakeBackend::Impl::Reply FakeBackend::Impl::columnMenu(const Call&, const pages::Style& st) {
    return page(pages::menuPage(st, columns.treeOrder(nullptr, true), opt.menuLayout, columns.inAddedOrder()));
}

FakeBackend::Impl::Reply FakeBackend::Impl::columnList(const Call&, const pages::Style& st) {
    std::vector<int> depths;
    const std::vector<Column> tree = columns.treeOrder(&depths);
    return page(pages::classListPage(st, tree, depths, sitePrefix + "/"));
}

// AddClass.php: the edit form of a column, or the empty form for a new one.
FakeBackend::Impl::Reply FakeBackend::Impl::columnForm(const Call& call, const pages::Style& st) {
    const Column* c = nullptr;
    if (call.param("enews") == "EditClass") {
        c = columns.find(toInt(call.param("classid")));
        if (!c) return page(pages::errorPage(st, "此栏目不存在"));
    }
    return page(pages::classEditPage(st, c, columns.treeOrder()));
}

FakeBackend::Impl::Reply FakeBackend::Impl::articleList(const Call& call, const pages::Style& st) {
    return page(pages::articleListPage(st, articles, toInt(call.param("classid"))));
}

FakeBackend::Impl::Reply FakeBackend::Impl::articleForm(const Call& call, const pages::Style& st) {
    const Column* c = columns.find(toInt(call.param("classid")));
    if (call.param("enews") != "AddNews" || !c || !c->terminal) return page(pages::errorPage(st, "请选择终极栏目"));
    return page(pages::articleFormPage(st, *c));
}

FakeBackend::Impl::Reply FakeBackend::Impl::unknownLink(const Call&, const pages::Style& st) {
    return page(pages::errorPage(st, "您来自的链接不存在"));
}

} // namespace vesk::fake
