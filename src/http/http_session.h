#pragma once

#include <memory>
#include <stop_token>
#include <string>

#include "http/text_decoding.h"

namespace vesk {

// The transport of every back-end request, chosen for the whole program by the
// access-mode combo and read again at every request: index 1 is Mode2, anything
// else Mode1.
enum class AccessMode { Mode1 = 0, Mode2 = 1 };
AccessMode accessModeFromIndex(int index);

// Why a request brought no (whole) answer back.
enum class FetchFailure {
    None,       // the answer came, whatever its status
    TimedOut,   // nothing, or not all of it, in the time allowed
    Cancelled,  // the caller's stop was requested
    TooLarge,   // the answer, received or inflated, went past kMaxAnswerBytes
    Network,    // bad address, no connection, refused certificate, connection cut
};
// A short GBK text for a log row, empty for None.
std::string fetchFailureText(FetchFailure failure);

// What one request brought back: the decoded text, empty when nothing usable came.
struct FetchAnswer {
    std::string text;
    FetchFailure failure = FetchFailure::None;
};

// Received or inflated bytes beyond which an answer is given up.
constexpr std::size_t kMaxAnswerBytes = kMaxInflatedBytes;

// One site's HTTP session. It keeps the cookies the site sets (its own store, in both
// modes) and returns response bodies decoded to GBK text. A session is used by one
// thread at a time. No request ever throws: failures give empty text.
class HttpSession {
public:
    HttpSession();
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;
    HttpSession(HttpSession&&) noexcept;
    HttpSession& operator=(HttpSession&&) noexcept;

    // body empty = GET, else POST of the already encoded form text; charset: how the
    // response is encoded; timeoutSeconds below 1 means the defaults. A stop ends the
    // request at once.
    std::string fetch(AccessMode mode, const std::string& url, const std::string& body, TextCharset charset,
                      float timeoutSeconds = 0, std::stop_token stop = {});

    // Why the last fetch failed; None when its answer came whole. A connection cut
    // mid-answer gives Network along with the part that came.
    FetchFailure lastFailure() const;

    // Drops every cookie, the handles and their connections; the next request starts a
    // fresh session. A session holds nothing of libcurl's before its first request.
    void reset();

private:
    struct State;
    std::unique_ptr<State> state_;  // made at the first request
    FetchFailure lastFailure_ = FetchFailure::None;
};

} // namespace vesk
