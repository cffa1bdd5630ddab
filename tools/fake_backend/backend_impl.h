#pragma once

// The inside of FakeBackend, shared by the files that each do one of its jobs. Members
// that touch the site state run with `m` held, unless they say they take it.

#include "fake_backend/column_tree.h"
#include "fake_backend/fake_backend.h"
#include "fake_backend/http_listener.h"
#include "fake_backend/pages.h"
#include "fake_backend/tls_identity.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vesk::fake {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct FakeBackend::Impl {
    struct Session {
        std::string user;
        int userId = 0;
        std::string rnd, ckpass, ehash, rhash;
        // V80: the login's ecmsaddrnd cookie and the key ear.php is called with, then
        // the cookie ear.php sets (empty until it has been called).
        std::string addrnd, ecmsar, earName, earValue;
        // V80: each action's token ("name", "value"), made the first time it is shown
        // or asked for.
        mutable std::map<std::string, std::pair<std::string, std::string>, std::less<>> actions;
    };

    struct FaultRule {
        std::string script;
        Fault fault;
        int left = 0;  // 0: unlimited
    };

    // An answer before it is written: the page is GBK text unless `siteBytes`.
    struct Reply {
        int status = 200;
        std::string body;
        bool siteBytes = false;
        Headers headers;
        bool drop = false;
    };

    enum class Area { Admin, FrontIndex, FrontList, Unknown };
    // Open: answers without a session. Show: needs the ehash. Change: needs the whole token.
    enum class Level { Open, Show, Change };

    // One request as the handlers see it.
    struct Call {
        const RecordedRequest* rec = nullptr;
        Area area = Area::Unknown;
        std::string script;  // admin script file name
        Form query;
        Form form;           // the body of a POST
        std::string host;
        const Session* session = nullptr;

        // PHP reads $_POST before $_GET; the last of repeated keys counts.
        std::string param(std::string_view name) const;
    };

    struct Running {
        std::unique_ptr<Listener> server;
        std::thread thread;
        int port = 0;
        bool https = false;
    };

    using Handler = Reply (Impl::*)(const Call&, const pages::Style&);

    explicit Impl(Options o);

    // ---- the site's encoding and addresses (fake_backend.cpp) ----
    bool utf8() const { return opt.encoding == SiteEncoding::Utf8; }
    std::string toSite(const std::string& gbk) const;
    std::string fromSite(const std::string& bytes) const;
    Form decodeForm(const std::string& raw) const;
    static std::string scheme(bool https) { return https ? "https" : "http"; }
    int portOf(bool https) const;
    static Reply page(std::string body);

    // ---- the request pipeline and the faults (request_pipeline.cpp) ----
    // Records the request, answers it (faults included) and writes the answer; takes `m`.
    void handle(const httplib::Request& req, httplib::Response& res, bool https, int port);
    Call classify(const RecordedRequest& rec);
    Reply serve(const RecordedRequest& rec, bool https);  // takes `m`
    // Takes `m`. `generation` is the release generation the fault was taken in: a hold
    // for it ends with the next release, even one that comes before the hold begins.
    std::optional<Fault> takeFault(const Call& call, const std::string& path, long long& generation);
    bool pause(std::chrono::milliseconds d);  // takes `m`
    void hold(long long generation);          // takes `m`
    std::string busyPage() const;             // takes `m`
    Reply notFound(const RecordedRequest& rec) const;
    Reply redirect(const Call& call, const Fault& fault, Reply kept, bool https);  // takes `m`
    Reply keptAnswer(const Call& call);

    // ---- accounts, sessions, tokens, the Referer rule (sessions.cpp) ----
    std::string randomText(std::size_t n, bool digits) const;
    std::string randomHex(std::size_t n) const;
    bool v80() const { return opt.version == Version::V80; }
    bool actionTokensOn() const { return v80() && opt.actionTokens; }
    // "name=value" of the session's token for the action (made on first use).
    std::string actionPair(const Session& s, std::string_view action) const;
    // Whether ear.php has given the session its cookie, as every V80 page but two demands.
    bool earCookieOk(const RecordedRequest& rec, const Session& s) const;
    Reply earPage(const Call& call);  // V80's ear.php
    const User* findUser(const std::string& name) const;
    int userId(const std::string& name) const;
    std::string ehashPair(const Session& s) const;
    // How pages are drawn for the session (its token in every link), or for nobody.
    pages::Style styleFor(const Session* s) const;
    bool refererOk(const Call& call, bool https) const;
    const Session* sessionOf(const RecordedRequest& rec) const;
    bool tokenOk(const Call& call, const Session& s, Level level) const;
    std::string exitLink(const Session& s) const;
    std::string cookie(const std::string& name, const std::string& value, bool httpOnly = false) const;
    Reply login(const Call& call);
    Reply logout(const Call& call, const pages::Style& st);

    // ---- the admin scripts and the pages that only show (admin_pages.cpp) ----
    // Routes a call to its handler after the Referer, session and token checks; takes `m`.
    Reply answer(Call& call, bool https);
    Reply frontPage(const Call& call);
    Reply loginForm(const Call& call, const pages::Style& st);
    Reply adminFrame(const Call& call, const pages::Style& st);
    Reply mainPage(const Call& call, const pages::Style& st);
    Reply columnMenu(const Call& call, const pages::Style& st);
    Reply columnList(const Call& call, const pages::Style& st);
    Reply columnForm(const Call& call, const pages::Style& st);
    Reply articleList(const Call& call, const pages::Style& st);
    Reply articleForm(const Call& call, const pages::Style& st);  // AddNews.php
    Reply unknownLink(const Call& call, const pages::Style& st);

    // ---- ecmsinfo.php: articles (article_handlers.cpp) ----
    Reply infoHandler(const Call& call, const pages::Style& st);
    Reply addArticle(const Call& call, const pages::Style& st);
    Reply deleteArticle(const Call& call, const pages::Style& st);

    // ---- ecmsclass.php: columns (column_handlers.cpp) ----
    Reply classHandler(const Call& call, const pages::Style& st);
    Reply addColumn(const Call& call, const pages::Style& st);
    Reply deleteColumn(const Call& call, const pages::Style& st);
    // The refresh element to the cache rebuild that follows a column change.
    std::string cacheRefresh(const pages::Style& st, const std::string& backTo, const char* mess) const;

    // ---- regeneration and cache rebuilds (refresh_handlers.cpp) ----
    Reply htmlRefresh(const Call& call, const pages::Style& st);  // ecmschtml.php
    Reply refreshPages(const Call& call, const pages::Style& st, const std::string& backTo);
    Reply createCache(const Call& call, const pages::Style& st);
    // The name of the cache page a login or a column change refreshes to.
    const char* cachePage() const { return v80() ? "CreacjCache.php" : "CreateCache.php"; }

    // ---- state ----

    Options opt;
    mutable std::mutex m;
    mutable std::condition_variable cv;
    std::atomic<bool> stopping{false};
    mutable std::mt19937 rng;
    std::string cookiePrefix, ehashName, rhashName;
    std::string sitePrefix, adminDir, adminPrefix, frontDir;

    std::vector<User> users;
    ColumnTree columns;
    std::vector<Article> articles;
    int nextArticleId = 1;
    std::map<std::string, Session> sessions;  // by account
    std::vector<FaultRule> faults;
    long long releaseGeneration = 0;
    std::map<int, Reply> keptAnswers;
    int nextKept = 0;

    std::deque<RecordedRequest> requests;
    long long requestSeq = 0;
    std::vector<LoginAttempt> loginList;
    std::vector<Form> postList;
    std::vector<ColumnPost> columnPostList;
    std::vector<Refresh> refreshList;
    std::vector<Refresh> cacheList;
    std::vector<Deletion> deletionList;
    std::function<void(const RecordedRequest&)> requestListener;

    std::unique_ptr<TlsIdentity> tls;
    std::vector<Running> listeners;
    std::atomic<int> connectionIds{0};
    std::string lastError;
};

} // namespace vesk::fake
