// The public face of the fake back end: set-up, the listeners, the site state and the
// records. The requests themselves go through request_pipeline.cpp.

#include "fake_backend/fake_backend.h"

#include "fake_backend/backend_impl.h"
#include "fake_backend/form_codec.h"
#include "fake_backend/loopback_bind.h"
#include "text/charset.h"

namespace vesk::fake {
namespace {

using Clock = std::chrono::steady_clock;

// Inner slashes stay: "/a/b/" becomes "a/b", and a text of slashes alone becomes empty.
std::string trimSlashes(std::string_view text) {
    while (!text.empty() && text.front() == '/') text.remove_prefix(1);
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return std::string(text);
}

// A copy of one of the records, taken under the lock.
template <class T>
T copyLocked(const FakeBackend::Impl& d, const T& record) {
    // The returned copy is complete before the lock is released, so callers may pass a reference
    // to a live list but get one that no longer changes.
    std::lock_guard<std::mutex> lock(d.m);
    return record;
}

} // namespace

// The generator is seeded before any random name is drawn. Names given in the options are taken as
// they are.
FakeBackend::Impl::Impl(Options o) : opt(std::move(o)) {
    const unsigned seed = opt.seed ? opt.seed : static_cast<unsigned>(Clock::now().time_since_epoch().count());
    rng.seed(seed);
    cookiePrefix = opt.cookiePrefix.empty() ? randomText(5, false) : opt.cookiePrefix;
    ehashName = opt.ehashName.empty() ? "ehash_" + randomText(5, false) : opt.ehashName;
    rhashName = opt.rhashName.empty() ? "rhash_" + randomText(5, false) : opt.rhashName;
    users = opt.users;
    // Options are added in order and a taken id is refused, so a column with id 0 placed before
    // one with id 1 takes 1, and the later one is left out.
    for (const Column& c : opt.columns) columns.add(c);
    const std::string site = trimSlashes(opt.sitePath);
    // The prefix is either empty or starts with a slash and has none at its end, so joining never
    // doubles one: "cms" gives "/cms" here and "/cms/e/admin/" as the admin prefix.
    sitePrefix = site.empty() ? std::string() : "/" + site;
    adminDir = trimSlashes(opt.adminDir.empty() ? std::string("e/admin") : opt.adminDir);
    adminPrefix = sitePrefix + "/" + adminDir + "/";
    // The first directory of the admin path holds the front pages: "e/admin" gives "e". For
    // "eadmin/admin" this would give "eadmin", hence the V80 exception below.
    const std::size_t slash = adminDir.find('/');
    frontDir = slash == std::string::npos ? adminDir : adminDir.substr(0, slash);
    // 8.0 moved the back end out of e/, not the front pages.
    if (opt.version == Version::V80) frontDir = "e";
}

// Sets only what differs from the defaults in Options, so a changed default reaches each release
// that does not override it here.
Options versionOptions(Version version, SiteEncoding encoding) {
    Options o;
    o.version = version;
    o.encoding = encoding;
    if (version == Version::V70) o.tokenMode = TokenMode::None;
    if (version == Version::V80) o.adminDir = "eadmin/admin";
    return o;
}

// Texts are held in GBK inside, so a conversion is needed only for a UTF-8 site; fromSite() is the
// way back.
std::string FakeBackend::Impl::toSite(const std::string& gbk) const {
    return utf8() ? GbkToUtf8(gbk) : gbk;
}

std::string FakeBackend::Impl::fromSite(const std::string& bytes) const {
    return utf8() ? Utf8ToGbk(bytes) : bytes;
}

// Percent-decoding comes before the charset conversion, since the escapes carry bytes in the
// site's encoding. On a UTF-8 site "%E4%B8%AD" first becomes three bytes, then the two GBK bytes
// D6 D0.
Form FakeBackend::Impl::decodeForm(const std::string& raw) const {
    Form f;
    f.raw = raw;
    for (auto& [n, v] : parseQuery(raw)) f.pairs.emplace_back(fromSite(n), fromSite(v));
    return f;
}

// Reads the list without a lock, which relies on start() having filled it before any server thread
// runs.
int FakeBackend::Impl::portOf(bool https) const {
    for (const Running& r : listeners) {
        if (r.https == https) return r.port;
    }
    return 0;
}

FakeBackend::Impl::Reply FakeBackend::Impl::page(std::string body) {
    Reply r;
    r.body = std::move(body);
    return r;
}

// ---------------------------------------------------------------------------------

FakeBackend::FakeBackend(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

FakeBackend::~FakeBackend() {
    stop();
}

// Goes through three stages: make the certificate if TLS is needed, bind every listener, then
// start the threads. A call while already running changes nothing and returns the current main
// port.
int FakeBackend::start() {
    Impl& d = *impl_;
    if (!d.listeners.empty()) return port();
    d.stopping = false;
    d.lastError.clear();
    const bool needTls = d.opt.https || d.opt.secondListener;
    // The identity survives stop(), so a restarted instance shows the same certificate as before.
    if (needTls && !d.tls) {
        d.tls = TlsIdentity::create(d.lastError);
        if (!d.tls) return 0;
    }
    // The main listener must stay first, because port() reads the front of the list. The second
    // one takes the opposite scheme.
    std::vector<std::pair<bool, int>> wanted{{d.opt.https, d.opt.port}};
    if (d.opt.secondListener) wanted.emplace_back(!d.opt.https, d.opt.secondPort);
    // Every listener is bound before any serves: handlers read the list of ports.
    for (const auto& [https, wantedPort] : wanted) {
        Impl::Running r;
        r.https = https;
        r.server = std::make_unique<Listener>(https ? d.tls->context() : nullptr, d.stopping, d.connectionIds);
        r.server->set_keep_alive_max_count(100);
        r.port = bindLoopback(*r.server, wantedPort);
        if (r.port <= 0) {
            d.lastError = "cannot listen on 127.0.0.1:" + std::to_string(wantedPort);
            // No thread has started yet, so a listener that was already bound can simply be
            // dropped; either all of them listen or none does.
            d.listeners.clear();
            return 0;
        }
        // The handler outlives this loop pass, so it takes its own copies of the port and scheme.
        // It holds the Impl by reference, which works because the Impl owns the listeners.
        const int boundPort = r.port;
        auto handler = [&d, https = https, boundPort](const httplib::Request& req, httplib::Response& res) {
            d.handle(req, res, https, boundPort);
        };
        r.server->Get(".*", handler);
        r.server->Post(".*", handler);
        d.listeners.push_back(std::move(r));
    }
    for (auto& r : d.listeners) {
        // The thread gets a plain pointer to the server; stop() joins the thread before clearing
        // the list that owns it.
        Listener* server = r.server.get();
        r.thread = std::thread([server] { server->run(); });
        // stop() only reaches a server that has begun to accept.
        while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return port();
}

// The order matters: raise the flag, wake the held requests, then stop and join each server.
// Joining first would wait for handlers that nobody has woken. With no listeners this does nothing
// harmful, so the destructor may call it after an explicit stop().
void FakeBackend::stop() {
    Impl& d = *impl_;
    {
        // Changing the flag under the mutex keeps a waiter from missing it between its check and
        // its sleep. The lock ends before the joins, since a woken waiter has to take it again.
        std::lock_guard<std::mutex> lock(d.m);
        d.stopping = true;
    }
    d.cv.notify_all();
    for (auto& r : d.listeners) {
        r.server->stop();
        if (r.thread.joinable()) r.thread.join();
    }
    d.listeners.clear();
}

bool FakeBackend::running() const {
    return !impl_->listeners.empty();
}

// Refers to the text that start() clears and rewrites, so copy it if it must outlast another
// start.
const std::string& FakeBackend::lastError() const {
    return impl_->lastError;
}

int FakeBackend::port() const {
    return impl_->listeners.empty() ? 0 : impl_->listeners.front().port;
}

int FakeBackend::httpPort() const {
    return impl_->portOf(false);
}

int FakeBackend::httpsPort() const {
    return impl_->portOf(true);
}

std::string FakeBackend::domain() const {
    return "127.0.0.1:" + std::to_string(port()) + impl_->sitePrefix;
}

// Uses the main listener's scheme, to match the port in domain().
std::string FakeBackend::adminBase() const {
    return impl_->scheme(impl_->opt.https) + "://" + domain() + "/" + impl_->adminDir;
}

std::string FakeBackend::adminUrl(std::string_view script) const {
    return adminBase() + "/" + std::string(script);
}

std::string FakeBackend::certificatePem() const {
    return impl_->tls ? impl_->tls->certificatePem() : std::string();
}

// These are the live options: setGzip(), setContentType(), setAttrStyle() and setMenuLayout()
// change what this reference shows.
const Options& FakeBackend::options() const {
    return impl_->opt;
}

std::string FakeBackend::cookiePrefix() const {
    return impl_->cookiePrefix;
}

std::string FakeBackend::ehashName() const {
    return impl_->ehashName;
}

std::string FakeBackend::rhashName() const {
    return impl_->rhashName;
}

// The session is passed on by pointer into the map, so the lock is held until the token text is
// built.
std::string FakeBackend::tokenFor(std::string_view user) const {
    std::lock_guard<std::mutex> lock(impl_->m);
    auto it = impl_->sessions.find(std::string(user));
    if (it == impl_->sessions.end()) return {};
    return pages::changeToken(impl_->styleFor(&it->second));
}

std::string FakeBackend::actionTokenFor(std::string_view user, std::string_view action) const {
    std::lock_guard<std::mutex> lock(impl_->m);
    auto it = impl_->sessions.find(std::string(user));
    if (it == impl_->sessions.end() || !impl_->actionTokensOn()) return {};
    // The leading "&" lets the result be appended to an address that already has a query.
    return "&" + impl_->actionPair(it->second, action);
}

void FakeBackend::addUser(User user) {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->users.push_back(std::move(user));
}

// Returns 0 when the column asks for an id that is already taken.
int FakeBackend::addColumn(Column column) {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->columns.add(std::move(column));
}

// The classid is stored without being looked up in the column tree, and the user and form stay
// empty.
int FakeBackend::addArticle(int classid, std::string title) {
    std::lock_guard<std::mutex> lock(impl_->m);
    Article a;
    a.id = impl_->nextArticleId++;
    a.classid = classid;
    a.title = std::move(title);
    impl_->articles.push_back(std::move(a));
    return impl_->articles.back().id;
}

std::vector<Column> FakeBackend::columns() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    // Orphans keep the parent id they were stored with, since orphansToTop is left off.
    return impl_->columns.treeOrder();
}

std::vector<Article> FakeBackend::articles() const {
    return copyLocked(*impl_, impl_->articles);
}

std::vector<Article> FakeBackend::liveArticles() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    std::vector<Article> out;
    for (const Article& a : impl_->articles) {
        if (!a.deleted) out.push_back(a);
    }
    return out;
}

// Sessions are all that goes; accounts stay, and tokenFor() returns an empty text for everyone
// until a new login.
void FakeBackend::expireSessions() {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->sessions.clear();
}

void FakeBackend::setFault(std::string script, Fault fault) {
    std::lock_guard<std::mutex> lock(impl_->m);
    // The countdown starts at the fault's limit. It is 0 for an unlimited rule too, so 0 alone
    // does not mean that a rule is used up.
    const int left = fault.times;
    impl_->faults.push_back(Impl::FaultRule{std::move(script), std::move(fault), left});
}

void FakeBackend::clearFaults() {
    {
        std::lock_guard<std::mutex> lock(impl_->m);
        impl_->faults.clear();
        // A counter, unlike a flag, needs no reset: a held request can compare it with the value
        // it saw when it began to wait.
        ++impl_->releaseGeneration;
    }
    impl_->cv.notify_all();
}

void FakeBackend::setGzip(Gzip gzip) {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->opt.gzip = gzip;
}

void FakeBackend::setContentType(std::string contentType) {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->opt.contentType = std::move(contentType);
}

void FakeBackend::setAttrStyle(AttrStyle style) {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->opt.attrStyle = style;
}

void FakeBackend::setMenuLayout(MenuLayout layout) {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->opt.menuLayout = layout;
}

std::vector<RecordedRequest> FakeBackend::requests() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return {impl_->requests.begin(), impl_->requests.end()};
}

std::vector<RecordedRequest> FakeBackend::requestsTo(std::string_view script) const {
    std::lock_guard<std::mutex> lock(impl_->m);
    std::vector<RecordedRequest> out;
    for (const RecordedRequest& r : impl_->requests) {
        // Compares the last path segment exactly, case included: "/cms/e/admin/ecmsinfo.php"
        // matches "ecmsinfo.php". A path without a slash is compared whole.
        const std::size_t slash = r.path.rfind('/');
        if (r.path.substr(slash == std::string::npos ? 0 : slash + 1) == script) out.push_back(r);
    }
    return out;
}

std::size_t FakeBackend::requestCount() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->requests.size();
}

// Counts the requests held now, so clearRecords() restarts the count at zero. The condition
// variable also wakes for stop() and clearFaults(); the predicate sends such wake-ups back to
// waiting.
bool FakeBackend::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(impl_->m);
    return impl_->cv.wait_for(lock, timeout, [&] { return impl_->requests.size() >= n; });
}

std::vector<LoginAttempt> FakeBackend::logins() const {
    return copyLocked(*impl_, impl_->loginList);
}

std::vector<Form> FakeBackend::articlePosts() const {
    return copyLocked(*impl_, impl_->postList);
}

std::vector<ColumnPost> FakeBackend::columnPosts() const {
    return copyLocked(*impl_, impl_->columnPostList);
}

std::vector<Refresh> FakeBackend::refreshes() const {
    return copyLocked(*impl_, impl_->refreshList);
}

std::vector<Refresh> FakeBackend::cacheRebuilds() const {
    return copyLocked(*impl_, impl_->cacheList);
}

std::vector<Deletion> FakeBackend::deletions() const {
    return copyLocked(*impl_, impl_->deletionList);
}

// All lists are emptied under one lock, so no new record can slip in between two of them.
void FakeBackend::clearRecords() {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->requests.clear();
    impl_->loginList.clear();
    impl_->postList.clear();
    impl_->columnPostList.clear();
    impl_->refreshList.clear();
    impl_->cacheList.clear();
    impl_->deletionList.clear();
}

void FakeBackend::setRequestListener(std::function<void(const RecordedRequest&)> listener) {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->requestListener = std::move(listener);
}

} // namespace vesk::fake
