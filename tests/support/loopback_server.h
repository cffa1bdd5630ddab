#pragma once

// Small servers on 127.0.0.1 with ephemeral ports for transport tests: an HTTP/HTTPS
// server with canned routes that records every request, and a raw TCP listener that
// keeps the exact bytes a client sent (header order included) or never answers.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vesk::test {

struct SeenRequest {
    std::string method;
    std::string target;  // path with query, as sent
    std::string body;
    httplib::Headers headers;

    // The first value of a header, or empty text.
    std::string header(const std::string& name) const;
    bool has(const std::string& name) const { return headers.count(name) > 0; }
};

// Routes every server has (any method):
//   /text?body=B           200 with body B ("ok" when absent)
//   /echo                  "<method> <body>"
//   /set-cookie?name=N&value=V   sets cookie N=V (path /), answers "set N"
//   /cookies               the Cookie header sent, or "(none)"
//   /redirect?code=C&to=T[&cookie=N=V]   status C (302 when absent) to T, maybe setting a cookie
//   /delay?ms=N            answers "late" after N ms (sooner when the server stops)
//   /status?code=C         status C with the body "status page C"
//   /gzip?body=B           B gzip-compressed, with Content-Encoding: gzip
class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    enum class Scheme { Http, HttpsSelfSigned };

    explicit LoopbackServer(Scheme scheme = Scheme::Http);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Adds a route for every method; only before start().
    void route(const std::string& pattern, Handler handler);
    // Listens on an ephemeral port of 127.0.0.1 and returns once it accepts.
    void start();

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" (or https) followed by target.
    std::string url(const std::string& target) const;
    std::vector<SeenRequest> requests() const;
    SeenRequest last() const;  // an empty request when none came
    // Sleeps for d, or less when the server is stopping.
    void pause(std::chrono::milliseconds d);

private:
    std::unique_ptr<httplib::Server> server_;
    Scheme scheme_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex m_;
    std::condition_variable stopCv_;
    bool stopping_ = false;
    std::vector<SeenRequest> seen_;
};

// A plain TCP listener. AnswerOk reads one request (head and Content-Length body),
// answers "200 ok" and closes, and hangs up at once on a client that does not speak
// plain HTTP; NeverAnswer keeps every connection open and silent.
// Either way it records the bytes each connection sent.
class RawServer {
public:
    enum class Behaviour { AnswerOk, NeverAnswer };

    explicit RawServer(Behaviour behaviour);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& target) const;  // http://127.0.0.1:<port><target>
    // Bytes received so far, one entry per connection in order of arrival.
    std::vector<std::string> received() const;
    int connections() const;
    // Waits until at least `count` connections have been closed by the client.
    bool waitForClosed(int count, std::chrono::milliseconds limit) const;

private:
    void loop();

    Behaviour behaviour_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex m_;
    mutable std::condition_variable closedCv_;
    std::vector<std::string> received_;
    int closedByClient_ = 0;  // guarded by m_
};

// The header names of a raw HTTP request head, in the order sent.
std::vector<std::string> headerNamesInOrder(const std::string& rawRequest);
// The value of a header of a raw request head (first one, trimmed), or empty text.
std::string rawHeader(const std::string& rawRequest, const std::string& name);

} // namespace vesk::test
