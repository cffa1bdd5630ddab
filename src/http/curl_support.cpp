#include "http/curl_support.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <thread>
#include <vector>

#include "http/text_decoding.h"
#include "text/text_helpers.h"

namespace vesk::http {

const char* const kUserAgent =
    "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/30.0.1599.101 "
    "Safari/537.36";

bool curlReady() {
    // A function-local static is initialised once even when many threads arrive at once.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

CookieJar::CookieJar() {
    if (!curlReady()) return;
    share_ = curl_share_init();
    if (!share_) return;
    const bool ok = curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieJar::lock) == CURLSHE_OK &&
                    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieJar::unlock) == CURLSHE_OK &&
                    curl_share_setopt(share_, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
                    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) == CURLSHE_OK &&
                    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
    if (!ok) {
        curl_share_cleanup(share_);
        share_ = nullptr;
        return;
    }
    // The session's connections live and die with it; without this they stay in the
    // cache of the multi handle that ran them.
    sharesConnections_ = curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK;
}

CookieJar::~CookieJar() {
    // Every handle that used the share is gone by now: each holder of the jar cleans
    // up its handle before it lets go of the jar.
    if (share_) curl_share_cleanup(share_);
}

void CookieJar::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    if (data >= 0 && data < CURL_LOCK_DATA_LAST) static_cast<CookieJar*>(self)->locks_[data].lock();
}

void CookieJar::unlock(CURL*, curl_lock_data data, void* self) {
    if (data >= 0 && data < CURL_LOCK_DATA_LAST) static_cast<CookieJar*>(self)->locks_[data].unlock();
}

namespace {

// Idle multi handles; bounded so that a burst of sessions leaves few descriptors behind.
class MultiPool {
public:
    static MultiPool& get() {
        // Never destroyed: a transfer given up at exit may still return its handle.
        static MultiPool* pool = new MultiPool;
        return *pool;
    }
    CURLM* take() {
        std::lock_guard lock(mutex_);
        if (idle_.empty()) return nullptr;
        CURLM* m = idle_.back();
        idle_.pop_back();
        return m;
    }
    bool give(CURLM* m) {
        std::lock_guard lock(mutex_);
        if (idle_.size() >= kMostIdle) return false;
        idle_.push_back(m);
        return true;
    }

private:
    static constexpr size_t kMostIdle = 256;
    std::mutex mutex_;
    std::vector<CURLM*> idle_;
};

} // namespace

void MultiRelease::operator()(CURLM* m) const {
    if (!reusable || !MultiPool::get().give(m)) curl_multi_cleanup(m);
}

MultiHandle takeMulti(bool reusable) {
    CURLM* m = reusable ? MultiPool::get().take() : nullptr;
    if (!m) m = curl_multi_init();
    return MultiHandle(m, MultiRelease{reusable});
}

std::optional<CURLcode> runTransfer(CURLM* multi, CURL* h, const std::stop_token& stop,
                                    std::optional<std::chrono::steady_clock::time_point> deadline,
                                    FetchFailure& givenUp) {
    givenUp = FetchFailure::None;
    if (curl_multi_add_handle(multi, h) != CURLM_OK) {
        givenUp = FetchFailure::Network;
        return std::nullopt;
    }
    const std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
    std::optional<CURLcode> result;
    while (!result) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) result = CURLE_FAILED_INIT;
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) result = msg->data.result;
        if (result) break;
        if (stop.stop_requested()) {
            givenUp = FetchFailure::Cancelled;
            break;
        }
        long long waitMs = 1000;
        if (deadline) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= *deadline) {
                givenUp = FetchFailure::TimedOut;
                break;
            }
            waitMs = std::min<long long>(
                waitMs, std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now).count() + 1);
        }
        // libcurl shortens the wait to its own next time-out.
        if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(waitMs), nullptr) != CURLM_OK)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A transfer that did not end is dropped here, and its connection closed.
    curl_multi_remove_handle(multi, h);
    return result;
}

bool appendHeader(HeaderList& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return false;
    list.release();
    list.reset(grown);
    return true;
}

std::string normalizeAddress(std::string_view url) {
    std::string address = TrimBlanks(url);
    const size_t hash = address.find('#');
    if (hash != std::string::npos) address = TrimBlanks(std::string_view(address).substr(0, hash));
    if (address.empty()) return address;
    if (!StartsWithNoCase(address, "http://") && !StartsWithNoCase(address, "https://"))
        address.insert(0, "http://");
    return address;
}

bool headersSayUtf8(std::string_view headers) {
    return ContainsText(headers, "charset=utf-8", true) || ContainsText(headers, "charset=\"utf-8\"", true) ||
           ContainsText(headers, "charset='utf-8'", true);
}

namespace {

// Callbacks run inside libcurl's C frames: nothing may escape them.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (n > kMaxAnswerBytes - t->body.size()) {
        t->tooLarge = true;
        return 0;
    }
    try {
        t->body.append(data, n);
    } catch (...) {
        return 0;  // aborts the transfer
    }
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    try {
        // A status line opens the next response of a redirect chain (or follows a
        // 100 Continue): only the last response's headers describe the body.
        if (n >= 5 && std::string_view(data, 5) == "HTTP/") t->headers.clear();
        size_t keep = n;
        if (t->headerLimit > 0) keep = std::min(n, t->headerLimit - std::min(t->headerLimit, t->headers.size()));
        t->headers.append(data, keep);
    } catch (...) {
        return 0;
    }
    return n;
}

} // namespace

bool setUpHandle(CURL* h, CURLSH* jar) {
    bool ok = true;
    if (jar) ok = curl_easy_setopt(h, CURLOPT_SHARE, jar) == CURLE_OK;
    // An empty cookie file name switches the cookie engine on without reading a file.
    ok = ok && curl_easy_setopt(h, CURLOPT_COOKIEFILE, "") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader) == CURLE_OK;
    // Never signals for time-outs: transfers run on threads other than the main one.
    ok = ok && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    // Redirects as a browser follows them: POST becomes GET after 301, 302 and 303
    // (libcurl's default), 307 and 308 keep the POST; cookies set on the way are kept.
    ok = ok && curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_MAXREDIRS, 20L) == CURLE_OK;
    // The back ends are spoken to as HTTP/1.1 over a direct connection, whatever proxy
    // the environment names; an empty no-proxy list spares the look for one at every
    // request.
    ok = ok && curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_PROXY, "") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_NOPROXY, "") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    // A transfer given up during a slow name lookup is dropped at once, its lookup
    // thread left to end by itself, instead of holding the caller until the lookup ends.
    ok = ok && curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK;
    // An answer that announces its size is refused before its body comes.
    ok = ok && curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxAnswerBytes)) == CURLE_OK;
    return ok;
}

EasyHandle makeHandle(CURLSH* jar) {
    EasyHandle h(curl_easy_init());
    if (h && !setUpHandle(h.get(), jar)) h.reset();
    return h;
}

bool prepareRequest(CURL* h, const std::string& address, const std::string& body, Transfer& out) {
    bool ok = curl_easy_setopt(h, CURLOPT_URL, address.c_str()) == CURLE_OK;
    if (body.empty()) {
        // A reused handle may still point at an earlier POST's body.
        ok = ok && curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1)) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    } else {
        ok = ok && curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data()) == CURLE_OK;
    }
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEDATA, &out) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_HEADERDATA, &out) == CURLE_OK;
    return ok;
}

long toMilliseconds(float seconds) {
    const double ms = std::ceil(static_cast<double>(seconds) * 1000.0);
    if (!(ms >= 1)) return 1;
    if (ms >= static_cast<double>(std::numeric_limits<long>::max())) return std::numeric_limits<long>::max();
    return static_cast<long>(ms);
}

namespace {

FetchFailure failureOf(CURLcode result, const Transfer& t) {
    switch (result) {
    case CURLE_OK: return FetchFailure::None;
    case CURLE_OPERATION_TIMEDOUT: return FetchFailure::TimedOut;
    case CURLE_ABORTED_BY_CALLBACK: return FetchFailure::Cancelled;
    case CURLE_FILESIZE_EXCEEDED: return FetchFailure::TooLarge;
    default: return t.tooLarge ? FetchFailure::TooLarge : FetchFailure::Network;
    }
}

} // namespace

FetchAnswer finishAnswer(CURLcode result, Transfer& t, TextCharset charset) {
    FetchAnswer answer;
    answer.failure = failureOf(result, t);
    const bool keepBody = answer.failure == FetchFailure::None || answer.failure == FetchFailure::Network;
    if (!keepBody || t.body.empty()) return answer;
    if (charset == TextCharset::Detect && headersSayUtf8(t.headers)) charset = TextCharset::Utf8;
    DecodedText decoded = decodeText(t.body, charset);
    // Markers past the bound would silently not be found: no text rather than part of it.
    if (decoded.cut) {
        answer.failure = FetchFailure::TooLarge;
        return answer;
    }
    answer.text = std::move(decoded.text);
    return answer;
}

} // namespace vesk::http
