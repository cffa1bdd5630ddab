#pragma once

// A fake EmpireCMS administration back end on loopback (7.5 unless told to answer as
// 7.0 or 8.0): one instance is one site.
// It answers the back-end requests of the admin client from real state (users,
// sessions, tokens, a column tree, articles), records everything it receives, and can
// be told to misbehave. Texts handed in and out are GBK, like all engine text; pages
// and form values travel in the site's encoding.
//
// Thread-safe: the server answers on its own threads while tests read the records.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::fake {

enum class SiteEncoding { Gbk, Utf8 };

// The release the back end answers as.
//  V70: no ehash/rhash (use TokenMode::None), no Referer check, lines end in "\r\r\n",
//       the exit link is JumpToMain('ecmsadmin.php?enews=exit').
//  V75: the defaults below.
//  V80: the login refreshes to CreacjCache.php (no CreateCache.php), which goes on by
//       script to ear.php; that page checks the login's ecmsaddrnd cookie, sets a
//       cookie of its own and refreshes to admin.php. Without that cookie every other
//       page answers "您还未登录". With Options::actionTokens every action also needs
//       its own token, shown where a browser starts it (the add forms, the article and
//       column lists, the exit link), "非法来源" without it. Column changes refresh to
//       CreacjCache.php; a terminal column needs list and content templates; forms
//       carry decoy ehash_/rhash_ inputs around the real ones.
enum class Version { V70, V75, V80 };

// How the back end guards its links.
//  None:  no token (older installations); the login answer carries none either.
//  Ehash: the 7.5 form: ehash_xxxxx in the login answer, rhash_xxxxx on admin.php;
//         display pages need the ehash, handlers that change need both.
//  Exit:  the login answer carries the ehash, admin.php only "exit&" + ehash and
//         Options::exitTail; every page needs the ehash, changing handlers the tail too.
enum class TokenMode { None, Ehash, Exit };

// Refresh: the login answer is only the refresh element (7.5). Message: an older
// message page holding "登录成功" around the same refresh element.
enum class LoginAnswer { Refresh, Message };

// Off: plain bodies. WithHeader: gzip with "Content-Encoding: gzip". Bare: gzip bytes
// without the header (clients that sniff the magic bytes must still cope).
enum class Gzip { Off, WithHeader, Bare };

// How attribute values are written in the parts of pages that the admin client parses
// (the edit page's input elements, ListClass's tableborder table):
// name="v", name='v', name=v, name  =  "v", name<full-width space>=<full-width space>'v'.
enum class AttrStyle { Double, Single, Bare, Spaced, FullWidth };

// Nested: the column menu of ListEnews.php as 7.5 draws it (children inside a table of
// their parent's wrapper row). Flat: one row per column in the order columns were
// added, so a column can be listed before its parent.
enum class MenuLayout { Nested, Flat };

struct User {
    std::string name;      // GBK
    std::string password;  // GBK
    int question = 0;      // security question 0 (none) to 7
    std::string answer;    // only checked when question > 0
    bool disabled = false;
};

struct Column {
    int id = 0;                     // 0: the next free id
    int parent = 0;                 // 0: top level
    std::string name;               // GBK
    bool terminal = true;           // holds articles; otherwise a folder of columns
    std::string path;               // full directory ("news/guonei"); empty: parent path + "/c" + id
    std::string newspath = "Y-m-d"; // date-directory format shown on the edit page
    int modid = 1;
};

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// A form or query as received: pairs percent-decoded ("+" as a blank) and turned into
// GBK from the site's encoding, in the order they came; `raw` is the text as sent.
struct Form {
    FormPairs pairs;
    std::string raw;

    // The first value of `name`, empty when absent.
    std::string value(std::string_view name) const;
    bool has(std::string_view name) const;
    std::size_t count(std::string_view name) const;
    std::vector<std::string> names() const;
};

struct Article {
    int id = 0;
    int classid = 0;
    std::string user;     // the account that posted it
    Form form;            // the add-article form; empty for articles seeded by addArticle
    std::string title;
    bool deleted = false;
};

// Every enews=AddClass post to ecmsclass.php that got past the login and token checks.
struct ColumnPost {
    Form form;
    bool accepted = false;
    int id = 0;           // the new column's id when accepted
    std::string user;
};

// A regeneration request (ecmsinfo.php enews=AddInfoToReHtml, ecmschtml.php ReListHtml_all
// and ReIndex) or a cache rebuild (CreateCache.php), as accepted by the back end.
struct Refresh {
    std::string script;   // "ecmsinfo.php", "ecmschtml.php", "CreateCache.php"
    std::string enews;
    Form query;           // raw = the query text after "?"
};

struct Deletion {
    bool column = false;  // DelClass; otherwise DelNews
    int id = 0;
    int classid = 0;      // DelNews: the classid sent
    bool success = false;
};

struct LoginAttempt {
    std::string user;
    bool success = false;
    Form form;
};

struct RecordedRequest {
    long long seq = 0;                  // 1, 2, ... in order of arrival
    std::chrono::steady_clock::time_point at;
    std::string method;
    std::string target;                 // path and query exactly as received
    std::string path;                   // the part before "?", percent-decoded
    std::string query;                  // the raw part after "?", empty when none
    std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
    std::string body;                   // raw bytes
    std::vector<std::pair<std::string, std::string>> cookies;  // from Cookie headers, in order
    bool https = false;
    int port = 0;                       // the listener that took it
    int connection = 0;                 // 1, 2, ... per accepted connection
    int status = 0;                     // the answer's status; 0 when none was sent
    std::string answer;                 // the answer body in the site's encoding, before gzip

    // First header of that name (ASCII case ignored), empty when absent.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
    std::string cookie(std::string_view name) const;
    bool hasCookie(std::string_view name) const;
};

// A misbehaviour for matching requests. `delay` is waited first (also alone), then the
// kind applies. Without `performAction`, Hang, Drop, NoMarker and NotFound leave the
// site unchanged; Status500 and Redirect always carry out the request.
struct Fault {
    enum class Kind {
        None,       // only the delay
        Hang,       // never answer: hold the connection until stop() or clearFaults(), then drop it
        Drop,       // close the connection without a byte of answer
        NoMarker,   // a plain page without any success marker
        Status500,  // the normal answer with status 500
        NotFound,   // a 404 page
        Redirect,   // a 3xx whose Location leads to the normal answer
    };
    // Where the redirect leads: "fake-answer.php?n=1" (relative to the script's folder),
    // "/e/admin/fake-answer.php?n=1", "http://host/e/admin/...", or the same on the other
    // listener's scheme and port (needs Options::secondListener).
    enum class RedirectTo { Relative, RootPath, Absolute, OtherScheme };

    Kind kind = Kind::None;
    std::chrono::milliseconds delay{0};
    bool performAction = false;
    RedirectTo redirectTo = RedirectTo::RootPath;
    int redirectStatus = 302;
    std::string enews;   // only requests with this enews value; empty: any
    int times = 0;       // hits this many matching requests, then is gone; 0: every one

    static Fault delayFor(std::chrono::milliseconds d);
    static Fault hang();
    static Fault drop();
    static Fault noMarker();
    static Fault status500();
    static Fault notFound();
    static Fault redirect(RedirectTo to, int status = 302);
};

struct Options {
    Version version = Version::V75;
    bool actionTokens = true;          // V80: the per-action tokens, on by default as installed
    SiteEncoding encoding = SiteEncoding::Gbk;
    std::string adminDir = "e/admin";
    std::string sitePath;              // a site installed in a sub-directory: "cms" or "a/b"
    std::vector<User> users;
    std::string loginAuth;             // the login auth code the site demands; empty: none
    TokenMode tokenMode = TokenMode::Ehash;
    LoginAnswer loginAnswer = LoginAnswer::Refresh;
    bool https = false;                // TLS with a self-signed certificate made at start-up
    bool secondListener = false;       // also listen with the other scheme, same site state
    int port = 0;                      // 0: an ephemeral port
    int secondPort = 0;
    std::string contentType = "text/html";  // e.g. "text/html; charset=utf-8"
    Gzip gzip = Gzip::Off;
    AttrStyle attrStyle = AttrStyle::Double;
    bool upperCaseMarkup = false;      // tag and attribute names in capitals where parsed
    MenuLayout menuLayout = MenuLayout::Nested;
    std::vector<Column> columns;
    std::string cookiePrefix;          // empty: five random letters per instance
    std::string ehashName;             // empty: "ehash_" + five random letters
    std::string rhashName;             // empty: "rhash_" + five random letters
    std::string exitTail;              // Exit mode: more query after the ehash ("&ck=1"), required on changes
    unsigned seed = 0;                 // 0: seeded from the clock
    std::size_t maxRecordedRequests = 0;  // keep only the latest this many requests; 0: all
};

// A stock installation of the release: V70 without tokens, V75 as the defaults above,
// V80 in eadmin/admin with its action tokens on. No users, no columns.
Options versionOptions(Version version, SiteEncoding encoding);

// A small tree with both kinds of columns: 1 新闻中心 (folder, news) holding 2 国内新闻
// and 3 国际新闻; 4 体育 (terminal, top level); 7 科技 (folder, keji, added after its
// children) holding 5 手机 and 6 电脑 (format "Y/m"); 8 专题 (folder, empty).
std::vector<Column> demoColumns();

class FakeBackend {
public:
    explicit FakeBackend(Options options = {});
    ~FakeBackend();  // stops
    FakeBackend(const FakeBackend&) = delete;
    FakeBackend& operator=(const FakeBackend&) = delete;

    // Starts listening on 127.0.0.1; returns the main port, 0 when it cannot listen
    // (or make its certificate). stop() returns promptly, even with requests held.
    int start();
    void stop();
    bool running() const;
    const std::string& lastError() const;

    int port() const;        // the main listener
    int httpPort() const;    // 0 when nothing listens with that scheme
    int httpsPort() const;
    // What a site record holds: "127.0.0.1:<port>" plus "/" + sitePath when set.
    std::string domain() const;
    // scheme://domain/adminDir, and that + "/" + script.
    std::string adminBase() const;
    std::string adminUrl(std::string_view script) const;
    std::string certificatePem() const;  // empty without TLS
    const Options& options() const;

    // Names of this installation.
    std::string cookiePrefix() const;
    std::string ehashName() const;
    std::string rhashName() const;
    // The token a client should end every admin address with for the user's live
    // session ("&ehash_x=..&rhash_y=.."), empty when the user is not logged in or
    // the site uses no token.
    std::string tokenFor(std::string_view user) const;
    // The token of one action (enews) for the user's live session, "&name=value", as
    // the pages show it (V80 with action tokens); empty otherwise.
    std::string actionTokenFor(std::string_view user, std::string_view action) const;

    // Site state.
    void addUser(User user);
    int addColumn(Column column);                 // returns its id
    int addArticle(int classid, std::string title);  // an article already on the site
    std::vector<Column> columns() const;          // in tree order
    std::vector<Article> articles() const;        // every article, deleted ones flagged
    std::vector<Article> liveArticles() const;
    void expireSessions();                        // every login ends, as after a timeout

    // Behaviour that may change while running.
    void setFault(std::string script, Fault fault);  // script: "ecmsinfo.php"... or "*" for all
    void clearFaults();                           // also releases held connections
    void setGzip(Gzip gzip);
    void setContentType(std::string contentType);
    void setAttrStyle(AttrStyle style);
    void setMenuLayout(MenuLayout layout);

    // Records, in order of arrival.
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(std::string_view script) const;
    std::size_t requestCount() const;
    // Waits until at least n requests have arrived; false on time-out.
    bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;
    std::vector<LoginAttempt> logins() const;
    std::vector<Form> articlePosts() const;       // every AddNews form that got past the checks
    std::vector<ColumnPost> columnPosts() const;
    std::vector<Refresh> refreshes() const;
    std::vector<Refresh> cacheRebuilds() const;
    std::vector<Deletion> deletions() const;
    // Forgets the records above; the site state (users, columns, articles, sessions) stays.
    void clearRecords();

    // Called on the server's thread for every request as it arrives.
    void setRequestListener(std::function<void(const RecordedRequest&)> listener);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// One line per request for a terminal, in UTF-8: method, target, and the form fields of
// a POST decoded in the site's encoding, with password, eanswer and loginauth masked.
std::string describeRequest(const RecordedRequest& request, SiteEncoding encoding);

} // namespace vesk::fake
