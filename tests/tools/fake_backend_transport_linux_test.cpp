// What the fake back end does on the wire: requests recorded byte for byte, faults,
// redirects, gzip bodies, content types and TLS.

#include "fake_backend/fake_backend.h"
#include "http/text_decoding.h"
#include "site_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

namespace vesk::fake {
namespace {

using namespace std::chrono_literals;
using test::formEncode;
using test::SiteClient;

// Each test starts a fake back end through Site, drives it over loopback with raw socket bytes or
// a SiteClient, and then compares what the client received with what the back end recorded or
// stored. Faults, gzip and content type are switched on the running site, so later steps in a test
// depend on the settings left by earlier ones. These options are the common base: tests that need
// a record limit, a second listener or TLS change a copy before building their Site. The one
// account here is the one the logins use.
Options siteOptions() {
    Options o;
    User admin;
    admin.name = "admin";
    admin.password = "secret";
    o.users = {admin};
    o.columns = demoColumns();
    return o;
}

// The two text fields are percent-encoded as the bytes they are, with no conversion to UTF-8. The
// token goes on unencoded because SiteClient builds it with its own leading "&"; before a login it
// is empty and the body simply ends after newstext.
std::string articleBody(const std::string& token, const std::string& title = "标题") {
    return "enews=AddNews&classid=2&bclassid=0&title=" + formEncode(title, false) + "&newstext=" +
           formEncode("<p>正文</p>", false) + token;
}

// Sends raw bytes on one connection and reads until the server closes it.
std::string rawExchange(int port, const std::string& bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Limits each recv to 10 seconds, so a server that keeps the connection open ends the read
    // loop with an error instead of hanging the test.
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string out;
    // MSG_NOSIGNAL turns a write to a closed peer into an error return, where SIGPIPE would kill
    // the whole test process. A failed connect or a partial send skips the reading and gives an
    // empty string.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
        char buf[4096];
        // Zero means the server closed and a negative value means an error or the timeout; both
        // end the loop, and what arrived before is still returned.
        for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

// Starts the back end during construction. The check is an EXPECT because gtest's ASSERT macros
// return from the function, which a constructor does not allow, so a test carries on after a
// failed start.
class Site {
public:
    explicit Site(Options o = siteOptions()) : backend(std::move(o)) {
        EXPECT_GT(backend.start(), 0) << backend.lastError();
    }
    FakeBackend backend;
};

TEST(FakeBackendRecords, RequestsAreKeptAsTheyArrived) {
    Site site;
    FakeBackend& b = site.backend;
    const std::string host = "127.0.0.1:" + std::to_string(b.port());
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Host", host},
        {"Accept", "*/*"},
        {"Referer", "http://" + host + "/e/admin/ListClass.php?x=1"},
        {"accept-language", "zh-cn"},
        {"Content-Type", "application/x-www-form-urlencoded"},
        {"User-Agent", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)"},
        {"Cookie", "a=1; b=x%20y"},
    };
    // The headers go out in vector order with their mixed spelling, so comparing the recorded list
    // with the same vector checks order, case and values together. The %41 in the target must stay
    // encoded too; decoded it would read "A".
    std::string get = "GET /e/admin/ListClass.php?a=1&b=%41 HTTP/1.1\r\n";
    for (const auto& [n, v] : headers) get += n + ": " + v + "\r\n";
    get += "\r\n";
    // A form far above cpp-httplib's own 8 KiB limit for forms, on the same connection.
    const std::string big = "enews=AddNews&newstext=" + std::string(40000, 'x');
    // The length is that of the whole form, 23 + 40000 = 40023 bytes. Connection: close belongs on
    // this last request, since rawExchange reads until the server closes.
    const std::string post = "POST /e/admin/ecmsinfo.php HTTP/1.1\r\nHost: " + host +
                             "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                             std::to_string(big.size()) + "\r\nConnection: close\r\n\r\n" + big;
    // Both requests leave in a single send, so the POST can already be waiting behind the GET
    // while the first answer is written.
    const std::string wire = rawExchange(b.port(), get + post);
    // Looks at the start of the stream, which is the answer to the GET; the POST's status is
    // checked through its record.
    EXPECT_EQ(wire.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);

    const std::vector<RecordedRequest> r = b.requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].seq, 1);
    EXPECT_EQ(r[0].method, "GET");
    EXPECT_EQ(r[0].target, "/e/admin/ListClass.php?a=1&b=%41");
    EXPECT_EQ(r[0].path, "/e/admin/ListClass.php");
    EXPECT_EQ(r[0].query, "a=1&b=%41");
    EXPECT_EQ(r[0].headers, headers);
    // The lookup by name ignores case, although the stored header keeps the spelling it was sent
    // with.
    EXPECT_EQ(r[0].header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r[0].cookies, (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"b", "x%20y"}}));
    EXPECT_EQ(r[0].status, 200);
    // The cookies sent are not a login, so the page is the not-logged-in notice, and it still
    // comes with status 200.
    EXPECT_TRUE(ContainsText(r[0].answer, "<b>您还未登录</b>"));
    EXPECT_FALSE(r[0].https);
    EXPECT_EQ(r[0].port, b.port());

    EXPECT_EQ(r[1].method, "POST");
    EXPECT_EQ(r[1].body, big);
    EXPECT_EQ(r[1].status, 200);
    EXPECT_EQ(r[1].connection, r[0].connection);
    // Two requests this close together may carry equal times, hence not a strict comparison.
    EXPECT_GE(r[1].at, r[0].at);
    EXPECT_EQ(b.requestsTo("ecmsinfo.php").size(), 1u);
}

TEST(FakeBackendRecords, ALimitKeepsTheLatestRequests) {
    Options o = siteOptions();
    o.maxRecordedRequests = 2;
    Site site(o);
    SiteClient browser(site.backend);
    for (int i = 0; i < 3; ++i) browser.get("ListClass.php?i=" + std::to_string(i));
    const std::vector<RecordedRequest> r = site.backend.requests();
    ASSERT_EQ(r.size(), 2u);
    // Dropping old records does not renumber the rest: of requests 1, 2 and 3 the first is gone,
    // leaving 2 (i=1) and 3 (i=2).
    EXPECT_EQ(r[0].seq, 2);
    EXPECT_EQ(r[1].query, "i=2");
    site.backend.clearRecords();
    EXPECT_EQ(site.backend.requestCount(), 0u);
}

TEST(FakeBackendFaults, AnAddArticleFaultShowsOnTheWireAndInTheState) {
    struct Case {
        const char* name;
        Fault fault;
        bool answered;
        // Compared only when an answer arrived, so the 0 in the dropped rows is a filler.
        int status;
        bool marker;
        bool stored;
    };
    // Works on a copy of the fault and makes the site carry out the action anyway, which separates
    // what the client sees from what the site stores.
    auto perform = [](Fault f) {
        f.performAction = true;
        return f;
    };
    const Case cases[] = {
        {"no marker", Fault::noMarker(), true, 200, false, false},
        {"no marker, stored anyway", perform(Fault::noMarker()), true, 200, false, true},
        {"500 with the marker", Fault::status500(), true, 500, true, true},
        {"404", Fault::notFound(), true, 404, false, false},
        {"dropped", Fault::drop(), false, 0, false, false},
        {"dropped after storing", perform(Fault::drop()), false, 0, false, true},
        {"redirect, followed", Fault::redirect(Fault::RedirectTo::RootPath), true, 200, true, true},
        {"delay only", Fault::delayFor(50ms), true, 200, true, true},
    };
    Site site;
    FakeBackend& b = site.backend;
    SiteClient browser(b);
    // The redirect row expects 200 and the marker from the final page; without following, the
    // client would stop at the redirect itself.
    browser.http().set_follow_location(true);
    ASSERT_TRUE(browser.login("admin", "secret"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fault f = c.fault;
        // One hit, and only for AddNews. The AddInfoToReHtml request below must neither meet the
        // fault nor use it up, or the post after it would go through untouched.
        f.times = 1;
        f.enews = "AddNews";
        b.setFault("ecmsinfo.php", f);
        // Taken afresh for each case, because the site is shared and every pass adds one article
        // or two.
        const std::size_t before = b.articles().size();
        // Another action of the same script is not hit.
        EXPECT_TRUE(ContainsText(browser.text(browser.get("ecmsinfo.php?enews=AddInfoToReHtml&dore=2&classid=2" +
                                                          browser.token)),
                                 "刷新页面成功"));
        auto r = browser.post("ecmsinfo.php", articleBody(browser.token));
        ASSERT_EQ(static_cast<bool>(r), c.answered);
        if (r) {
            EXPECT_EQ(r->status, c.status);
            EXPECT_EQ(ContainsText(r->body, "增加信息成功"), c.marker);
        }
        // Has to come before the second post, which stores an article of its own.
        EXPECT_EQ(b.articles().size(), before + (c.stored ? 1 : 0));
        // One hit only: the next post goes through.
        auto again = browser.post("ecmsinfo.php", articleBody(browser.token));
        ASSERT_TRUE(again);
        EXPECT_TRUE(ContainsText(again->body, "增加信息成功"));
    }
}

TEST(FakeBackendFaults, RedirectsLeadToTheAnswerInEachForm) {
    Options o = siteOptions();
    // The OtherScheme case needs an http and an https port at the same time.
    o.secondListener = true;
    Site site(o);
    FakeBackend& b = site.backend;
    SiteClient browser(b);
    ASSERT_TRUE(browser.login("admin", "secret"));
    const std::string host = "127.0.0.1:" + std::to_string(b.httpPort());
    struct Case {
        Fault::RedirectTo to;
        int status;
        std::string prefix;  // of the Location
    };
    const Case cases[] = {
        {Fault::RedirectTo::Relative, 302, "fake-answer.php?n="},
        {Fault::RedirectTo::RootPath, 301, "/e/admin/fake-answer.php?n="},
        {Fault::RedirectTo::Absolute, 303, "http://" + host + "/e/admin/fake-answer.php?n="},
        {Fault::RedirectTo::OtherScheme, 302,
         "https://127.0.0.1:" + std::to_string(b.httpsPort()) + "/e/admin/fake-answer.php?n="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        b.clearFaults();
        b.setFault("ListEnews.php", Fault::redirect(c.to, c.status));
        auto r = browser.get("ListEnews.php?" + browser.token);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        const std::string location = r->get_header_value("Location");
        // Only the start is compared, as the number after "n=" is not known beforehand.
        EXPECT_EQ(location.rfind(c.prefix, 0), 0u) << location;
        std::string answer;
        if (c.to == Fault::RedirectTo::OtherScheme) {
            // A new client has an empty cookie jar, so the answer behind the redirect must be
            // served without the login cookies.
            SiteClient tls(b, true);
            answer = tls.text(tls.http().Get(location.substr(location.find("/e/admin/"))));
        } else if (c.to == Fault::RedirectTo::Relative) {
            // A relative Location is just script and query, which get() puts under the admin path.
            answer = browser.text(browser.get(location));
        } else {
            answer = browser.text(browser.http().Get(location.substr(location.find("/e/admin/"))));
        }
        EXPECT_TRUE(ContainsText(answer, "<b>管理信息</b></a></td>"));
    }
    // A redirected login still sets its cookies, on the redirect itself.
    b.clearFaults();
    b.setFault("ecmsadmin.php", Fault::redirect(Fault::RedirectTo::RootPath));
    SiteClient other(b);
    auto r = other.post("ecmsadmin.php", test::loginBody("admin", "secret", false));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 302);
    EXPECT_GE(r->get_header_value_count("Set-Cookie"), 3u);
}

TEST(FakeBackendFaults, HeldConnectionsNeitherAnswerNorBlockStop) {
    Site site;
    FakeBackend& b = site.backend;
    SiteClient browser(b);
    ASSERT_TRUE(browser.login("admin", "secret"));

    // Held, with the article stored: the client gives up, the site has it.
    Fault held = Fault::hang();
    held.performAction = true;
    b.setFault("ecmsinfo.php", held);
    // Shortens SiteClient's 10 second timeout so that the held post fails quickly; it is set back
    // before the delay check.
    browser.http().set_read_timeout(1, 0);
    EXPECT_FALSE(browser.post("ecmsinfo.php", articleBody(browser.token)));
    EXPECT_EQ(b.articles().size(), 1u);
    b.clearFaults();

    // A delay holds the answer back at least that long.
    b.setFault("*", Fault::delayFor(300ms));
    const auto t0 = std::chrono::steady_clock::now();
    browser.http().set_read_timeout(10, 0);
    EXPECT_TRUE(ContainsText(browser.text(browser.get("ListClass.php?" + browser.token)), "tableborder"));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 300ms);
    b.clearFaults();

    // A release that comes after the fault was taken but before the hold began still
    // ends it (the delay puts the release in between).
    Fault late = Fault::hang();
    late.delay = 300ms;
    b.setFault("ListClass.php", late);
    // Read before the thread starts, so that waiting for one more request really means the late
    // one has arrived.
    const std::size_t before = b.requestCount();
    auto released = std::async(std::launch::async, [&] {
        SiteClient patient(b);
        // Far longer than the 20 second wait below, so a future that is ready in time shows the
        // release worked, not that the client timed out.
        patient.http().set_read_timeout(60, 0);
        return static_cast<bool>(patient.http().Get(patient.path("ListClass.php")));
    });
    ASSERT_TRUE(b.waitForRequests(before + 1, 10s));
    b.clearFaults();
    EXPECT_EQ(released.wait_for(20s), std::future_status::ready);

    // Held until stop(), which returns and drops the connection.
    b.setFault("ListEnews.php", Fault::hang());
    const std::size_t seen = b.requestCount();
    auto waiting = std::async(std::launch::async, [&] {
        SiteClient patient(b);
        patient.http().set_read_timeout(60, 0);
        return static_cast<bool>(patient.http().Get(patient.path("ListEnews.php")));
    });
    ASSERT_TRUE(b.waitForRequests(seen + 1, 10s));
    // Runs in its own thread so that the bounded wait can report a stop() that does not return.
    auto stopping = std::async(std::launch::async, [&] { b.stop(); });
    ASSERT_EQ(stopping.wait_for(20s), std::future_status::ready);
    ASSERT_EQ(waiting.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    // Status 0 marks a request that never got an answer; the records can still be read after
    // stop().
    EXPECT_EQ(b.requests().back().status, 0);
    EXPECT_FALSE(b.running());
}

TEST(FakeBackendTransport, GzipBodiesWithAndWithoutTheHeader) {
    Site site;
    FakeBackend& b = site.backend;
    SiteClient browser(b);
    // Keeps the body as sent. With decompression on, httplib would unpack the answer that has the
    // header, and the check for the gzip signature would fail.
    browser.http().set_decompress(false);
    ASSERT_TRUE(browser.login("admin", "secret"));
    // The uncompressed page is the reference for both cases, which requires the site to render it
    // identically on every request.
    const std::string plain = browser.get("ListClass.php?" + browser.token)->body;
    struct Case {
        Gzip gzip;
        bool header;
    };
    for (const Case c : {Case{Gzip::WithHeader, true}, Case{Gzip::Bare, false}}) {
        b.setGzip(c.gzip);
        auto r = browser.get("ListClass.php?" + browser.token);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->has_header("Content-Encoding"), c.header);
        ASSERT_GE(r->body.size(), 2u);
        EXPECT_EQ(r->body.substr(0, 2), "\x1f\x8b");
        EXPECT_EQ(gunzipBytes(r->body), plain);
        // The record holds the page as it was before compression.
        EXPECT_EQ(b.requests().back().answer, plain);
    }
    b.setGzip(Gzip::Off);
    EXPECT_EQ(browser.get("ListClass.php?" + browser.token)->get_header_value("Content-Type"), "text/html");
    b.setContentType("text/html; charset=utf-8");
    EXPECT_EQ(browser.get("ListClass.php?" + browser.token)->get_header_value("Content-Type"), "text/html; charset=utf-8");
}

TEST(FakeBackendTransport, SelfSignedCertificateIsTrustedOnlyWhenGiven) {
    Options o = siteOptions();
    o.https = true;
    Site site(o);
    FakeBackend& b = site.backend;
    EXPECT_EQ(b.httpPort(), 0);
    EXPECT_EQ(b.httpsPort(), b.port());
    EXPECT_EQ(b.adminBase().rfind("https://127.0.0.1:", 0), 0u);
    EXPECT_EQ(b.certificatePem().rfind("-----BEGIN CERTIFICATE-----", 0), 0u);

    // The third argument leaves the client with the system's certificates, which do not include
    // the site's self-signed one.
    SiteClient refusing(b, true, true);
    EXPECT_FALSE(refusing.http().Get(refusing.path("index.php")));
    // The refusal happens in the TLS handshake, before any HTTP request is sent, so nothing is
    // recorded.
    EXPECT_EQ(b.requestCount(), 0u);

    SiteClient trusting(b, true);
    ASSERT_TRUE(trusting.login("admin", "secret"));
    EXPECT_TRUE(ContainsText(trusting.text(trusting.get("ListClass.php?" + trusting.token)), "tableborder"));
    EXPECT_TRUE(b.requests().back().https);
}

} // namespace
} // namespace vesk::fake
