/*
 * Runs HttpSession, and in places ThreadedRequest directly, against servers on the loopback
 * address and checks both the text that comes back and the request that went out. LoopbackServer
 * answers routes for cookies, redirects, delays and charsets, while RawServer keeps the received
 * bytes, so that header order and request lines can be compared exactly. The Transport fixture
 * starts one server per test; the table-driven suites pair an access mode with a case and set up
 * what they need themselves. Extra routes are added before start(). A failed fetch gives an empty
 * string, so tests of failures also look at elapsed time or connection counts.
 */
#include "http/http_session.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "http/text_decoding.h"
#include "http/threaded_request.h"
#include "support/loopback_server.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

using test::LoopbackServer;
using test::RawServer;
using Clock = std::chrono::steady_clock;

constexpr AccessMode kMode1 = AccessMode::Mode1;
constexpr AccessMode kMode2 = AccessMode::Mode2;

// Wire compares whole header lines, so this has to match what both modes send character for
// character.
const std::string kUserAgent =
    "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/30.0.1599.101 Safari/537.36";
// Expected as one single header line: the order of the types and the blanks between them count.
const std::string kMode1Accept =
    "image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";

// Takes gtest's own parameter type so that it serves as a name generator directly; the combined
// suites build such a value from their mode and index.
std::string modeName(const ::testing::TestParamInfo<AccessMode>& info) {
    return info.param == kMode2 ? "Mode2" : "Mode1";
}

// Measured on the steady clock, so that a change of the system time cannot upset the limits
// checked with it.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A loopback port with nothing listening on it.
int closedPort() {
    // Port 0 in the zeroed address lets the kernel pick a free port, getsockname reads back which
    // one it was, and close gives it up again. listen is never called, so a connection to it is
    // refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Every test of both transports runs against one started server per test.
class Transport : public ::testing::TestWithParam<AccessMode> {
protected:
    void SetUp() override { server.start(); }
    // The empty body makes the request a GET. A time-out of 0 is below 1 s, so the session's
    // defaults hold unless a test passes its own.
    std::string get(HttpSession& s, const std::string& target, float timeout = 0) {
        return s.fetch(GetParam(), server.url(target), "", TextCharset::Gbk, timeout);
    }

    LoopbackServer server;
};

INSTANTIATE_TEST_SUITE_P(Modes, Transport, ::testing::Values(kMode1, kMode2), modeName);

TEST_P(Transport, KeepsCookiesAndSendsThemBack) {
    HttpSession s;
    EXPECT_EQ(get(s, "/set-cookie?name=sid&value=abc"), "set sid");
    EXPECT_EQ(get(s, "/set-cookie?name=lang&value=zh"), "set lang");
    // The order of cookies within the header is left open: "sid=abc; lang=zh" and the reverse both
    // pass.
    EXPECT_THAT(SplitText(get(s, "/cookies"), "; "), ::testing::UnorderedElementsAre("sid=abc", "lang=zh"));
}

TEST_P(Transport, ResetDropsEveryCookie) {
    HttpSession s;
    get(s, "/set-cookie?name=sid&value=abc");
    s.reset();
    EXPECT_EQ(get(s, "/cookies"), "(none)");
    // The session has to stay usable after the reset: a cookie of the same name is taken anew,
    // with its new value.
    EXPECT_EQ(get(s, "/set-cookie?name=sid&value=new"), "set sid");
    EXPECT_EQ(get(s, "/cookies"), "sid=new");
}

// Accounts of one site, logged in from parallel workers: neither sees the other's
// login, and each gets its own answers, however many share the transfer thread.
TEST_P(Transport, SessionsToOneHostKeepTheirOwnCookiesAndAnswers) {
    constexpr int kSessions = 32;
    constexpr int kRounds = 5;
    // Sized before the threads start, so each worker writes only to its own inner list and no lock
    // is needed.
    std::vector<std::vector<std::string>> seen(kSessions);
    std::vector<std::thread> workers;
    for (int i = 0; i < kSessions; ++i) {
        // The index is captured by value, as the loop moves on while the worker runs.
        workers.emplace_back([&, i] {
            HttpSession s;
            const std::string user = "user" + std::to_string(i);
            get(s, "/set-cookie?name=sid&value=" + user);
            // Each round adds the cookie answer first and the text answer second; the checks below
            // find them again by that order.
            for (int round = 0; round < kRounds; ++round) {
                seen[i].push_back(get(s, "/cookies"));
                seen[i].push_back(get(s, "/text?body=" + user + "-" + std::to_string(round)));
            }
        });
    }
    // The lists may be read only once all workers have ended.
    for (std::thread& t : workers) t.join();
    for (int i = 0; i < kSessions; ++i) {
        const std::string user = "user" + std::to_string(i);
        // Fatal, because the loop below indexes up to 2 * kRounds - 1.
        ASSERT_EQ(seen[i].size(), 2u * kRounds);
        for (int round = 0; round < kRounds; ++round) {
            // For round 3 of session 0 this is entry 6, "sid=user0", and entry 7 is "user0-3".
            EXPECT_EQ(seen[i][2 * round], "sid=" + user);
            EXPECT_EQ(seen[i][2 * round + 1], user + "-" + std::to_string(round));
        }
    }
}

// A session's requests share its connections; dropping the session closes them, so
// the site is not left holding idle connections until its keep-alive runs out.
TEST_P(Transport, SessionKeepsItsConnectionsAndClosesThemWhenDropped) {
    // Not a multiple of the server's own limit of requests per connection (5), so that
    // the last connection is left open by the server.
    constexpr int kRequests = 7;
    // Held by pointer so that the test can stop the server at a chosen moment and time the stop.
    auto counted = std::make_unique<LoopbackServer>();
    // The handler runs on the server's threads, so the set of ports needs a lock.
    std::mutex m;
    std::set<int> clientPorts;
    counted->route("/port", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lk(m);
        // Requests on one connection share the client's port, so the number of distinct ports is
        // the number of connections.
        clientPorts.insert(req.remote_port);
        res.set_content("ok", "text/plain");
    });
    counted->start();
    {
        // The inner scope ends the session, and with it its connections, before the server is
        // stopped.
        HttpSession s;
        for (int i = 0; i < kRequests; ++i) EXPECT_EQ(s.fetch(GetParam(), counted->url("/port"), "", TextCharset::Gbk), "ok");
    }
    // 7 / 2 is 3 in whole numbers, so at most two connections pass: one for the server's limit of
    // five requests and one for the remaining two.
    EXPECT_LT(clientPorts.size(), static_cast<size_t>(kRequests) / 2);
    // A connection still open would hold the server's stop for its 5 s keep-alive.
    const auto start = Clock::now();
    counted.reset();
    EXPECT_LT(secondsSince(start), 3);
}

// What runs one session's transfers may serve a later one, but the connections stay
// the first one's: sessions one after the other each open their own, also those
// without a cookie jar of their own session.
TEST_P(Transport, LaterSessionsNeverTakeOverAnEarlierConnection) {
    constexpr int kSessions = 3;
    LoopbackServer counted;
    std::mutex m;
    // A list and not a set, since the checks need the order of the requests: entries 0 and 1
    // belong to the first session, 2 and 3 to the next.
    std::vector<int> ports;
    counted.route("/port", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lk(m);
        ports.push_back(req.remote_port);
        res.set_content("ok", "text/plain");
    });
    counted.start();
    // Two requests by the same owner, to show that it keeps its connection before the next owner
    // comes.
    const auto twice = [&](const std::function<std::string()>& fetch) {
        EXPECT_EQ(fetch(), "ok");
        EXPECT_EQ(fetch(), "ok");
    };
    for (int i = 0; i < kSessions; ++i) {
        HttpSession s;
        twice([&] { return s.fetch(GetParam(), counted.url("/port"), "", TextCharset::Gbk); });
    }
    for (int i = 0; i < kSessions; ++i) {
        // The null pointer means no session's cookie jar. This part does not depend on the mode
        // parameter.
        ThreadedRequest r(nullptr);
        twice([&] { return r.send(counted.url("/port"), "", TextCharset::Gbk, 0).text; });
    }
    std::lock_guard lk(m);
    // Two loops of three owners with two requests each: 12 entries.
    ASSERT_EQ(ports.size(), 4u * kSessions);
    std::set<int> distinct;
    for (size_t i = 0; i < ports.size(); i += 2) {
        EXPECT_EQ(ports[i], ports[i + 1]) << "a session keeps its connection, request " << i;
        distinct.insert(ports[i]);
    }
    // Six owners, six ports. A connection handed on to a later owner would make two pairs share a
    // port and the set smaller.
    EXPECT_EQ(distinct.size(), 2u * kSessions);
}

TEST_P(Transport, AnotherModeKeepsTheSessionsCookies) {
    HttpSession s;
    get(s, "/set-cookie?name=sid&value=abc");
    // Whichever mode received the cookie, the other has to send it, so that a login survives a
    // change of mode between two fetches.
    const AccessMode other = GetParam() == kMode2 ? kMode1 : kMode2;
    EXPECT_EQ(s.fetch(other, server.url("/cookies"), "", TextCharset::Gbk), "sid=abc");
}

struct RedirectCase {
    const char* name;
    // The value of "to" is percent-encoded once more for each redirect it has to pass. In the
    // chain case "%253F" is "%3F" after the first decoding and "?" after the second, which leads
    // to "/text?body=end".
    std::string target;
    std::string body;  // empty: GET
    // /echo answers with the method, a blank and the body, so a GET without a body reads "GET "
    // with the blank at its end.
    std::string expected;
};
// Lets gtest print the case by name in its messages instead of dumping the struct's bytes.
void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }

class Redirects : public ::testing::TestWithParam<std::tuple<AccessMode, RedirectCase>> {};

TEST_P(Redirects, AreFollowedAsABrowserDoes) {
    const auto& [mode, c] = GetParam();
    LoopbackServer server;
    server.start();
    HttpSession s;
    EXPECT_EQ(s.fetch(mode, server.url(c.target), c.body, TextCharset::Gbk), c.expected);
}

// After 301, 302 and 303 a POST goes on as a GET without its body; after 307 method and body are
// sent again unchanged. A cookie set by the redirecting answer has to be in the jar before the
// next request of the chain leaves.
INSTANTIATE_TEST_SUITE_P(
    Modes, Redirects,
    ::testing::Combine(
        ::testing::Values(kMode1, kMode2),
        ::testing::Values(
            RedirectCase{"GetFollowed", "/redirect?code=302&to=/text%3Fbody%3Dthere", "", "there"},
            RedirectCase{"PostAfter301BecomesGet", "/redirect?code=301&to=/echo", "a=1", "GET "},
            RedirectCase{"PostAfter302BecomesGet", "/redirect?code=302&to=/echo", "a=1", "GET "},
            RedirectCase{"PostAfter303BecomesGet", "/redirect?code=303&to=/echo", "a=1", "GET "},
            RedirectCase{"PostAfter307StaysPost", "/redirect?code=307&to=/echo", "a=1", "POST a=1"},
            RedirectCase{"CookieOfTheRedirectGoesAlong", "/redirect?code=302&to=/cookies&cookie=sid%3Dr", "",
                         "sid=r"},
            RedirectCase{"ChainOfRedirects", "/redirect?to=/redirect%3Fto%3D/text%253Fbody%253Dend", "", "end"})),
    [](const auto& info) {
        // Gives names such as "Mode2_ChainOfRedirects".
        return std::string(modeName({std::get<0>(info.param), info.index})) + "_" + std::get<1>(info.param).name;
    });

// The method follows the body of each request, also on a reused connection.
TEST_P(Transport, MethodFollowsEachBody) {
    HttpSession s;
    EXPECT_EQ(s.fetch(GetParam(), server.url("/echo"), "a=1", TextCharset::Gbk), "POST a=1");
    EXPECT_EQ(get(s, "/echo"), "GET ");
    EXPECT_EQ(s.fetch(GetParam(), server.url("/echo"), "b=2&c=3", TextCharset::Gbk), "POST b=2&c=3");
    // "b=2&c=3" has 7 bytes; the 3 of the first post must not linger.
    EXPECT_EQ(server.last().header("Content-Length"), "7");
}

// A status of 404 or 500 is no failure of the fetch: the caller gets the page's text and judges
// it.
TEST_P(Transport, ErrorPagesComeBackAsText) {
    HttpSession s;
    EXPECT_EQ(get(s, "/status?code=404"), "status page 404");
    EXPECT_EQ(get(s, "/status?code=500"), "status page 500");
}

// Wire checks that the plain requests carry no Accept-Encoding, so inflating has to work for a
// site that compresses unasked.
TEST_P(Transport, GzipBodyIsInflated) {
    HttpSession s;
    EXPECT_EQ(get(s, "/gzip?body=compressed%20page"), "compressed page");
}

// "中文" in UTF-8 with a stray byte between: detection alone takes such bytes as GBK, so
// only the response headers can make them UTF-8 (the stray byte then becomes "?").
const std::string kUtf8Page = "\xE4\xB8\xAD\xFF\xE6\x96\x87";

struct CharsetCase {
    const char* name;
    std::string target;
    TextCharset charset;
    // True expects the text with "?" in place of the stray byte; false expects the seven bytes
    // exactly as they were sent.
    bool convertedFromUtf8;
};
void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.name; }

class CharsetFromHeaders : public ::testing::TestWithParam<std::tuple<AccessMode, CharsetCase>> {};

TEST_P(CharsetFromHeaders, DecidesTheDecoding) {
    const auto& [mode, c] = GetParam();
    LoopbackServer server;
    // The Content-Type is taken from the query, so each case picks its own header through its
    // address.
    server.route("/page", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(kUtf8Page, req.get_param_value("ct"));
    });
    // The redirecting answer names utf-8 while the page it leads to names no charset. A session
    // that carried the first header over would convert the page by mistake.
    server.route("/moved", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/page?ct=text/html");
        res.set_content("moved", "text/html; charset=utf-8");
    });
    server.start();
    HttpSession s;
    const std::string text = s.fetch(mode, server.url(c.target), "", c.charset);
    EXPECT_EQ(text, c.convertedFromUtf8 ? "中?文" : kUtf8Page);
}

// The charset is recognised in any case and with either kind of quotes. CallerSaysGbk sends the
// same header as Plain but expects the bytes untouched: a charset fixed by the caller outranks the
// header.
INSTANTIATE_TEST_SUITE_P(
    Modes, CharsetFromHeaders,
    ::testing::Combine(
        ::testing::Values(kMode1, kMode2),
        ::testing::Values(
            CharsetCase{"Plain", "/page?ct=text/html%3B%20charset%3Dutf-8", TextCharset::Detect, true},
            CharsetCase{"DoubleQuotedAnyCase", "/page?ct=text/html%3B%20CharSet%3D%22UTF-8%22", TextCharset::Detect, true},
            CharsetCase{"SingleQuoted", "/page?ct=text/html%3B%20charset%3D%27utf-8%27", TextCharset::Detect, true},
            CharsetCase{"OtherCharset", "/page?ct=text/html%3B%20charset%3Dgbk", TextCharset::Detect, false},
            CharsetCase{"NoCharset", "/page?ct=text/html", TextCharset::Detect, false},
            CharsetCase{"CallerSaysGbk", "/page?ct=text/html%3B%20charset%3Dutf-8", TextCharset::Gbk, false},
            CharsetCase{"OnlyTheLastResponseCounts", "/moved", TextCharset::Detect, false})),
    [](const auto& info) {
        return std::string(modeName({std::get<0>(info.param), info.index})) + "_" + std::get<1>(info.param).name;
    });

// What goes on the wire, seen by a raw listener: header lines in the order sent.
struct WireCase {
    const char* name;
    AccessMode mode;
    std::string body;
    std::vector<std::string> inOrder;  // "Name: value", {addr} standing for the address
    std::vector<std::string> absent;   // header names never sent
    std::string headerLines = {};      // Mode1 only: the caller's own header lines
};
void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

class Wire : public ::testing::TestWithParam<WireCase> {};

// Replaces the first "{addr}" only, which is 6 characters long; a line without it comes back
// unchanged.
std::string replaceAddress(std::string line, const std::string& address) {
    const size_t at = line.find("{addr}");
    if (at != std::string::npos) line.replace(at, 6, address);
    return line;
}

// Cuts the request off at the blank line and starts at the first line break, which leaves the
// request line out. "GET / HTTP/1.1", "A: 1", "B: 2" gives "A: 1" and "B: 2"; the last line has no
// break after it within the head and runs to its end.
std::vector<std::string> headerLines(const std::string& raw) {
    std::vector<std::string> lines;
    const std::string head = raw.substr(0, raw.find("\r\n\r\n"));
    size_t pos = head.find("\r\n");
    while (pos != std::string::npos) {
        const size_t next = head.find("\r\n", pos + 2);
        lines.push_back(head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2));
        pos = next;
    }
    return lines;
}

TEST_P(Wire, SendsTheHeaderSet) {
    const WireCase& c = GetParam();
    RawServer server(RawServer::Behaviour::AnswerOk);
    const std::string address = server.url("/form.php?a=1");
    std::string text;
    // A case with header lines of its own goes straight to ThreadedRequest without a session, so
    // its mode is not consulted.
    if (c.headerLines.empty()) {
        HttpSession s;
        text = s.fetch(c.mode, address, c.body, TextCharset::Gbk);
    } else {
        text = ThreadedRequest(nullptr).send(address, c.body, TextCharset::Gbk, 0, c.headerLines).text;
    }
    EXPECT_EQ(text, "ok");
    // The request must arrive on a single connection, and front() below needs at least one.
    ASSERT_EQ(server.connections(), 1);
    const std::string raw = server.received().front();
    const std::string method = c.body.empty() ? "GET" : "POST";
    EXPECT_EQ(raw.substr(0, raw.find("\r\n")), method + " /form.php?a=1 HTTP/1.1");

    const std::vector<std::string> lines = headerLines(raw);
    // Each search starts behind the line found last. Other headers may stand in between, but a
    // wanted line that comes too early is reported as missing.
    size_t from = 0;
    for (const std::string& wanted : c.inOrder) {
        const std::string line = replaceAddress(wanted, address);
        const auto it = std::find(lines.begin() + static_cast<long>(from), lines.end(), line);
        // Fatal, since the position behind the end must not be used for the next search.
        ASSERT_NE(it, lines.end()) << "missing or out of order: " << line << "\n" << raw;
        from = static_cast<size_t>(it - lines.begin()) + 1;
    }
    // rawHeader is expected to give an empty string for a header that was not sent.
    for (const std::string& name : c.absent) EXPECT_EQ(test::rawHeader(raw, name), "") << name << "\n" << raw;
    const std::vector<std::string> names = test::headerNamesInOrder(raw);
    // Exactly one of each: a caller's own line has to replace the default and not stand beside it.
    EXPECT_EQ(std::count(names.begin(), names.end(), "User-Agent"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Accept"), 1);
    if (!c.body.empty()) {
        // Whatever follows the blank line has to be the body byte for byte.
        EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), c.body);
    }
}

// "title=" adds 6 to the 2000 characters, hence the Content-Length of 2006 in the cases below.
const std::string kLongForm = "title=" + std::string(2000, 'x');  // long enough for libcurl's Expect

// The modes differ on a GET: Mode2 sends a Content-Type there too, Mode1 only with a body. In
// Mode1CallerLinesWin the caller's lines contain a blank line, which must not end the header block
// early: the Content-Type behind it still has to arrive as a header, and the body stays "a=1".
INSTANTIATE_TEST_SUITE_P(
    Transports, Wire,
    ::testing::Values(
        WireCase{"Mode2Get",
                 kMode2,
                 "",
                 {"Accept: */*", "Referer: {addr}", "Content-Type: application/x-www-form-urlencoded",
                  "User-Agent: " + kUserAgent},
                 {"Accept-Language", "Cookie", "Accept-Encoding", "Content-Length", "Expect"}},
        WireCase{"Mode2Post",
                 kMode2,
                 kLongForm,
                 {"Referer: {addr}", "Content-Type: application/x-www-form-urlencoded", "User-Agent: " + kUserAgent,
                  "Content-Length: 2006"},
                 {"Accept-Language", "Cookie", "Accept-Encoding", "Expect"}},
        WireCase{"Mode1Get",
                 kMode1,
                 "",
                 {"User-Agent: " + kUserAgent, "Referer: {addr}", "Accept: " + kMode1Accept, "Accept-Language: zh-cn"},
                 {"Content-Type", "Content-Length", "Cookie", "Accept-Encoding", "Expect"}},
        WireCase{"Mode1Post",
                 kMode1,
                 kLongForm,
                 {"Referer: {addr}", "Accept: " + kMode1Accept, "Accept-Language: zh-cn",
                  "Content-Type: application/x-www-form-urlencoded", "Content-Length: 2006"},
                 {"Cookie", "Accept-Encoding", "Expect"}},
        WireCase{"AnyOtherIndexIsMode1",
                 accessModeFromIndex(7),
                 "",
                 {"Referer: {addr}", "Accept: " + kMode1Accept, "Accept-Language: zh-cn"},
                 {"Content-Type"}},
        WireCase{"Mode1CallerLinesWin",
                 kMode1,
                 "a=1",
                 {"User-Agent: Custom/1.0", "Accept: text/html", "Content-Type: text/plain", "Referer: {addr}",
                  "Accept-Language: zh-cn", "Content-Length: 3"},
                 {},
                 "User-Agent: Custom/1.0\r\nAccept: text/html\r\n\r\nContent-Type: text/plain"}),
    [](const auto& info) { return std::string(info.param.name); });

struct AddressCase {
    const char* name;
    std::string address;  // {host} stands for 127.0.0.1:<port>
    std::string target;   // request target sent
    // The address after trimming and completion, without its fragment; an added scheme shows here,
    // and the case of a given one is kept.
    std::string referer;
};
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class Addresses : public ::testing::TestWithParam<std::tuple<AccessMode, AddressCase>> {};

TEST_P(Addresses, AreCompletedAndCut) {
    const auto& [mode, c] = GetParam();
    RawServer server(RawServer::Behaviour::AnswerOk);
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    // Works on a copy, so the shared case keeps its placeholder for the other uses.
    auto expand = [&](std::string s) {
        const size_t at = s.find("{host}");
        if (at != std::string::npos) s.replace(at, 6, host);
        return s;
    };
    HttpSession s;
    EXPECT_EQ(s.fetch(mode, expand(c.address), "", TextCharset::Gbk), "ok");
    ASSERT_EQ(server.connections(), 1);
    const std::string raw = server.received().front();
    EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "GET " + c.target + " HTTP/1.1");
    EXPECT_EQ(test::rawHeader(raw, "Referer"), expand(c.referer));
}

// With NoPath the two expectations part: the request line needs "/" as its target, while the
// Referer stays without the slash.
INSTANTIATE_TEST_SUITE_P(
    Modes, Addresses,
    ::testing::Combine(::testing::Values(kMode1, kMode2),
                       ::testing::Values(AddressCase{"BlanksAndFragmentGo", "  http://{host}/a/b.php?x=1#top  ",
                                                     "/a/b.php?x=1", "http://{host}/a/b.php?x=1"},
                                         AddressCase{"SchemeAdded", "{host}/list.php", "/list.php",
                                                     "http://{host}/list.php"},
                                         AddressCase{"SchemeInAnyCase", "HTTP://{host}/Case.php", "/Case.php",
                                                     "HTTP://{host}/Case.php"},
                                         AddressCase{"NoPath", "http://{host}", "/", "http://{host}"})),
    [](const auto& info) {
        return std::string(modeName({std::get<0>(info.param), info.index})) + "_" + std::get<1>(info.param).name;
    });

// A time-out of 1 s or more holds for the whole request.
TEST_P(Transport, TimeOutOfOneSecondGivesUpAfterOneSecond) {
    HttpSession s;
    const auto start = Clock::now();
    EXPECT_EQ(get(s, "/delay?ms=3000", 1), "");
    const double took = secondsSince(start);
    // The lower limit shows that the time-out ended the request and not some early failure; the
    // upper one lies below the server's 3 s, so the late answer was not waited for.
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 2.5);
}

// Below 1 s the defaults hold, so a slow answer still arrives.
TEST_P(Transport, TimeOutBelowOneSecondMeansTheDefaults) {
    HttpSession s;
    // The answer takes 1.5 s, so a time-out of 0.5 s taken literally would give an empty text
    // here.
    EXPECT_EQ(get(s, "/delay?ms=1500", 0.5f), "late");
}

TEST_P(Transport, SiteThatNeverAnswersReturnsEmptyAfterTheTimeOut) {
    RawServer silent(RawServer::Behaviour::NeverAnswer);
    HttpSession s;
    const auto start = Clock::now();
    EXPECT_EQ(s.fetch(GetParam(), silent.url("/admin.php"), "a=1", TextCharset::Gbk, 1), "");
    const double took = secondsSince(start);
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 2.5);
    // A second connection would mean that the post had been tried again after the time-out.
    EXPECT_EQ(silent.connections(), 1);
    // The session is fine for the next request.
    EXPECT_EQ(get(s, "/text?body=next"), "next");
}

// The caller gives up while its transfer is still connected: the transfer ends with the
// call, and the session reset after it starts clean.
TEST(ThreadedRequest, GivenUpTransferEndsWithTheCaller) {
    {
        LoopbackServer server;
        server.start();
        HttpSession s;
        const auto start = Clock::now();
        // The redirect answers at once and sets sid=late, then its target keeps the caller waiting
        // past the time-out. The cookie therefore arrives before the request is given up.
        EXPECT_EQ(s.fetch(kMode1, server.url("/redirect?to=/delay%3Fms%3D3000&cookie=sid%3Dlate"), "", TextCharset::Gbk, 1),
                  "");
        EXPECT_LT(secondsSince(start), 2.5);
        s.reset();
        // A transfer still running after the call could put sid=late into the jar after the reset,
        // and it would then appear here.
        EXPECT_EQ(s.fetch(kMode1, server.url("/cookies"), "", TextCharset::Gbk), "(none)");
    }
}

// The caller of a threaded request is held no longer than its time-out, whatever else
// runs meanwhile: other sessions keep working while one site never answers.
TEST(ThreadedRequest, StuckSiteHoldsOnlyItsOwnCaller) {
    RawServer silent(RawServer::Behaviour::NeverAnswer);
    LoopbackServer server;
    server.start();
    std::thread stuck([&] {
        HttpSession s;
        EXPECT_EQ(s.fetch(kMode1, silent.url("/"), "", TextCharset::Gbk, 2), "");
    });
    HttpSession other;
    const auto start = Clock::now();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(other.fetch(kMode1, server.url("/text"), "", TextCharset::Gbk), "ok");
    // The stuck fetch takes 2 s, so ten answers within 1.5 s cannot have waited for it to end.
    EXPECT_LT(secondsSince(start), 1.5);
    stuck.join();
}

struct FailureCase {
    const char* name;
    // Passed to fetch as it stands, since these cases have no server of their own.
    std::string address;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class Failures : public ::testing::TestWithParam<std::tuple<AccessMode, FailureCase>> {};

TEST_P(Failures, GiveEmptyText) {
    const auto& [mode, c] = GetParam();
    HttpSession s;
    const auto start = Clock::now();
    EXPECT_EQ(s.fetch(mode, c.address, "a=1", TextCharset::Detect), "");
    // No time-out is passed, so the limit shows that these failures are reported when they happen
    // and not when the default time-out runs out.
    EXPECT_LT(secondsSince(start), 5);
}

// closedPort() runs while gtest builds the list of parameters, before the tests of this suite
// start, and both modes get the same port.
INSTANTIATE_TEST_SUITE_P(
    Modes, Failures,
    ::testing::Combine(
        ::testing::Values(kMode1, kMode2),
        ::testing::Values(
            FailureCase{"RefusedConnection", "http://127.0.0.1:" + std::to_string(closedPort()) + "/"},
            // A label longer than 63 characters fails to resolve without asking any name server.
            FailureCase{"UnknownHost", "http://" + std::string(70, 'a') + ".invalid/admin.php"},
            FailureCase{"OnlyBlanks", "   "}, FailureCase{"OnlyAFragment", "#top"},
            FailureCase{"NotAnAddress", "http://[bad/"})),
    [](const auto& info) {
        return std::string(modeName({std::get<0>(info.param), info.index})) + "_" + std::get<1>(info.param).name;
    });

TEST_P(Transport, SelfSignedCertificateIsRefused) {
    LoopbackServer tls(LoopbackServer::Scheme::HttpsSelfSigned);
    tls.start();
    // The server itself works for a client that does not check certificates.
    httplib::SSLClient insecure("127.0.0.1", tls.port());
    insecure.enable_server_certificate_verification(false);
    const auto res = insecure.Get("/text");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "ok");
    // The one request of the unchecking client is the baseline: the count must still be 1 after
    // the session's try, so its request never reached the server's handlers.
    ASSERT_EQ(tls.requests().size(), 1u);

    HttpSession s;
    EXPECT_EQ(s.fetch(GetParam(), tls.url("/text"), "", TextCharset::Gbk), "");
    EXPECT_EQ(tls.requests().size(), 1u);
}

TEST_P(Transport, HttpsGoesToItsExplicitPort) {
    RawServer listener(RawServer::Behaviour::AnswerOk);
    HttpSession s;
    // The listener does not speak TLS, so the fetch has to fail. What matters is that the
    // connection came to the port in the address and opened with TLS, not with a plain request.
    EXPECT_EQ(s.fetch(GetParam(), "https://127.0.0.1:" + std::to_string(listener.port()) + "/admin.php", "",
                      TextCharset::Gbk, 2),
              "");
    ASSERT_EQ(listener.connections(), 1);
    const std::string hello = listener.received().front();
    // Fatal, because the first byte is read next.
    ASSERT_FALSE(hello.empty());
    EXPECT_EQ(static_cast<unsigned char>(hello[0]), 0x16) << "a TLS handshake record";
}

} // namespace
} // namespace vesk
