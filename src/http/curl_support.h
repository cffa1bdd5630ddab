#pragma once

// What both transports share on top of libcurl: the process-wide initialisation, a
// session's cookie jar, the address rules and the handling of a finished transfer.

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "http/http_session.h"

namespace vesk::http {

// The fixed user agent of every request.
extern const char* const kUserAgent;

// libcurl's global initialisation, once for the process and from any thread.
// False when libcurl could not be initialised; no request can then be made.
bool curlReady();

// One session's cookies, host-name cache and open connections, shared by the handles
// of both transports of the session. Held by shared_ptr by each transport; the handles
// that use it go before it, and the last holder closes the session's connections.
class CookieJar {
public:
    CookieJar();
    ~CookieJar();
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    // Null when the share could not be made; handles then keep cookies of their own.
    CURLSH* share() const { return share_; }
    // Whether the session's connections live in the share rather than in the multi
    // handle that runs a transfer.
    bool sharesConnections() const { return sharesConnections_; }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void unlock(CURL*, curl_lock_data data, void* self);

    CURLSH* share_ = nullptr;
    bool sharesConnections_ = false;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

// A multi handle with no transfer in it. One that held only transfers whose connections
// live elsewhere (`reusable`) is kept by the process when its holder lets go and handed
// to the next taker: making one costs a socket pair (its wake-up), which a run of many
// short sessions would otherwise make and close once each.
struct MultiRelease {
    bool reusable = false;
    void operator()(CURLM* m) const;
};
using MultiHandle = std::unique_ptr<CURLM, MultiRelease>;
MultiHandle takeMulti(bool reusable);

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// Appends one line to a header list; false when memory ran out.
bool appendHeader(HeaderList& list, const std::string& line);

// Blanks trimmed at both ends, cut before the first "#", "http://" put in front unless
// it starts with "http://" or "https://" in any case. Empty when nothing is left.
std::string normalizeAddress(std::string_view url);

// Whether a response header block names UTF-8 as its charset:
// charset=utf-8, charset="utf-8" or charset='utf-8', in any case.
bool headersSayUtf8(std::string_view headers);

// What one transfer brought back. The header block is that of the last response of a
// redirect chain only, and holds at most headerLimit bytes of it (0: no limit). The
// body stops at kMaxAnswerBytes: past that the transfer fails and tooLarge is set.
struct Transfer {
    explicit Transfer(std::size_t headerLimit = 0) : headerLimit(headerLimit) {}
    std::string body;
    std::string headers;
    std::size_t headerLimit;
    bool tooLarge = false;
};

// What a handle keeps for all its requests, set once when it is made: the callbacks,
// the jar and its cookie engine, redirects, protocols, TLS checks, a direct connection
// (no proxy, and no look into the environment for one), the answer's size bound. False
// when an option was refused.
bool setUpHandle(CURL* h, CURLSH* jar);

// A new handle set up, or null.
EasyHandle makeHandle(CURLSH* jar);

// What a request sets apart from its headers and time-outs: address, method and body,
// where the answer goes. `body` and `out` must outlive the transfer.
bool prepareRequest(CURL* h, const std::string& address, const std::string& body, Transfer& out);

// Runs one transfer of `h` on `multi` (neither in use elsewhere) on the calling thread
// and takes it out again. It waits at most until `deadline` when one is given, and a
// stop wakes the wait at once. Empty when given up (`givenUp` tells why); a transfer
// given up is dropped with its connection.
std::optional<CURLcode> runTransfer(CURLM* multi, CURL* h, const std::stop_token& stop,
                                    std::optional<std::chrono::steady_clock::time_point> deadline,
                                    FetchFailure& givenUp);

// Milliseconds of a time-out in seconds, for libcurl's long options.
long toMilliseconds(float seconds);

// What a finished transfer gives its caller: the body decoded to GBK text (code Detect
// takes UTF-8 when the headers name it), and why it failed. A time-out, a stop or an
// answer too large give no text; another failure keeps what arrived before it (a
// connection cut short mid-body keeps the part that came).
FetchAnswer finishAnswer(CURLcode result, Transfer& t, TextCharset charset);

} // namespace vesk::http
