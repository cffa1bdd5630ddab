#pragma once

// The Mode1 transport of one session: each request runs on its caller's thread over the
// session's own multi handle, which waits for the answer at most the request's time-out
// and wakes at once when the caller's stop is requested, so a site that never answers
// holds its caller no longer than that, and a stop frees it at once. The handle is set
// up once and kept with its connection for the next request; a request given up is
// dropped with its connection before the caller returns.

#include <memory>
#include <stop_token>
#include <string>

#include "http/curl_support.h"
#include "http/http_session.h"

namespace vesk {

class ThreadedRequest {
public:
    // Cookies go to and come from `jar`, the owning session's store (none: its own).
    explicit ThreadedRequest(std::shared_ptr<http::CookieJar> jar);
    ~ThreadedRequest();
    ThreadedRequest(const ThreadedRequest&) = delete;
    ThreadedRequest& operator=(const ThreadedRequest&) = delete;

    // url: the address ("http://" is put before one without a scheme, "#" and after
    // are not sent); body empty = GET, else POST of the already encoded text;
    // timeoutSeconds below 1 means 120 s; headerLines: CR LF separated lines to send,
    // completed with Accept, Referer (the address), Accept-Language and for a POST
    // Content-Type where they do not name them, and a User-Agent line taken as the user
    // agent (the fixed one otherwise). Returns the response decoded to GBK text, or
    // empty text with the reason when nothing came back in time.
    FetchAnswer send(const std::string& url, const std::string& body, TextCharset charset, float timeoutSeconds,
                     const std::string& headerLines = {}, std::stop_token stop = {});

private:
    // In this order so that they go the other way: the handle leaves the multi handle,
    // and both go before the jar whose share they use.
    std::shared_ptr<http::CookieJar> jar_;
    http::MultiHandle multi_;
    http::EasyHandle handle_;
};

} // namespace vesk
