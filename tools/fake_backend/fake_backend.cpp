#include "fake_backend/fake_backend.h"

#include "fake_backend/form_codec.h"
#include "fake_backend/http_listener.h"
#include "fake_backend/loopback_bind.h"
#include "fake_backend/pages.h"
#include "fake_backend/tls_identity.h"
#include "text/charset.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <condition_variable>
#include <deque>
#include <ctime>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace vesk::fake {
namespace {

using Clock = std::chrono::steady_clock;
using Headers = std::vector<std::pair<std::string, std::string>>;

std::string firstValue(const FormPairs& pairs, std::string_view name) {
    for (const auto& [n, v] : pairs) {
        if (n == name) return v;
    }
    return {};
}

// PHP keeps the last of repeated keys.
const std::string* lastValue(const FormPairs& pairs, std::string_view name) {
    const std::string* found = nullptr;
    for (const auto& [n, v] : pairs) {
        if (n == name) found = &v;
    }
    return found;
}

int toInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 1000000000LL) v = v * 10 + (text[i++] - '0');
    return static_cast<int>(negative ? -v : v);
}

std::string trimmed(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r' || text[b] == '\n')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' || text[e - 1] == '\n')) --e;
    return std::string(text.substr(b, e - b));
}

std::string trimSlashes(std::string_view text) {
    while (!text.empty() && text.front() == '/') text.remove_prefix(1);
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return std::string(text);
}

std::string collapseSlashes(std::string_view path) {
    std::string out;
    for (const char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    return out;
}

Headers parseHead(const std::string& head) {
    Headers out;
    std::size_t pos = head.find('\n');
    while (pos != std::string::npos && pos + 1 < head.size()) {
        const std::size_t start = pos + 1;
        std::size_t end = head.find('\n', start);
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) break;
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::size_t v = colon + 1;
            while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
            out.emplace_back(line.substr(0, colon), line.substr(v));
        }
        pos = end;
    }
    return out;
}

std::string gzipBytes(const std::string& data) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return data;
    std::string out;
    out.resize(deflateBound(&zs, static_cast<uLong>(data.size())) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int r = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return r == Z_STREAM_END ? out : data;
}

// Columns in tree order: each parent before its children, siblings in the order they
// were added; a column whose parent is missing stands at top level.
std::vector<Column> treeOrder(const std::vector<Column>& cols, std::vector<int>* depths, bool orphansToTop) {
    std::set<int> ids;
    for (const Column& c : cols) ids.insert(c.id);
    std::vector<Column> out;
    std::set<int> placed;
    std::function<void(int, int)> walk = [&](int parent, int depth) {
        for (const Column& c : cols) {
            if (c.parent != parent || c.id == parent || placed.count(c.id)) continue;
            placed.insert(c.id);
            out.push_back(c);
            if (depths) depths->push_back(depth);
            walk(c.id, depth + 1);
        }
    };
    for (const Column& c : cols) {
        const bool root = c.parent == 0 || !ids.count(c.parent);
        if (!root || placed.count(c.id)) continue;
        placed.insert(c.id);
        out.push_back(c);
        if (orphansToTop) out.back().parent = 0;
        if (depths) depths->push_back(0);
        walk(c.id, 1);
    }
    // Columns caught in a parent loop still show, at top level.
    for (const Column& c : cols) {
        if (placed.count(c.id)) continue;
        placed.insert(c.id);
        out.push_back(c);
        if (orphansToTop) out.back().parent = 0;
        if (depths) depths->push_back(0);
    }
    return out;
}

std::string maskedValue(std::string_view name, const std::string& value) {
    if (sameNameNoCase(name, "password") || sameNameNoCase(name, "eanswer") || sameNameNoCase(name, "loginauth"))
        return value.empty() ? std::string() : std::string("***");
    return value;
}

// At most `limit` characters of UTF-8 text, with the size of what was cut.
std::string shortUtf8(const std::string& text, std::size_t limit) {
    std::size_t chars = 0, i = 0;
    while (i < text.size() && chars < limit) {
        const auto c = static_cast<unsigned char>(text[i]);
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++chars;
    }
    if (i >= text.size()) return text;
    return text.substr(0, i) + "...(" + std::to_string(text.size()) + " bytes)";
}

} // namespace

// ---------------------------------------------------------------------------------
// Small record helpers

std::string Form::value(std::string_view name) const {
    return firstValue(pairs, name);
}

bool Form::has(std::string_view name) const {
    return std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == name; });
}

std::size_t Form::count(std::string_view name) const {
    return static_cast<std::size_t>(
        std::count_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == name; }));
}

std::vector<std::string> Form::names() const {
    std::vector<std::string> out;
    for (const auto& p : pairs) out.push_back(p.first);
    return out;
}

std::string RecordedRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
        if (sameNameNoCase(n, name)) return v;
    }
    return {};
}

bool RecordedRequest::hasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return sameNameNoCase(h.first, name); });
}

std::string RecordedRequest::cookie(std::string_view name) const {
    return firstValue(cookies, name);
}

bool RecordedRequest::hasCookie(std::string_view name) const {
    return std::any_of(cookies.begin(), cookies.end(), [&](const auto& c) { return c.first == name; });
}

Fault Fault::delayFor(std::chrono::milliseconds d) {
    Fault f;
    f.delay = d;
    return f;
}
Fault Fault::hang() {
    Fault f;
    f.kind = Kind::Hang;
    return f;
}
Fault Fault::drop() {
    Fault f;
    f.kind = Kind::Drop;
    return f;
}
Fault Fault::noMarker() {
    Fault f;
    f.kind = Kind::NoMarker;
    return f;
}
Fault Fault::status500() {
    Fault f;
    f.kind = Kind::Status500;
    return f;
}
Fault Fault::notFound() {
    Fault f;
    f.kind = Kind::NotFound;
    return f;
}
Fault Fault::redirect(RedirectTo to, int status) {
    Fault f;
    f.kind = Kind::Redirect;
    f.redirectTo = to;
    f.redirectStatus = status;
    return f;
}

std::vector<Column> demoColumns() {
    std::vector<Column> c(8);
    c[0] = {1, 0, "新闻中心", false, "news"};
    c[1] = {2, 1, "国内新闻", true, "news/guonei"};
    c[2] = {3, 1, "国际新闻", true, "news/guoji"};
    c[3] = {4, 0, "体育", true, "tiyu"};
    c[4] = {5, 7, "手机", true, "keji/shouji"};
    c[5] = {6, 7, "电脑", true, "keji/diannao", "Y/m"};
    c[6] = {7, 0, "科技", false, "keji"};
    c[7] = {8, 0, "专题", false, "zhuanti"};
    return c;
}

// ---------------------------------------------------------------------------------
// The back end

struct FakeBackend::Impl {
    struct Session {
        std::string user;
        int userId = 0;
        std::string rnd, ckpass, ehash, rhash;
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
        std::string param(std::string_view name) const {
            if (const std::string* v = lastValue(form.pairs, name)) return *v;
            if (const std::string* v = lastValue(query.pairs, name)) return *v;
            return {};
        }
    };

    struct Running {
        std::unique_ptr<Listener> server;
        std::thread thread;
        int port = 0;
        bool https = false;
    };

    explicit Impl(Options o) : opt(std::move(o)) {
        const unsigned seed = opt.seed ? opt.seed : static_cast<unsigned>(Clock::now().time_since_epoch().count());
        rng.seed(seed);
        cookiePrefix = opt.cookiePrefix.empty() ? randomText(5, false) : opt.cookiePrefix;
        ehashName = opt.ehashName.empty() ? "ehash_" + randomText(5, false) : opt.ehashName;
        rhashName = opt.rhashName.empty() ? "rhash_" + randomText(5, false) : opt.rhashName;
        users = opt.users;
        for (const Column& c : opt.columns) addColumnLocked(c);
        const std::string site = trimSlashes(opt.sitePath);
        sitePrefix = site.empty() ? std::string() : "/" + site;
        adminDir = trimSlashes(opt.adminDir.empty() ? std::string("e/admin") : opt.adminDir);
        adminPrefix = sitePrefix + "/" + adminDir + "/";
        const std::size_t slash = adminDir.find('/');
        frontDir = slash == std::string::npos ? adminDir : adminDir.substr(0, slash);
    }

    // ---- set-up and helpers (callers hold the lock where state is touched) ----

    std::string randomText(std::size_t n, bool digits) {
        static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::uniform_int_distribution<int> pick(0, digits ? 61 : 51);
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out.push_back(kLetters[pick(rng)]);
        return out;
    }

    std::string randomHex(std::size_t n) {
        static const char kHex[] = "0123456789abcdef";
        std::uniform_int_distribution<int> pick(0, 15);
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out.push_back(kHex[pick(rng)]);
        return out;
    }

    bool utf8() const { return opt.encoding == SiteEncoding::Utf8; }
    std::string toSite(const std::string& gbk) const { return utf8() ? GbkToUtf8(gbk) : gbk; }
    std::string fromSite(const std::string& bytes) const { return utf8() ? Utf8ToGbk(bytes) : bytes; }

    Form decodeForm(const std::string& raw) const {
        Form f;
        f.raw = raw;
        for (auto& [n, v] : parseQuery(raw)) f.pairs.emplace_back(fromSite(n), fromSite(v));
        return f;
    }

    Column* findColumn(int id) {
        for (Column& c : columns) {
            if (c.id == id) return &c;
        }
        return nullptr;
    }

    int addColumnLocked(Column c) {
        if (c.id <= 0) c.id = nextColumnId;
        if (findColumn(c.id)) return 0;
        if (c.path.empty()) {
            const Column* parent = findColumn(c.parent);
            c.path = (parent ? parent->path + "/" : std::string()) + "c" + std::to_string(c.id);
        }
        nextColumnId = std::max(nextColumnId, c.id + 1);
        columns.push_back(c);
        return c.id;
    }

    const User* findUser(const std::string& name) const {
        for (const User& u : users) {
            if (u.name == name) return &u;
        }
        return nullptr;
    }

    int userId(const std::string& name) const {
        for (std::size_t i = 0; i < users.size(); ++i) {
            if (users[i].name == name) return static_cast<int>(i) + 1;
        }
        return 0;
    }

    std::string scheme(bool https) const { return https ? "https" : "http"; }

    int portOf(bool https) const {
        for (const Running& r : listeners) {
            if (r.https == https) return r.port;
        }
        return 0;
    }

    std::string ehashPair(const Session& s) const { return ehashName + "=" + s.ehash; }

    pages::Style styleFor(const Session* s) const {
        pages::Style st;
        st.utf8 = utf8();
        st.attrs = opt.attrStyle;
        st.upperCase = opt.upperCaseMarkup;
        if (s) {
            st.user = s->user;
            if (opt.tokenMode != TokenMode::None) st.ehash = ehashPair(*s);
            if (opt.tokenMode == TokenMode::Ehash) st.rhash = rhashName + "=" + s->rhash;
            if (opt.tokenMode == TokenMode::Exit && !opt.exitTail.empty())
                st.rhash = opt.exitTail.front() == '&' ? opt.exitTail.substr(1) : opt.exitTail;
        }
        return st;
    }

    Reply page(std::string body) const {
        Reply r;
        r.body = std::move(body);
        return r;
    }

    // ---- request handling ----

    void handle(const httplib::Request& req, httplib::Response& res, bool https, int port) {
        Connection* conn = currentConnection();
        RecordedRequest rec;
        rec.at = Clock::now();
        rec.method = req.method;
        rec.target = req.target;
        const std::size_t q = req.target.find('?');
        rec.path = percentDecode(std::string_view(req.target).substr(0, q), false);
        rec.query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
        if (conn) rec.headers = parseHead(conn->head());
        for (const auto& [n, v] : rec.headers) {
            if (sameNameNoCase(n, "Cookie")) {
                for (auto& c : parseCookieHeader(v)) rec.cookies.push_back(std::move(c));
            }
        }
        rec.body = req.body;
        rec.https = https;
        rec.port = port;
        rec.connection = conn ? conn->id() : 0;

        std::function<void(const RecordedRequest&)> listener;
        {
            std::lock_guard<std::mutex> lock(m);
            rec.seq = ++requestSeq;
            requests.push_back(rec);
            if (opt.maxRecordedRequests > 0 && requests.size() > opt.maxRecordedRequests) requests.pop_front();
            listener = requestListener;
        }
        cv.notify_all();
        if (listener) listener(rec);

        Reply reply = serve(rec, https);

        std::string bytes = reply.siteBytes ? reply.body : toSite(reply.body);
        Gzip gzip;
        std::string contentType;
        {
            std::lock_guard<std::mutex> lock(m);
            for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
                if (it->seq != rec.seq) continue;
                if (!reply.drop) {
                    it->status = reply.status;
                    it->answer = bytes;
                }
                break;
            }
            gzip = opt.gzip;
            contentType = opt.contentType;
        }
        if (reply.drop) {
            if (conn) conn->drop();
            res.status = 500;
            return;
        }
        res.status = reply.status;
        for (auto& [n, v] : reply.headers) res.headers.emplace(n, v);
        if (gzip != Gzip::Off && !bytes.empty()) {
            bytes = gzipBytes(bytes);
            if (gzip == Gzip::WithHeader) res.set_header("Content-Encoding", "gzip");
        }
        res.set_content(bytes, contentType.empty() ? std::string("text/html") : contentType);
    }

    Call classify(const RecordedRequest& rec) {
        Call call;
        call.rec = &rec;
        const std::string path = collapseSlashes(rec.path);
        call.query = decodeForm(rec.query);
        if (rec.method == "POST") call.form = decodeForm(rec.body);
        call.host = rec.header("Host");
        const std::string adminNoSlash = adminPrefix.substr(0, adminPrefix.size() - 1);
        if (path.compare(0, adminPrefix.size(), adminPrefix) == 0) {
            const std::string rest = path.substr(adminPrefix.size());
            if (rest.find('/') == std::string::npos) {
                call.area = Area::Admin;
                call.script = rest.empty() ? "index.php" : rest;
            }
        } else if (path == adminNoSlash) {
            call.area = Area::Admin;
            call.script = "index.php";
        } else {
            const std::string front = sitePrefix + "/" + frontDir + "/action/ListInfo/";
            if (path == front || path == front + "index.php") call.area = Area::FrontList;
            else if (path == sitePrefix + "/" || path == sitePrefix || path == sitePrefix + "/index.html")
                call.area = Area::FrontIndex;
        }
        return call;
    }

    // The fault for this call, if one matches; one use is taken from it.
    std::optional<Fault> takeFault(const Call& call, const std::string& path) {
        std::lock_guard<std::mutex> lock(m);
        if (call.script == "fake-answer.php") return std::nullopt;
        const std::string enews = call.param("enews");
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            const bool scriptMatch = it->script == "*" || (call.area == Area::Admin && it->script == call.script) ||
                                     it->script == path;
            if (!scriptMatch) continue;
            if (!it->fault.enews.empty() && it->fault.enews != enews) continue;
            Fault f = it->fault;
            if (it->left > 0 && --it->left == 0) faults.erase(it);
            return f;
        }
        return std::nullopt;
    }

    // Waits for `d` or stop(); false when stopping.
    bool pause(std::chrono::milliseconds d) {
        std::unique_lock<std::mutex> lock(m);
        return !cv.wait_for(lock, d, [this] { return stopping.load(); });
    }

    // Holds until stop() or clearFaults().
    void hold() {
        std::unique_lock<std::mutex> lock(m);
        const long long gen = releaseGeneration;
        cv.wait(lock, [&] { return stopping.load() || releaseGeneration != gen; });
    }

    Reply serve(const RecordedRequest& rec, bool https) {
        Call call = classify(rec);
        const std::optional<Fault> fault = takeFault(call, collapseSlashes(rec.path));
        using K = Fault::Kind;
        if (fault && fault->delay.count() > 0 && !pause(fault->delay)) {
            Reply r;
            r.drop = true;
            return r;
        }
        const K kind = fault ? fault->kind : K::None;
        const bool perform = fault && fault->performAction;
        if (kind == K::NotFound && !perform) return notFound(rec);
        if (kind == K::Drop && !perform) {
            Reply r;
            r.drop = true;
            return r;
        }
        if (kind == K::Hang && !perform) {
            hold();
            Reply r;
            r.drop = true;
            return r;
        }
        if (kind == K::NoMarker && !perform) return page(busyPage());

        Reply reply = answer(call, https);

        switch (kind) {
        case K::Hang:
            hold();
            reply.drop = true;
            break;
        case K::Drop:
            reply.drop = true;
            break;
        case K::NoMarker:
            reply.body = busyPage();
            reply.siteBytes = false;
            break;
        case K::NotFound:
            return notFound(rec);
        case K::Status500:
            reply.status = 500;
            break;
        case K::Redirect:
            return redirect(call, *fault, std::move(reply), https);
        case K::None:
            break;
        }
        return reply;
    }

    // An answer that carries no marker of any kind.
    std::string busyPage() const {
        std::lock_guard<std::mutex> lock(m);
        return pages::errorPage(styleFor(nullptr), "系统繁忙，请稍后再试");
    }

    Reply notFound(const RecordedRequest& rec) const {
        Reply r;
        r.status = 404;
        r.body = pages::notFoundPage(rec.path);
        return r;
    }

    Reply redirect(const Call& call, const Fault& fault, Reply kept, bool https) {
        Reply r;
        r.status = fault.redirectStatus;
        // Cookies belong to the answer that sets them, the redirect itself.
        Headers keptHeaders;
        for (auto& h : kept.headers) {
            if (sameNameNoCase(h.first, "Set-Cookie")) r.headers.push_back(h);
            else keptHeaders.push_back(h);
        }
        kept.headers = std::move(keptHeaders);
        int n;
        int otherPort;
        {
            std::lock_guard<std::mutex> lock(m);
            n = ++nextKept;
            keptAnswers[n] = std::move(kept);
            otherPort = portOf(!https);
        }
        const std::string tail = "fake-answer.php?n=" + std::to_string(n);
        std::string location;
        switch (fault.redirectTo) {
        case Fault::RedirectTo::Relative: location = tail; break;
        case Fault::RedirectTo::RootPath: location = adminPrefix + tail; break;
        case Fault::RedirectTo::Absolute: location = scheme(https) + "://" + call.host + adminPrefix + tail; break;
        case Fault::RedirectTo::OtherScheme:
            location = otherPort ? scheme(!https) + "://127.0.0.1:" + std::to_string(otherPort) + adminPrefix + tail
                                 : scheme(https) + "://" + call.host + adminPrefix + tail;
            break;
        }
        r.headers.emplace_back("Location", location);
        r.body = "<html><head><title>302 Found</title></head><body><h1>Found</h1><p>The document has moved <a href=\"" +
                 pages::escape(location) + "\">here</a>.</p></body></html>";
        return r;
    }

    bool refererOk(const Call& call, bool https) const {
        const std::string referer = call.rec->header("Referer");
        if (referer.empty()) return true;
        const std::string prefix = scheme(https) + "://" + call.host + "/";
        return !call.host.empty() && referer.size() >= prefix.size() &&
               sameNameNoCase(std::string_view(referer).substr(0, prefix.size()), prefix);
    }

    // The session the cookies name, if it is the account's current one.
    const Session* sessionOf(const RecordedRequest& rec) const {
        const std::string name = fromSite(percentDecode(rec.cookie(cookiePrefix + "loginusername"), true));
        auto it = sessions.find(name);
        if (it == sessions.end()) return nullptr;
        const Session& s = it->second;
        if (rec.cookie(cookiePrefix + "loginuserid") != std::to_string(s.userId)) return nullptr;
        if (rec.cookie(cookiePrefix + "loginrnd") != s.rnd) return nullptr;
        if (rec.cookie(cookiePrefix + "loginecmsckpass") != s.ckpass) return nullptr;
        return &s;
    }

    static Level levelOf(const std::string& script) {
        if (script == "index.php" || script == "ecmsadmin.php") return Level::Open;
        if (script == "ecmsinfo.php" || script == "ecmsclass.php" || script == "ecmschtml.php") return Level::Change;
        return Level::Show;
    }

    bool tokenOk(const Call& call, const Session& s, Level level) const {
        if (opt.tokenMode == TokenMode::None) return true;
        if (call.param(ehashName) != s.ehash) return false;
        if (level == Level::Change && opt.tokenMode == TokenMode::Ehash && call.param(rhashName) != s.rhash)
            return false;
        if (level == Level::Change && opt.tokenMode == TokenMode::Exit) {
            for (const auto& [n, v] : parseQuery(opt.exitTail)) {
                if (call.param(n) != v) return false;
            }
        }
        return true;
    }

    Reply answer(Call& call, bool https) {
        std::lock_guard<std::mutex> lock(m);
        switch (call.area) {
        case Area::Unknown: return notFound(*call.rec);
        case Area::FrontIndex:
            return page(pages::frontIndexPage(styleFor(nullptr), treeOrder(columns, nullptr, false), sitePrefix + "/"));
        case Area::FrontList: {
            const Column* c = findColumn(toInt(call.param("classid")));
            return page(pages::frontListPage(styleFor(nullptr), c, articles));
        }
        case Area::Admin: break;
        }
        if (call.script == "fake-answer.php") {
            auto it = keptAnswers.find(toInt(call.param("n")));
            if (it == keptAnswers.end()) return notFound(*call.rec);
            return it->second;
        }
        if (!knownScript(call.script)) return notFound(*call.rec);
        if (!refererOk(call, https)) return page(std::string());

        const Level level = levelOf(call.script);
        if (call.script == "index.php") return page(pages::loginPage(styleFor(nullptr)));
        if (call.script == "ecmsadmin.php" && call.param("enews") == "login") return login(call);

        const Session* s = sessionOf(*call.rec);
        if (!s) return page(pages::messagePage(styleFor(nullptr), "<b>您还未登录</b>", "index.php"));
        if (!tokenOk(call, *s, level == Level::Open ? Level::Change : level))
            return page(pages::errorPage(styleFor(nullptr), "非法来源"));
        call.session = s;
        const pages::Style st = styleFor(s);

        if (call.script == "admin.php") return page(pages::adminPage(st, exitLink(*s)));
        if (call.script == "main.php")
            return page(pages::messagePage(st, "<b>欢迎使用帝国网站管理系统</b>", "main.php"));
        if (call.script == "ListEnews.php")
            return page(pages::menuPage(st, treeOrder(columns, nullptr, true), opt.menuLayout, columns));
        if (call.script == "ListClass.php") {
            std::vector<int> depths;
            const std::vector<Column> tree = treeOrder(columns, &depths, false);
            return page(pages::classListPage(st, tree, depths, sitePrefix + "/"));
        }
        if (call.script == "AddClass.php") {
            if (call.param("enews") == "EditClass") {
                const Column* c = findColumn(toInt(call.param("classid")));
                if (!c) return page(pages::errorPage(st, "此栏目不存在"));
                return page(pages::classEditPage(st, c, treeOrder(columns, nullptr, false)));
            }
            return page(pages::classEditPage(st, nullptr, treeOrder(columns, nullptr, false)));
        }
        if (call.script == "ListAllInfo.php" || call.script == "ListNews.php")
            return page(pages::articleListPage(st, articles, toInt(call.param("classid"))));
        if (call.script == "CreateCache.php") return createCache(call, st);
        if (call.script == "enews.php") return logout(call, st);
        if (call.script == "ecmsinfo.php") return infoHandler(call, st);
        if (call.script == "ecmsclass.php") return classHandler(call, st);
        if (call.script == "ecmschtml.php") {
            refreshList.push_back(Refresh{call.script, call.param("enews"), call.query});
            return page(pages::messagePage(st, "<b>刷新页面成功</b>", "ListClass.php?" + st.ehash));
        }
        return page(pages::errorPage(st, "您来自的链接不存在"));
    }

    static bool knownScript(const std::string& script) {
        static const std::set<std::string> kScripts = {
            "index.php",     "ecmsadmin.php", "admin.php",     "main.php",        "ListEnews.php",
            "ListClass.php", "AddClass.php",  "ListAllInfo.php", "ListNews.php",  "CreateCache.php",
            "enews.php",     "ecmsinfo.php",  "ecmsclass.php", "ecmschtml.php",   "fake-answer.php"};
        return kScripts.count(script) > 0;
    }

    std::string exitLink(const Session& s) const {
        switch (opt.tokenMode) {
        case TokenMode::None: return "enews.php?enews=exit";
        case TokenMode::Exit: return "enews.php?enews=exit&" + ehashPair(s) + opt.exitTail;
        case TokenMode::Ehash: return "enews.php?enews=exit&" + ehashPair(s) + "&" + rhashName + "=" + s.rhash;
        }
        return {};
    }

    std::string cookie(const std::string& name, const std::string& value, bool httpOnly = false) const {
        return cookiePrefix + name + "=" + value + "; path=/" + (httpOnly ? "; HttpOnly" : "");
    }

    Reply login(const Call& call) {
        const Form& f = call.form;
        LoginAttempt attempt;
        attempt.user = f.value("username");
        attempt.form = f;
        const User* u = findUser(attempt.user);
        const int question = toInt(f.value("equestion"));
        bool ok = u && !u->disabled && u->password == f.value("password") &&
                  (opt.loginAuth.empty() || opt.loginAuth == f.value("loginauth")) && u->question == question &&
                  (question == 0 || u->answer == f.value("eanswer"));
        attempt.success = ok;
        loginList.push_back(attempt);
        if (!ok) {
            return page(pages::errorPage(styleFor(nullptr),
                                         "您的用户名、密码或安全答案有误，也可能您的帐号已被禁用，请重输"));
        }
        // A new login ends the account's earlier session.
        Session s;
        s.user = u->name;
        s.userId = userId(u->name);
        s.rnd = randomText(20, true);
        s.ckpass = randomHex(32);
        s.ehash = randomText(20, true);
        s.rhash = randomText(12, true);
        const Session& live = sessions[s.user] = s;

        Reply r;
        const std::string now = std::to_string(static_cast<long long>(std::time(nullptr)));
        r.headers.emplace_back("Set-Cookie", cookie("loginuserid", std::to_string(live.userId)));
        r.headers.emplace_back("Set-Cookie", cookie("loginusername", urlEncode(toSite(live.user))));
        r.headers.emplace_back("Set-Cookie", cookie("loginrnd", live.rnd));
        r.headers.emplace_back("Set-Cookie", cookie("loginlevel", "1"));
        r.headers.emplace_back("Set-Cookie", cookie("eloginlic", "empirecmslic"));
        r.headers.emplace_back("Set-Cookie", cookie("loginadminstyleid", "1"));
        r.headers.emplace_back("Set-Cookie", cookie("loginecmsckpass", live.ckpass, true));
        r.headers.emplace_back("Set-Cookie", cookie("logintime", now));

        std::string next = "CreateCache.php?enews=doclass,doinfo,douserinfo&ecmstourl=";
        if (opt.tokenMode == TokenMode::None) {
            next += "admin.php&mess=LoginSuccess";
        } else {
            next += urlEncode("admin.php?" + ehashPair(live)) + "&mess=LoginSuccess&" + ehashPair(live);
        }
        if (opt.loginAnswer == LoginAnswer::Refresh) {
            r.body = pages::refreshElement(next);
        } else {
            r.body = pages::messagePage(styleFor(&live), "<b>登录成功</b>", next, pages::refreshElement(next) + "\r\n");
        }
        return r;
    }

    Reply logout(const Call& call, const pages::Style& st) {
        if (call.param("enews") != "exit") return page(pages::errorPage(st, "您来自的链接不存在"));
        const std::string user = call.session->user;
        sessions.erase(user);
        Reply r = page(pages::messagePage(styleFor(nullptr), "<b>退出系统成功</b>", "index.php"));
        for (const char* n : {"loginuserid", "loginusername", "loginrnd", "loginecmsckpass"}) {
            r.headers.emplace_back("Set-Cookie", cookiePrefix + n + "=deleted; expires=Thu, 01-Jan-1970 00:00:01 GMT; path=/");
        }
        return r;
    }

    Reply createCache(const Call& call, const pages::Style& st) {
        cacheList.push_back(Refresh{call.script, call.param("enews"), call.query});
        std::string to = call.param("ecmstourl");
        if (to.empty()) to = "admin.php" + (st.ehash.empty() ? std::string() : "?" + st.ehash);
        const std::string mess = call.param("mess");
        std::string text = "更新数据缓存完成";
        if (mess == "LoginSuccess") text = "登录成功";
        else if (mess == "AddClassSuccess") text = "增加栏目成功";
        else if (mess == "DelClassSuccess") text = "删除栏目成功";
        return page(pages::messagePage(st, "<b>" + text + "</b>", to));
    }

    // The refresh element to the cache rebuild that follows a column change.
    std::string cacheRefresh(const pages::Style& st, const std::string& backTo, const char* mess) const {
        const std::string back = st.ehash.empty() ? backTo : backTo + (backTo.find('?') == std::string::npos ? "?" : "&") + st.ehash;
        return pages::refreshElement("CreateCache.php?enews=doclass,doinfo&ecmstourl=" + urlEncode(back) + "&mess=" +
                                     mess + pages::showToken(st));
    }

    Reply infoHandler(const Call& call, const pages::Style& st) {
        const std::string enews = call.param("enews");
        if (enews == "AddNews") {
            if (call.rec->method != "POST") return page(pages::errorPage(st, "您来自的链接不存在"));
            postList.push_back(call.form);
            const int classid = toInt(call.form.value("classid"));
            const Column* c = findColumn(classid);
            if (!c) return page(pages::errorPage(st, "请选择栏目"));
            if (!c->terminal) return page(pages::errorPage(st, "本栏目不是终极栏目，不能增加信息"));
            const std::string title = trimmed(call.form.value("title"));
            if (title.empty()) return page(pages::errorPage(st, "标题不能为空"));
            Article a;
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
        if (enews == "DelNews") {
            Deletion d;
            d.id = toInt(call.param("id"));
            d.classid = toInt(call.param("classid"));
            // The back end finds the article through the column's table, not its own column.
            Article* found = nullptr;
            for (Article& a : articles) {
                if (a.id == d.id && !a.deleted) found = &a;
            }
            d.success = found && d.classid > 0 && findColumn(d.classid);
            deletionList.push_back(d);
            if (!d.success) return page(pages::errorPage(st, "您要删除的信息不存在"));
            found->deleted = true;
            return page(pages::messagePage(st, "<b>删除信息成功</b>",
                                           "ListNews.php?bclassid=0&classid=" + std::to_string(d.classid) +
                                               pages::showToken(st)));
        }
        if (enews == "AddInfoToReHtml") {
            refreshList.push_back(Refresh{call.script, enews, call.query});
            return page(pages::messagePage(st, "<b>刷新页面成功</b>", "ListAllInfo.php?" + st.ehash));
        }
        return page(pages::errorPage(st, "您来自的链接不存在"));
    }

    Reply classHandler(const Call& call, const pages::Style& st) {
        const std::string enews = call.param("enews");
        if (enews == "AddClass") {
            if (call.rec->method != "POST") return page(pages::errorPage(st, "您来自的链接不存在"));
            ColumnPost post;
            post.form = call.form;
            post.user = call.session->user;
            const Form& f = call.form;
            const std::string name = trimmed(f.value("classname"));
            const std::string segment = trimmed(f.value("classpath"));
            const int parentId = toInt(f.value("bclassid"));
            const Column* parent = parentId ? findColumn(parentId) : nullptr;
            std::string error;
            if (name.empty()) error = "请输入栏目名称";
            else if (segment.empty()) error = "请输入栏目目录";
            else if (parentId && !parent) error = "父栏目不存在";
            else if (parent && parent->terminal) error = "终极栏目下不能建立子栏目";
            const std::string path = f.value("pripath") + segment;
            if (error.empty()) {
                for (const Column& c : columns) {
                    if (c.path == path) error = "此栏目目录已存在";
                }
            }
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
            post.id = addColumnLocked(c);
            post.accepted = post.id > 0;
            columnPostList.push_back(post);
            return page(cacheRefresh(st, "AddClass.php?enews=AddClass", "AddClassSuccess"));
        }
        if (enews == "DelClass") {
            Deletion d;
            d.column = true;
            d.id = toInt(call.param("classid"));
            d.success = findColumn(d.id) != nullptr;
            deletionList.push_back(d);
            if (!d.success) return page(pages::errorPage(st, "此栏目不存在"));
            removeColumnTree(d.id);
            return page(cacheRefresh(st, "ListClass.php", "DelClassSuccess"));
        }
        return page(pages::errorPage(st, "您来自的链接不存在"));
    }

    // A column goes with every column below it and their articles.
    void removeColumnTree(int id) {
        std::set<int> gone{id};
        for (bool grew = true; grew;) {
            grew = false;
            for (const Column& c : columns) {
                if (!gone.count(c.id) && gone.count(c.parent)) grew = gone.insert(c.id).second || grew;
            }
        }
        columns.erase(std::remove_if(columns.begin(), columns.end(), [&](const Column& c) { return gone.count(c.id) > 0; }),
                      columns.end());
        for (Article& a : articles) {
            if (gone.count(a.classid)) a.deleted = true;
        }
    }

    // ---- state ----

    Options opt;
    mutable std::mutex m;
    mutable std::condition_variable cv;
    std::atomic<bool> stopping{false};
    std::mt19937 rng;
    std::string cookiePrefix, ehashName, rhashName;
    std::string sitePrefix, adminDir, adminPrefix, frontDir;

    std::vector<User> users;
    std::vector<Column> columns;  // in the order they were added
    int nextColumnId = 1;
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

// ---------------------------------------------------------------------------------

FakeBackend::FakeBackend(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

FakeBackend::~FakeBackend() {
    stop();
}

int FakeBackend::start() {
    Impl& d = *impl_;
    if (!d.listeners.empty()) return port();
    d.stopping = false;
    d.lastError.clear();
    const bool needTls = d.opt.https || d.opt.secondListener;
    if (needTls && !d.tls) {
        d.tls = TlsIdentity::create(d.lastError);
        if (!d.tls) return 0;
    }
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
            d.listeners.clear();
            return 0;
        }
        const int boundPort = r.port;
        auto handler = [&d, https = https, boundPort](const httplib::Request& req, httplib::Response& res) {
            d.handle(req, res, https, boundPort);
        };
        r.server->Get(".*", handler);
        r.server->Post(".*", handler);
        d.listeners.push_back(std::move(r));
    }
    for (auto& r : d.listeners) {
        Listener* server = r.server.get();
        r.thread = std::thread([server] { server->run(); });
        // stop() only reaches a server that has begun to accept.
        while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return port();
}

void FakeBackend::stop() {
    Impl& d = *impl_;
    {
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

std::string FakeBackend::adminBase() const {
    return impl_->scheme(impl_->opt.https) + "://" + domain() + "/" + impl_->adminDir;
}

std::string FakeBackend::adminUrl(std::string_view script) const {
    return adminBase() + "/" + std::string(script);
}

std::string FakeBackend::certificatePem() const {
    return impl_->tls ? impl_->tls->certificatePem() : std::string();
}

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

std::string FakeBackend::tokenFor(std::string_view user) const {
    std::lock_guard<std::mutex> lock(impl_->m);
    auto it = impl_->sessions.find(std::string(user));
    if (it == impl_->sessions.end()) return {};
    return pages::changeToken(impl_->styleFor(&it->second));
}

void FakeBackend::addUser(User user) {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->users.push_back(std::move(user));
}

int FakeBackend::addColumn(Column column) {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->addColumnLocked(std::move(column));
}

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
    return treeOrder(impl_->columns, nullptr, false);
}

std::vector<Article> FakeBackend::articles() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->articles;
}

std::vector<Article> FakeBackend::liveArticles() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    std::vector<Article> out;
    for (const Article& a : impl_->articles) {
        if (!a.deleted) out.push_back(a);
    }
    return out;
}

void FakeBackend::expireSessions() {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->sessions.clear();
}

void FakeBackend::setFault(std::string script, Fault fault) {
    std::lock_guard<std::mutex> lock(impl_->m);
    const int left = fault.times;
    impl_->faults.push_back(Impl::FaultRule{std::move(script), std::move(fault), left});
}

void FakeBackend::clearFaults() {
    {
        std::lock_guard<std::mutex> lock(impl_->m);
        impl_->faults.clear();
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
        const std::size_t slash = r.path.rfind('/');
        if (r.path.substr(slash == std::string::npos ? 0 : slash + 1) == script) out.push_back(r);
    }
    return out;
}

std::size_t FakeBackend::requestCount() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->requests.size();
}

bool FakeBackend::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(impl_->m);
    return impl_->cv.wait_for(lock, timeout, [&] { return impl_->requests.size() >= n; });
}

std::vector<LoginAttempt> FakeBackend::logins() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->loginList;
}

std::vector<Form> FakeBackend::articlePosts() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->postList;
}

std::vector<ColumnPost> FakeBackend::columnPosts() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->columnPostList;
}

std::vector<Refresh> FakeBackend::refreshes() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->refreshList;
}

std::vector<Refresh> FakeBackend::cacheRebuilds() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->cacheList;
}

std::vector<Deletion> FakeBackend::deletions() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->deletionList;
}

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

std::string describeRequest(const RecordedRequest& request, SiteEncoding encoding) {
    std::string line = request.method + " " + request.target;
    if (request.https) line += "  [https]";
    if (request.method == "POST" && !request.body.empty()) {
        for (const auto& [name, value] : parseQuery(request.body)) {
            const std::string gbk = encoding == SiteEncoding::Utf8 ? Utf8ToGbk(value) : value;
            const std::string gbkName = encoding == SiteEncoding::Utf8 ? Utf8ToGbk(name) : name;
            line += "\n    " + GbkToUtf8(gbkName) + " = " + shortUtf8(GbkToUtf8(maskedValue(name, gbk)), 80);
        }
    }
    return line;
}

} // namespace vesk::fake
