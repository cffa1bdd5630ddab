#include "http/http_session.h"

#include "http/curl_support.h"
#include "http/threaded_request.h"

namespace vesk {
namespace {

using http::EasyHandle;
using http::HeaderList;
using http::Transfer;

// Time-outs below one second mean the defaults: 10 s to resolve, 10 s to connect, 60 s
// per send, 120 s per receive, 120 s for the whole wait. libcurl has no separate
// send and receive limits; the whole wait bounds them all, so the defaults become 20 s
// for resolving and connecting (TLS handshake included) and 120 s for the whole
// transfer. A time-out T of 1 s or more is T for each limit and for the wait.
constexpr long kDefaultConnectMs = 10'000 + 10'000;
constexpr long kDefaultTransferMs = 120'000;

} // namespace

AccessMode accessModeFromIndex(int index) { return index == 1 ? AccessMode::Mode2 : AccessMode::Mode1; }

struct HttpSession::State {
    // Declared first so that it goes last: the handle uses the jar's share.
    std::shared_ptr<http::CookieJar> jar = std::make_shared<http::CookieJar>();
    // The reusable handle of Mode2 requests: it keeps its connection to the site alive
    // between requests. Made at the first Mode2 request.
    EasyHandle handle;

    std::string fetchReusable(const std::string& url, const std::string& body, int charset, float timeoutSeconds);
};

std::string HttpSession::State::fetchReusable(const std::string& url, const std::string& body, int charset,
                                              float timeoutSeconds) {
    const std::string address = http::normalizeAddress(url);
    if (address.empty() || !http::curlReady()) return {};
    const bool fresh = !handle;
    if (fresh) handle.reset(curl_easy_init());
    if (!handle) return {};
    CURL* h = handle.get();
    // Every option that differs between requests is set again below. (No
    // curl_easy_reset: it would lose the cookie file setting and leak it.)

    Transfer t;
    HeaderList list;
    bool ok = http::prepareTransfer(h, address, body, jar->share(), fresh, t);
    // libcurl adds its own defaults (Host, "Accept: */*") and the jar's cookies.
    ok = ok && http::appendHeader(list, "Referer: " + address);
    ok = ok && http::appendHeader(list, "Content-Type: application/x-www-form-urlencoded");
    ok = ok && http::appendHeader(list, std::string("User-Agent: ") + http::kUserAgent);
    ok = ok && http::appendHeader(list, "Expect:");
    ok = ok && curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get()) == CURLE_OK;

    const bool given = timeoutSeconds >= 1;
    const long connectMs = given ? http::toMilliseconds(timeoutSeconds) : kDefaultConnectMs;
    const long transferMs = given ? http::toMilliseconds(timeoutSeconds) : kDefaultTransferMs;
    ok = ok && curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectMs) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, transferMs) == CURLE_OK;
    if (!ok) return {};

    const CURLcode result = curl_easy_perform(h);
    // The list and the body buffer must not outlive their use by the handle.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    const std::string received = http::finishedBody(result, t);
    return http::decodeResponse(received, t.headers, charset);
}

HttpSession::HttpSession() : state_(std::make_unique<State>()) {}
HttpSession::~HttpSession() = default;
HttpSession::HttpSession(HttpSession&&) noexcept = default;
HttpSession& HttpSession::operator=(HttpSession&&) noexcept = default;

std::string HttpSession::fetch(int mode, const std::string& url, const std::string& body, int charset,
                               float timeoutSeconds) {
    try {
        if (!state_) state_ = std::make_unique<State>();
        if (accessModeFromIndex(mode) == AccessMode::Mode2)
            return state_->fetchReusable(url, body, charset, timeoutSeconds);
        // No Content-Type or User-Agent of our own: the threaded request's defaults apply.
        return ThreadedRequest(state_->jar).send(url, body, charset, timeoutSeconds);
    } catch (...) {
        return {};
    }
}

void HttpSession::reset() {
    try {
        // A threaded request still running keeps the old jar until it ends; the new
        // requests never see its cookies.
        state_ = std::make_unique<State>();
    } catch (...) {
        state_.reset();
    }
}

} // namespace vesk
