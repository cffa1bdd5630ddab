#include "http/threaded_request.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "http/curl_support.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

using http::EasyHandle;
using http::HeaderList;
using http::Transfer;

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

// Counts the worker threads of the process. Never destroyed: a worker abandoned by its
// caller may still end while the process exits.
struct WorkerCount {
    std::mutex m;
    std::condition_variable cv;
    int running = 0;

    void enter() {
        std::lock_guard lk(m);
        ++running;
    }
    void leave() {
        {
            std::lock_guard lk(m);
            --running;
        }
        cv.notify_all();
    }
};

WorkerCount& workerCount() {
    static auto* count = new WorkerCount;
    return *count;
}

// Everything one request needs, shared by the caller and its worker: whichever lets go
// last frees it, so the worker never touches freed memory after its caller has gone.
struct Job {
    // Set before the worker starts, read-only afterwards.
    std::string address;
    std::string body;
    ThreadedHeaders headers;
    long timeoutMs = 0;
    std::shared_ptr<http::CookieJar> jar;

    std::atomic<bool> abandoned{false};
    std::mutex m;
    std::condition_variable cv;
    // Guarded by m.
    CURLM* multi = nullptr;  // set while the transfer runs, for the caller's wake-up call
    bool done = false;
    std::string responseBody;
    std::string responseHeaders;
};

// One transfer, driven step by step so that a caller who gives up can stop it at once.
CURLcode runTransfer(Job& job, CURL* h, CURLM* multi) {
    if (curl_multi_add_handle(multi, h) != CURLM_OK) return CURLE_FAILED_INIT;
    {
        std::lock_guard lk(job.m);
        job.multi = multi;
    }
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    int running = 1;
    while (!job.abandoned.load()) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg == CURLMSG_DONE) result = msg->data.result;
            }
            break;
        }
        if (job.abandoned.load()) break;
        if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    {
        std::lock_guard lk(job.m);
        job.multi = nullptr;
    }
    curl_multi_remove_handle(multi, h);
    return result;
}

void runWorker(std::shared_ptr<Job> job) {
    std::string body;
    std::string headers;
    try {
        Transfer t(kHeaderBlockLimit);
        EasyHandle h(curl_easy_init());
        CURLM* multi = curl_multi_init();
        HeaderList list;
        bool ok = h && multi && http::prepareTransfer(h.get(), job->address, job->body,
                                                      job->jar ? job->jar->share() : nullptr, true, t);
        for (const std::string& line : job->headers.lines) ok = ok && http::appendHeader(list, line);
        // Browsers never wait for a 100 Continue.
        ok = ok && http::appendHeader(list, "Expect:");
        ok = ok && curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, list.get()) == CURLE_OK;
        ok = ok && curl_easy_setopt(h.get(), CURLOPT_USERAGENT, job->headers.userAgent.c_str()) == CURLE_OK;
        ok = ok && curl_easy_setopt(h.get(), CURLOPT_TIMEOUT_MS, job->timeoutMs) == CURLE_OK;
        if (ok) {
            const CURLcode result = runTransfer(*job, h.get(), multi);
            body = http::finishedBody(result, t);
            headers = std::move(t.headers);
        }
        // The handle lets go of the jar's share before the job (and with it perhaps the
        // jar) can go away.
        h.reset();
        if (multi) curl_multi_cleanup(multi);
    } catch (...) {
        body.clear();
        headers.clear();
    }
    {
        std::lock_guard lk(job->m);
        job->responseBody = std::move(body);
        job->responseHeaders = std::move(headers);
        job->done = true;
    }
    job->cv.notify_all();
    job.reset();
    workerCount().leave();
}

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

std::string ThreadedRequest::send(const std::string& url, const std::string& body, int charset,
                                  float timeoutSeconds, const std::string& headerLines) const {
    try {
        const std::string address = http::normalizeAddress(url);
        if (address.empty() || !http::curlReady()) return {};
        const float seconds = timeoutSeconds >= 1 ? timeoutSeconds : kDefaultTimeoutSeconds;

        auto job = std::make_shared<Job>();
        job->address = address;
        job->body = body;
        // The Referer is always the address itself.
        job->headers = completeHeaderBlock(headerLines + "\r\nReferer: " + address, address, !body.empty());
        job->timeoutMs = http::toMilliseconds(seconds);
        job->jar = jar_;

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(job->timeoutMs);
        workerCount().enter();
        try {
            std::thread(runWorker, job).detach();
        } catch (...) {
            workerCount().leave();
            return {};
        }

        std::unique_lock lk(job->m);
        if (!job->cv.wait_until(lk, deadline, [&] { return job->done; })) {
            // Give the transfer up: the worker sees the flag at its next step (woken at
            // once if it is waiting for the network), closes its connection and ends.
            job->abandoned = true;
            if (job->multi) curl_multi_wakeup(job->multi);
            return {};
        }
        return http::decodeResponse(job->responseBody, job->responseHeaders, charset);
    } catch (...) {
        return {};
    }
}

int ThreadedRequest::runningWorkers() {
    WorkerCount& c = workerCount();
    std::lock_guard lk(c.m);
    return c.running;
}

bool ThreadedRequest::waitForWorkers(std::chrono::milliseconds limit) {
    WorkerCount& c = workerCount();
    std::unique_lock lk(c.m);
    return c.cv.wait_for(lk, limit, [&] { return c.running == 0; });
}

} // namespace vesk
