// What a session says when a request brings nothing back: a stop ends a request in
// flight, an answer past the bound fails without taking the process's memory with
// it, and every failure has its reason for the log row.

#include "http/http_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <stop_token>
#include <string>
#include <thread>

#include "http/threaded_request.h"
#include "support/gzip.h"
#include "support/loopback_server.h"

namespace vesk {
namespace {

using test::LoopbackServer;
using test::RawServer;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr AccessMode kModes[] = {AccessMode::Mode1, AccessMode::Mode2};
constexpr std::size_t kMiB = std::size_t{1} << 20;

// A sanitizer's shadow memory takes several times what the program itself touches.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kShadowFactor = 6;
#else
constexpr std::size_t kShadowFactor = 1;
#endif

std::string modeName(AccessMode mode) { return mode == AccessMode::Mode2 ? "Mode2" : "Mode1"; }

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

AccessMode otherMode(AccessMode mode) { return mode == AccessMode::Mode2 ? AccessMode::Mode1 : AccessMode::Mode2; }

// Answers of any size made up as they are sent, so that the server holds none of them:
//   /bytes?n=N            N bytes "a", the length announced
//   /bytes?n=N&chunked=1  N bytes "a" in chunks, the length not known beforehand
//   /inflates-to?n=N      N bytes "a" gzip-compressed, with Content-Encoding: gzip
void addLargeAnswers(LoopbackServer& server) {
    server.route("/bytes", [](const httplib::Request& req, httplib::Response& res) {
        const std::size_t n = std::stoull(req.get_param_value("n"));
        static const std::string piece(64 * 1024, 'a');
        if (req.has_param("chunked")) {
            res.set_chunked_content_provider("text/plain", [n](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= n) {
                    sink.done();
                    return true;
                }
                return sink.write(piece.data(), std::min(piece.size(), n - offset));
            });
        } else {
            res.set_content_provider(n, "text/plain",
                                     [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                         return sink.write(piece.data(), std::min(piece.size(), length));
                                     });
        }
    });
    server.route("/inflates-to", [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(test::gzipBytes(std::string(std::stoull(req.get_param_value("n")), 'a')), "text/plain");
    });
}

// The process's peak resident memory since the last resetPeakMemory, in bytes.
std::size_t peakMemory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

class Stop : public ::testing::TestWithParam<AccessMode> {};

INSTANTIATE_TEST_SUITE_P(Modes, Stop, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return modeName(info.param); });

// The caller's time-out is the default 120 s: only the stop can end the request.
TEST_P(Stop, EndsARequestThatIsNeverAnswered) {
    RawServer silent(RawServer::Behaviour::NeverAnswer);
    LoopbackServer server;
    server.start();
    HttpSession s;
    s.fetch(GetParam(), server.url("/set-cookie?name=sid&value=kept"), "", TextCharset::Gbk);

    std::stop_source source;
    Clock::time_point stoppedAt;
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        stoppedAt = Clock::now();
        source.request_stop();
    });
    const std::string text = s.fetch(GetParam(), silent.url("/ecmsinfo.php"), "a=1", TextCharset::Gbk, 0,
                                     source.get_token());
    const auto returnedAt = Clock::now();
    stopper.join();
    EXPECT_EQ(text, "");
    EXPECT_EQ(s.lastFailure(), FetchFailure::Cancelled);
    EXPECT_LT(std::chrono::duration<double>(returnedAt - stoppedAt).count(), 1.5);
    EXPECT_EQ(silent.connections(), 1);

    // The session carries on in either mode, its login still there: the other mode
    // first, while the transfer given up may still be leaving the session's jar.
    EXPECT_EQ(s.fetch(otherMode(GetParam()), server.url("/cookies"), "", TextCharset::Gbk), "sid=kept");
    EXPECT_EQ(s.fetch(GetParam(), server.url("/cookies"), "", TextCharset::Gbk), "sid=kept");
    EXPECT_EQ(s.lastFailure(), FetchFailure::None);
}

TEST_P(Stop, RequestedBeforeTheCallSendsNothing) {
    RawServer server(RawServer::Behaviour::AnswerOk);
    std::stop_source source;
    source.request_stop();
    HttpSession s;
    const auto start = Clock::now();
    EXPECT_EQ(s.fetch(GetParam(), server.url("/admin.php"), "a=1", TextCharset::Gbk, 0, source.get_token()), "");
    EXPECT_LT(secondsSince(start), 0.5);
    EXPECT_EQ(s.lastFailure(), FetchFailure::Cancelled);
    EXPECT_EQ(server.connections(), 0);
    // A stop that is never requested changes nothing.
    std::stop_source unused;
    EXPECT_EQ(s.fetch(GetParam(), server.url("/admin.php"), "a=1", TextCharset::Gbk, 0, unused.get_token()), "ok");
}

// The threaded caller is freed at once, and its transfer is dropped with its connection.
TEST(ThreadedRequestStop, RemovesTheTransfer) {
    RawServer silent(RawServer::Behaviour::NeverAnswer);
    std::stop_source source;
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        source.request_stop();
    });
    const FetchAnswer answer =
        ThreadedRequest(nullptr).send(silent.url("/"), "", TextCharset::Gbk, 0, {}, source.get_token());
    stopper.join();
    EXPECT_EQ(answer.failure, FetchFailure::Cancelled);
    EXPECT_TRUE(silent.waitForClosed(1, 2s));
}

struct FailureCase {
    const char* name;
    std::string target;  // on a server with the large answers; empty: a port nobody listens on
    float timeout;
    FetchFailure failure;
    std::size_t textSize;  // of the text that comes back
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class Reasons : public ::testing::TestWithParam<std::tuple<AccessMode, FailureCase>> {};

TEST_P(Reasons, TellWhyTheLastFetchGaveNothing) {
    const auto& [mode, c] = GetParam();
    LoopbackServer server;
    addLargeAnswers(server);
    server.start();
    std::string address = server.url(c.target);
    if (c.target.empty()) {
        RawServer gone(RawServer::Behaviour::AnswerOk);
        address = gone.url("/");
    }
    HttpSession s;
    const std::string text = s.fetch(mode, address, "", TextCharset::Gbk, c.timeout);
    EXPECT_EQ(text.size(), c.textSize);
    EXPECT_EQ(s.lastFailure(), c.failure);
    EXPECT_EQ(fetchFailureText(s.lastFailure()).empty(), c.failure == FetchFailure::None);
    // The reason is that of the last fetch only.
    EXPECT_EQ(s.fetch(mode, server.url("/text"), "", TextCharset::Gbk), "ok");
    EXPECT_EQ(s.lastFailure(), FetchFailure::None);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Reasons,
    ::testing::Combine(
        ::testing::ValuesIn(kModes),
        ::testing::Values(
            FailureCase{"AnswerCame", "/text", 0, FetchFailure::None, 2},
            FailureCase{"ErrorPageIsAnAnswer", "/status?code=500", 0, FetchFailure::None, 15},
            FailureCase{"EmptyAnswerIsAnAnswer", "/text?body=", 0, FetchFailure::None, 0},
            FailureCase{"TimedOut", "/delay?ms=3000", 1, FetchFailure::TimedOut, 0},
            FailureCase{"RefusedConnection", "", 0, FetchFailure::Network, 0},
            FailureCase{"ExactlyTheBound", "/bytes?n=" + std::to_string(64 * kMiB), 0, FetchFailure::None, 64 * kMiB},
            FailureCase{"AnnouncedPastTheBound", "/bytes?n=" + std::to_string(70 * kMiB), 0, FetchFailure::TooLarge,
                        0},
            FailureCase{"StreamedPastTheBound", "/bytes?chunked=1&n=" + std::to_string(70 * kMiB), 0,
                        FetchFailure::TooLarge, 0},
            FailureCase{"InflatesPastTheBound", "/inflates-to?n=" + std::to_string(64 * kMiB + 1), 0,
                        FetchFailure::TooLarge, 0})),
    [](const auto& info) { return modeName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name; });

TEST(Reasons, EmptyAddressIsANetworkFailure) {
    for (AccessMode mode : kModes) {
        HttpSession s;
        EXPECT_EQ(s.fetch(mode, "  #top", "", TextCharset::Gbk), "");
        EXPECT_EQ(s.lastFailure(), FetchFailure::Network) << modeName(mode);
    }
}

class Bound : public ::testing::TestWithParam<AccessMode> {};

INSTANTIATE_TEST_SUITE_P(Modes, Bound, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return modeName(info.param); });

// A site that streams a gigabyte: the request stops at the bound, and the process's
// memory grows by a small multiple of the bound (the body's buffer doubles as it
// grows), not by the answer: without the bound it grew by 2 GiB.
TEST_P(Bound, EndlessAnswerKeepsMemoryBounded) {
    LoopbackServer server;
    addLargeAnswers(server);
    server.start();
    HttpSession s;
    resetPeakMemory();
    const std::size_t before = peakMemory();
    const auto start = Clock::now();
    const std::string text =
        s.fetch(GetParam(), server.url("/bytes?chunked=1&n=" + std::to_string(1024 * kMiB)), "", TextCharset::Gbk);
    EXPECT_EQ(text.size(), 0u);  // not the text itself: no gigabyte in a failure message
    EXPECT_EQ(s.lastFailure(), FetchFailure::TooLarge);
    EXPECT_LT(secondsSince(start), 30);
    const std::size_t growth = peakMemory() - before;
    EXPECT_LT(growth, 4 * kMaxAnswerBytes * kShadowFactor) << growth / kMiB << " MiB";
}

} // namespace
} // namespace vesk
