#include "http/threaded_request.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "text/text_helpers.h"

namespace vesk {
namespace {

struct ThreadedHeaders {
    std::vector<std::string> lines;  // in the order they are sent
    std::string userAgent;
};

constexpr float kDefaultTimeoutSeconds = 120;
// Only this much of the response header block takes part in the charset test.
constexpr size_t kHeaderBlockLimit = 2048;

const char* const kAccept =
    "image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";

bool lineNamed(std::string_view line, std::string_view name) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    return ToLowerAscii(TrimBlanks(line.substr(0, colon))) == ToLowerAscii(name);
}

// The caller's header lines completed: each standard line is added only when the block
// does not name it already. Blank lines are not sent.
ThreadedHeaders completeHeaderBlock(std::string_view block, std::string_view address, bool post) {
    ThreadedHeaders out;
    out.userAgent = http::kUserAgent;
    bool hasAccept = false, hasReferer = false, hasLanguage = false, hasType = false;
    for (const std::string& piece : SplitText(block, "\n")) {
        const std::string line = TrimBlanks(piece);
        if (line.empty()) continue;
        if (lineNamed(line, "User-Agent")) {
            out.userAgent = TrimBlanks(std::string_view(line).substr(line.find(':') + 1));
            continue;
        }
        hasAccept = hasAccept || lineNamed(line, "Accept");
        hasReferer = hasReferer || lineNamed(line, "Referer");
        hasLanguage = hasLanguage || lineNamed(line, "Accept-Language");
        hasType = hasType || lineNamed(line, "Content-Type");
        out.lines.push_back(line);
    }
    if (!hasAccept) out.lines.push_back(std::string("Accept: ") + kAccept);
    if (!hasReferer) out.lines.push_back("Referer: " + std::string(address));
    if (!hasLanguage) out.lines.push_back("Accept-Language: zh-cn");
    // libcurl writes the Content-Length of a POST itself, right after these lines, and
    // leaves it off the GET that a redirect makes of a POST.
    if (post && !hasType) out.lines.push_back("Content-Type: application/x-www-form-urlencoded");
    return out;
}

} // namespace

ThreadedRequest::ThreadedRequest(std::shared_ptr<http::CookieJar> jar) : jar_(std::move(jar)) {}

ThreadedRequest::~ThreadedRequest() {
    // The handle is in the multi handle only during a send.
    handle_.reset();
    if (multi_) curl_multi_cleanup(multi_);
}

FetchAnswer ThreadedRequest::send(const std::string& url, const std::string& body, TextCharset charset,
                                  float timeoutSeconds, const std::string& headerLines, std::stop_token stop) {
    try {
        if (stop.stop_requested()) return {{}, FetchFailure::Cancelled};
        const std::string address = http::normalizeAddress(url);
        if (address.empty() || !http::curlReady()) return {{}, FetchFailure::Network};
        const float seconds = timeoutSeconds >= 1 ? timeoutSeconds : kDefaultTimeoutSeconds;
        const long timeoutMs = http::toMilliseconds(seconds);
        // The Referer is always the address itself.
        const ThreadedHeaders headers =
            completeHeaderBlock(headerLines + "\r\nReferer: " + address, address, !body.empty());

        if (!multi_) multi_ = curl_multi_init();
        if (!handle_) handle_ = http::makeHandle(jar_ ? jar_->share() : nullptr);
        if (!multi_ || !handle_) return {{}, FetchFailure::Network};
        CURL* h = handle_.get();
        http::Transfer received(kHeaderBlockLimit);
        http::HeaderList list;
        bool ok = http::prepareRequest(h, address, body, received);
        for (const std::string& line : headers.lines) ok = ok && http::appendHeader(list, line);
        // Browsers never wait for a 100 Continue.
        ok = ok && http::appendHeader(list, "Expect:");
        ok = ok && curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get()) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_USERAGENT, headers.userAgent.c_str()) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs) == CURLE_OK;
        if (!ok || curl_multi_add_handle(multi_, h) != CURLM_OK) {
            curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
            return {{}, FetchFailure::Network};
        }

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // A stop wakes the wait below at once.
        const std::stop_callback wake(stop, [this] { curl_multi_wakeup(multi_); });
        std::optional<CURLcode> result;
        FetchFailure givenUp = FetchFailure::None;
        while (!result) {
            int running = 0;
            if (curl_multi_perform(multi_, &running) != CURLM_OK) result = CURLE_FAILED_INIT;
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left))
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) result = msg->data.result;
            if (result) break;
            if (stop.stop_requested()) {
                givenUp = FetchFailure::Cancelled;
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                givenUp = FetchFailure::TimedOut;
                break;
            }
            // libcurl shortens the wait to its own next time-out.
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
            if (curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::min<long long>(wait, 1000)), nullptr) !=
                CURLM_OK)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A transfer that did not end is dropped here, and its connection closed.
        curl_multi_remove_handle(multi_, h);
        // The list and the body buffer must not outlive their use by the handle.
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
        if (givenUp != FetchFailure::None) return {{}, givenUp};
        return http::finishAnswer(*result, received, charset);
    } catch (...) {
        return {{}, FetchFailure::Network};
    }
}

} // namespace vesk
