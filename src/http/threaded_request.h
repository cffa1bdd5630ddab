#pragma once

// The Mode1 transport: every request runs on a worker thread of its own while the
// caller waits at most its time-out, so a site that never answers holds its caller no
// longer than that.

#include <chrono>
#include <memory>
#include <string>

namespace vesk {

namespace http {
class CookieJar;
}

class ThreadedRequest {
public:
    // Cookies go to and come from `jar`, the owning session's store.
    explicit ThreadedRequest(std::shared_ptr<http::CookieJar> jar);

    // url: the address ("http://" is put before one without a scheme, "#" and after
    // are not sent); body empty = GET, else POST of the already encoded text; charset:
    // a TextCharset code; timeoutSeconds below 1 means 120 s; headerLines: CR LF
    // separated lines to send, completed with Accept, Referer (the address),
    // Accept-Language and for a POST Content-Type where they do not name them, and a
    // User-Agent line taken as the user agent (the fixed one otherwise). Returns the response decoded to GBK text, or empty text
    // when nothing came back in time. On time-out the transfer is cancelled and the
    // worker ends by itself; it owns everything it touches.
    std::string send(const std::string& url, const std::string& body, int charset, float timeoutSeconds,
                     const std::string& headerLines = {}) const;

    // Worker threads still running in the process (abandoned ones included), and a
    // wait for them all to end, for an orderly exit. False when some still run after
    // `limit`.
    static int runningWorkers();
    static bool waitForWorkers(std::chrono::milliseconds limit);

private:
    std::shared_ptr<http::CookieJar> jar_;
};

} // namespace vesk
