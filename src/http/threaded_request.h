#pragma once

// The Mode1 transport: every request runs on the process's transfer thread while the
// caller waits at most its time-out, so a site that never answers holds its caller no
// longer than that, and a stop frees it at once.

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>

#include "http/http_session.h"

namespace vesk {

namespace http {
class CookieJar;
}

class ThreadedRequest {
public:
    // Cookies go to and come from `jar`, the owning session's store.
    explicit ThreadedRequest(std::shared_ptr<http::CookieJar> jar);

    // url: the address ("http://" is put before one without a scheme, "#" and after
    // are not sent); body empty = GET, else POST of the already encoded text;
    // timeoutSeconds below 1 means 120 s; headerLines: CR LF separated lines to send,
    // completed with Accept, Referer (the address), Accept-Language and for a POST
    // Content-Type where they do not name them, and a User-Agent line taken as the user
    // agent (the fixed one otherwise). Returns the response decoded to GBK text, or
    // empty text with the reason when nothing came back in time. On time-out or stop
    // the caller returns at once and the transfer is removed behind it.
    FetchAnswer send(const std::string& url, const std::string& body, TextCharset charset, float timeoutSeconds,
                     const std::string& headerLines = {}, std::stop_token stop = {}) const;

    // Transfers still on the transfer thread (given-up ones included until removed),
    // and a wait for them all to end, for an orderly exit. False when some still run
    // after `limit`.
    static int transfersInFlight();
    static bool waitForTransfers(std::chrono::milliseconds limit);

private:
    std::shared_ptr<http::CookieJar> jar_;
};

} // namespace vesk
