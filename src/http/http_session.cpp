#include "http/http_session.h"

#include "http/curl_support.h"
#include <optional>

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

std::string fetchFailureText(FetchFailure failure) {
    switch (failure) {
    case FetchFailure::None: return {};
    case FetchFailure::TimedOut: return "服务器在限定时间内没有应答，已放弃该请求";
    case FetchFailure::Cancelled: return "请求已停止";
    case FetchFailure::TooLarge: return "服务器应答超过 64 MB，已放弃该请求";
    case FetchFailure::Network: return "无法连接服务器或连接中断";
    }
    return {};
}

struct HttpSession::State {
    // Declared first so that it goes last: the handles use the jar's share.
    std::shared_ptr<http::CookieJar> jar = std::make_shared<http::CookieJar>();
    // What runs Mode2 requests on the caller's thread, and their handle, set up once and
    // kept with its connection to the site between requests; made at the first Mode2
    // request. The handle leaves the multi handle before either goes.
    http::MultiHandle multi;
    EasyHandle handle;
    // The Mode1 transport, made at the first Mode1 request.
    std::optional<ThreadedRequest> threaded;

    FetchAnswer fetchReusable(const std::string& url, const std::string& body, TextCharset charset,
                              float timeoutSeconds, const std::stop_token& stop);
};

FetchAnswer HttpSession::State::fetchReusable(const std::string& url, const std::string& body, TextCharset charset,
                                              float timeoutSeconds, const std::stop_token& stop) {
    const std::string address = http::normalizeAddress(url);
    if (address.empty() || !http::curlReady()) return {{}, FetchFailure::Network};
    if (!multi) multi = http::takeMulti(jar->sharesConnections());
    if (!handle) handle = http::makeHandle(jar->share());
    if (!multi || !handle) return {{}, FetchFailure::Network};
    CURL* h = handle.get();
    // Every option that differs between requests is set again below.

    Transfer t;
    HeaderList list;
    bool ok = http::prepareRequest(h, address, body, t);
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
    if (!ok) return {{}, FetchFailure::Network};

    // libcurl's own time-outs bound the transfer, as they bound a blocking perform.
    FetchFailure givenUp = FetchFailure::None;
    const std::optional<CURLcode> result = http::runTransfer(multi.get(), h, stop, std::nullopt, givenUp);
    // The list and the body buffer must not outlive their use by the handle.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    if (!result) return {{}, givenUp};
    return http::finishAnswer(*result, t, charset);
}

HttpSession::HttpSession() = default;
HttpSession::~HttpSession() = default;
HttpSession::HttpSession(HttpSession&&) noexcept = default;
HttpSession& HttpSession::operator=(HttpSession&&) noexcept = default;

std::string HttpSession::fetch(AccessMode mode, const std::string& url, const std::string& body, TextCharset charset,
                               float timeoutSeconds, std::stop_token stop) {
    try {
        FetchAnswer answer;
        if (stop.stop_requested()) {
            answer.failure = FetchFailure::Cancelled;
        } else {
            if (!state_) state_ = std::make_unique<State>();
            if (mode == AccessMode::Mode2) {
                answer = state_->fetchReusable(url, body, charset, timeoutSeconds, stop);
            } else {
                if (!state_->threaded) state_->threaded.emplace(state_->jar);
                // No Content-Type or User-Agent of our own: the threaded request's defaults apply.
                answer = state_->threaded->send(url, body, charset, timeoutSeconds, {}, stop);
            }
        }
        lastFailure_ = answer.failure;
        return std::move(answer.text);
    } catch (...) {
        lastFailure_ = FetchFailure::Network;
        return {};
    }
}

FetchFailure HttpSession::lastFailure() const { return lastFailure_; }

void HttpSession::reset() { state_.reset(); }

} // namespace vesk
