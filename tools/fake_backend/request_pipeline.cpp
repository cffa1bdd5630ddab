// The way of every request: recorded as it arrived, classified, put through the fault
// that matches it, answered, and written in the site's encoding, maybe gzipped.

#include "fake_backend/backend_impl.h"

#include "fake_backend/form_codec.h"

#include <zlib.h>

namespace vesk::fake {
namespace {

using Clock = std::chrono::steady_clock;

// Takes a request from httplib and turns it into an answer: handle records it, serve classifies
// it, claims a matching fault and calls answer, and handle then encodes the body and completes the
// record. A fault acts either before the answer is made or on the finished reply, depending on its
// kind and performAction. Requests share the log, the fault rules and the kept redirect answers;
// handle holds its lock briefly and lets go of it before it calls the listener or serve.
std::string collapseSlashes(std::string_view path) {
    std::string out;
    for (const char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    return out;
}

// The header lines of a raw request head, as sent.
Headers parseHead(const std::string& head) {
    Headers out;
    std::size_t pos = head.find('\n');
    while (pos != std::string::npos && pos + 1 < head.size()) {
        const std::size_t start = pos + 1;
        std::size_t end = head.find('\n', start);
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(start, end - start);
        // A blank line ends the head. Its carriage return has to go first, or the line would not
        // count as empty and parsing would run on into whatever follows.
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
    // Window bits of 15 ask for the largest window, and the added 16 makes zlib write a gzip
    // wrapper instead of its own. If set-up fails the data goes back uncompressed.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return data;
    std::string out;
    // deflateBound covers the worst case, so one deflate call with Z_FINISH can write the whole
    // stream; the string is then cut to total_out.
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

Fault ofKind(Fault::Kind kind) {
    Fault f;
    f.kind = kind;
    return f;
}

FakeBackend::Impl::Reply dropped() {
    FakeBackend::Impl::Reply r;
    r.drop = true;
    return r;
}

} // namespace

// Sets just the delay. serve waits it out before it looks at the kind, so setting both fields
// gives a fault that comes late.
Fault Fault::delayFor(std::chrono::milliseconds d) {
    Fault f;
    f.delay = d;
    return f;
}

Fault Fault::hang() { return ofKind(Kind::Hang); }
Fault Fault::drop() { return ofKind(Kind::Drop); }
Fault Fault::noMarker() { return ofKind(Kind::NoMarker); }
Fault Fault::status500() { return ofKind(Kind::Status500); }
Fault Fault::notFound() { return ofKind(Kind::NotFound); }

Fault Fault::redirect(RedirectTo to, int status) {
    Fault f = ofKind(Kind::Redirect);
    f.redirectTo = to;
    f.redirectStatus = status;
    return f;
}

// The form wins over the query when both hold the name. An absent name gives an empty string,
// which callers cannot tell from an empty value.
std::string FakeBackend::Impl::Call::param(std::string_view name) const {
    if (const std::string* v = lastValue(form.pairs, name)) return *v;
    if (const std::string* v = lastValue(query.pairs, name)) return *v;
    return {};
}

void FakeBackend::Impl::handle(const httplib::Request& req, httplib::Response& res, bool https, int port) {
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
        // The sequence number is given under the same lock as the append, so the log stays in
        // order and the answer can be matched to its record later. The oldest record goes once the
        // limit is passed; a limit of 0 keeps them all.
        std::lock_guard<std::mutex> lock(m);
        rec.seq = ++requestSeq;
        requests.push_back(rec);
        if (opt.maxRecordedRequests > 0 && requests.size() > opt.maxRecordedRequests) requests.pop_front();
        listener = requestListener;
    }
    cv.notify_all();
    // Called on a copy and outside the lock, so the listener may itself use calls that take the
    // lock. It runs before the request is answered.
    if (listener) listener(rec);

    Reply reply = serve(rec, https);
    // 7.0 writes its pages with one carriage return too many.
    if (opt.version == Version::V70 && !reply.siteBytes) {
        std::string widened;
        // CR LF becomes CR CR LF, while a lone CR or LF stays as it is. Replies marked siteBytes
        // skip this step and the encoding below.
        for (std::size_t i = 0; i < reply.body.size(); ++i) {
            if (reply.body[i] == '\r' && i + 1 < reply.body.size() && reply.body[i + 1] == '\n') widened += '\r';
            widened += reply.body[i];
        }
        reply.body = std::move(widened);
    }

    std::string bytes = reply.siteBytes ? reply.body : toSite(reply.body);
    Gzip gzip;
    std::string contentType;
    {
        std::lock_guard<std::mutex> lock(m);
        // The record is sought by number from the newest end: other requests may have been added
        // meanwhile, and the limit may have pushed this one out, in which case nothing is written.
        // The answer is kept as it was before gzip; a dropped reply leaves status and answer
        // unset.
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
        // Other modes that compress send the gzip bytes without announcing them.
        if (gzip == Gzip::WithHeader) res.set_header("Content-Encoding", "gzip");
    }
    res.set_content(bytes, contentType.empty() ? std::string("text/html") : contentType);
}

FakeBackend::Impl::Call FakeBackend::Impl::classify(const RecordedRequest& rec) {
    Call call;
    call.rec = &rec;
    const std::string path = collapseSlashes(rec.path);
    call.query = decodeForm(rec.query);
    if (rec.method == "POST") call.form = decodeForm(rec.body);
    call.host = rec.header("Host");
    // adminPrefix ends in a slash. If it were "/e/admin/", then "/e/admin" and "/e//admin/" would
    // both give index.php, while "/e/admin/x/y.php" would keep the default area because of the
    // slash after the prefix.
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

FakeBackend::Impl::Reply FakeBackend::Impl::serve(const RecordedRequest& rec, bool https) {
    Call call = classify(rec);
    long long generation = 0;
    const std::optional<Fault> fault = takeFault(call, collapseSlashes(rec.path), generation);
    using K = Fault::Kind;
    // The delay comes before the fault's kind is acted on; a stop during it drops the request
    // unanswered.
    if (fault && fault->delay.count() > 0 && !pause(fault->delay)) return dropped();
    const K kind = fault ? fault->kind : K::None;
    const bool perform = fault && fault->performAction;
    // These four kinds skip the action unless performAction is set. Status500 and Redirect have no
    // such shortcut: the action runs and its reply is altered below.
    if (kind == K::NotFound && !perform) return notFound(rec);
    if (kind == K::Drop && !perform) return dropped();
    if (kind == K::Hang && !perform) {
        hold(generation);
        return dropped();
    }
    if (kind == K::NoMarker && !perform) return page(busyPage());

    Reply reply = answer(call, https);

    switch (kind) {
    case K::Hang:
        hold(generation);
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

// One use is taken from the rule that matches.
std::optional<Fault> FakeBackend::Impl::takeFault(const Call& call, const std::string& path, long long& generation) {
    std::lock_guard<std::mutex> lock(m);
    // Read under the same lock that picks the rule, so a release that comes between here and hold
    // has already changed the number and hold returns at once.
    generation = releaseGeneration;
    // The target of a redirect is exempt; otherwise a "*" rule would also hit the follow-up
    // request, and the kept answer might not be reached.
    if (call.script == "fake-answer.php") return std::nullopt;
    const std::string enews = call.param("enews");
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        const bool scriptMatch = it->script == "*" || (call.area == Area::Admin && it->script == call.script) ||
                                 it->script == path;
        if (!scriptMatch) continue;
        if (!it->fault.enews.empty() && it->fault.enews != enews) continue;
        // Copied before the rule may be erased. A rule with left at 2 serves two requests and
        // goes; one that starts at 0 or below is not counted down and stays.
        Fault f = it->fault;
        if (it->left > 0 && --it->left == 0) faults.erase(it);
        return f;
    }
    return std::nullopt;
}

// Waits for `d` or stop(); false when stopping.
bool FakeBackend::Impl::pause(std::chrono::milliseconds d) {
    std::unique_lock<std::mutex> lock(m);
    return !cv.wait_for(lock, d, [this] { return stopping.load(); });
}

// Holds until stop() or clearFaults().
void FakeBackend::Impl::hold(long long generation) {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return stopping.load() || releaseGeneration != generation; });
}

// An answer that carries no marker of any kind.
std::string FakeBackend::Impl::busyPage() const {
    std::lock_guard<std::mutex> lock(m);
    return pages::errorPage(styleFor(nullptr), "系统繁忙，请稍后再试");
}

FakeBackend::Impl::Reply FakeBackend::Impl::notFound(const RecordedRequest& rec) const {
    Reply r;
    r.status = 404;
    r.body = pages::notFoundPage(rec.path);
    return r;
}

FakeBackend::Impl::Reply FakeBackend::Impl::redirect(const Call& call, const Fault& fault, Reply kept, bool https) {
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
        // Where portOf gives 0 for the other scheme, the redirect stays on the request's own
        // scheme and host.
        location = otherPort ? scheme(!https) + "://127.0.0.1:" + std::to_string(otherPort) + adminPrefix + tail
                             : scheme(https) + "://" + call.host + adminPrefix + tail;
        break;
    }
    r.headers.emplace_back("Location", location);
    r.body = "<html><head><title>302 Found</title></head><body><h1>Found</h1><p>The document has moved <a href=\"" +
             pages::escape(location) + "\">here</a>.</p></body></html>";
    return r;
}

// Where a redirect leads: the answer it held back.
FakeBackend::Impl::Reply FakeBackend::Impl::keptAnswer(const Call& call) {
    // The entry stays in the table, so the same number can be fetched again; an unknown one gives
    // a 404.
    auto it = keptAnswers.find(toInt(call.param("n")));
    if (it == keptAnswers.end()) return notFound(*call.rec);
    return it->second;
}

} // namespace vesk::fake
