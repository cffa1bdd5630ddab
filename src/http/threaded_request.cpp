#include "http/threaded_request.h"

#include <vector>

#include "http/curl_support.h"
#include "http/transfer_thread.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

using http::TransferJob;
using http::TransferThread;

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

// The job of one request, ready to be handed to the transfer thread; null when an
// option was refused.
std::shared_ptr<TransferJob> makeJob(const std::string& address, const std::string& body,
                                     const ThreadedHeaders& headers, long timeoutMs,
                                     std::shared_ptr<http::CookieJar> jar) {
    auto job = std::make_shared<TransferJob>(kHeaderBlockLimit);
    job->jar = std::move(jar);
    job->requestBody = body;
    job->handle.reset(curl_easy_init());
    CURL* h = job->handle.get();
    bool ok = h && http::prepareTransfer(h, address, job->requestBody, job->jar ? job->jar->share() : nullptr, true,
                                         job->received);
    for (const std::string& line : headers.lines) ok = ok && http::appendHeader(job->headerList, line);
    // Browsers never wait for a 100 Continue.
    ok = ok && http::appendHeader(job->headerList, "Expect:");
    ok = ok && curl_easy_setopt(h, CURLOPT_HTTPHEADER, job->headerList.get()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_USERAGENT, headers.userAgent.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs) == CURLE_OK;
    if (!ok) return nullptr;
    return job;
}

} // namespace

ThreadedRequest::ThreadedRequest(std::shared_ptr<http::CookieJar> jar) : jar_(std::move(jar)) {}

FetchAnswer ThreadedRequest::send(const std::string& url, const std::string& body, TextCharset charset,
                                  float timeoutSeconds, const std::string& headerLines, std::stop_token stop) const {
    try {
        if (stop.stop_requested()) return {{}, FetchFailure::Cancelled};
        const std::string address = http::normalizeAddress(url);
        if (address.empty() || !http::curlReady()) return {{}, FetchFailure::Network};
        const float seconds = timeoutSeconds >= 1 ? timeoutSeconds : kDefaultTimeoutSeconds;
        const long timeoutMs = http::toMilliseconds(seconds);
        // The Referer is always the address itself.
        const ThreadedHeaders headers =
            completeHeaderBlock(headerLines + "\r\nReferer: " + address, address, !body.empty());
        std::shared_ptr<TransferJob> job = makeJob(address, body, headers, timeoutMs, jar_);
        if (!job) return {{}, FetchFailure::Network};

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        TransferThread& thread = TransferThread::instance();
        if (!thread.start(job)) return {{}, FetchFailure::Network};
        std::unique_lock lk(job->m);
        if (!job->cv.wait_until(lk, stop, deadline, [&] { return job->done; })) {
            lk.unlock();
            thread.giveUp(job);
            return {{}, stop.stop_requested() ? FetchFailure::Cancelled : FetchFailure::TimedOut};
        }
        // Done: the thread lets go of everything in the job before it says so.
        return http::finishAnswer(job->result, job->received, charset);
    } catch (...) {
        return {{}, FetchFailure::Network};
    }
}

int ThreadedRequest::transfersInFlight() { return TransferThread::instance().inFlight(); }

bool ThreadedRequest::waitForTransfers(std::chrono::milliseconds limit) {
    return TransferThread::instance().waitUntilIdle(limit);
}

} // namespace vesk
