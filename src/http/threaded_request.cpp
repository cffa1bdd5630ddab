#include "http/threaded_request.h"

#include <chrono>
#include <optional>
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

// The handle is in the multi handle only during a send; it goes first.
ThreadedRequest::~ThreadedRequest() = default;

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

        if (!multi_) multi_ = http::takeMulti(jar_ && jar_->sharesConnections());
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
        FetchFailure givenUp = FetchFailure::Network;
        std::optional<CURLcode> result;
        if (ok)
            result = http::runTransfer(multi_.get(), h, stop,
                                       std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs),
                                       givenUp);
        // The list and the body buffer must not outlive their use by the handle.
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
        if (givenUp != FetchFailure::None) return {{}, givenUp};
        return http::finishAnswer(*result, received, charset);
    } catch (...) {
        return {{}, FetchFailure::Network};
    }
}

} // namespace vesk
