// vesk-fake-backend: one fake EmpireCMS site on 127.0.0.1 for trying the program by hand.
// Prints every request it receives; runs until SIGINT or SIGTERM.

#include "fake_backend/fake_backend.h"
#include "text/charset.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vesk::fake;

// Goes to standard output for --help and for a wrong option; the error message itself goes to
// standard error. The text is kept by hand, so a change to the option chain in main() needs one
// here.
void usage() {
    std::cout <<
        "usage: vesk-fake-backend [options]\n"
        "  --port N              listen on N (default: an ephemeral port, printed)\n"
        "  --release 7.0|7.5|8.0 the release to answer as (default 7.5; 7.0 without token, 8.0 in eadmin/admin)\n"
        "  --no-action-tokens    8.0 with its per-action form tokens switched off\n"
        "  --encoding gbk|utf8   site encoding (default gbk)\n"
        "  --user NAME           an account (repeat for more; the options below apply to the last one)\n"
        "  --password TEXT       its password (default: a random one, printed)\n"
        "  --question N          its security question 0-7, --answer TEXT its answer\n"
        "  --disabled            the account is disabled\n"
        "  --loginauth TEXT      the login auth code the site demands\n"
        "  --admin-dir DIR       back-end directory (default e/admin)\n"
        "  --site-path DIR       site installed in a sub-directory\n"
        "  --https               TLS with a self-signed certificate\n"
        "  --second-listener     also listen with the other scheme (--second-port N)\n"
        "  --token none|ehash|exit   --exit-tail TEXT (exit form: query after the token, e.g. &ck=1)\n"
        "  --login-answer refresh|message\n"
        "  --gzip off|header|bare\n"
        "  --content-type TEXT   Content-Type of pages (default text/html)\n"
        "  --attr-style double|single|bare|spaced|fullwidth   --upper-case\n"
        "  --menu nested|flat    layout of ListEnews.php\n"
        "  --column ID,PARENT,NAME,file|folder[,PATH[,NEWSPATH]]   (repeat; default: a demo tree)\n"
        "  --columns COLUMN;COLUMN;...  several --column values at once\n"
        "  --cookie-prefix TEXT  --seed N  --quiet\n";
}

// Gives the position of `value` in the list, e.g. 2 for "8.0" in {"7.0", "7.5", "8.0"}. main()
// casts that position straight to an enum, so each list must keep the order of its enumerators.
// Without a match index is left as it was.
bool pick(const std::string& value, std::initializer_list<const char*> names, int& index) {
    int i = 0;
    for (const char* n : names) {
        if (value == n) {
            index = i;
            return true;
        }
        ++i;
    }
    return false;
}

// Pieces of `text` between `sep` characters; '\0' gives the whole text.
std::vector<std::string> split(const std::string& text, char sep) {
    // Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty
    // piece. Callers can therefore rely on at least one element and on fixed field positions.
    std::vector<std::string> out;
    if (sep == '\0') return {text};
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(sep, start);
        out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// The account used when none is named. Its password stays unset here; main() fills in a random one
// unless --password follows.
User defaultUser() {
    User u;
    u.name = "admin";
    return u;
}

std::string randomPassword() {
    // Leaves out l, o, I, O, 0 and 1, which are easily mixed up when a password is copied from the
    // screen.
    static const char kChars[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device rd;
    // The bounds are inclusive and sizeof counts the closing NUL: 56 characters make sizeof 57, so
    // the last index is 55.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
    std::string out;
    for (int i = 0; i < 12; ++i) out.push_back(kChars[pick(rd)]);
    return out;
}

} // namespace

// Reads the options into opt, fills in what was not given, blocks the signals, starts the back end
// and then sleeps until a signal asks it to stop. Exits with 0 after --help or a normal stop and
// with 2 on a bad option or a failed start.
int main(int argc, char** argv) {
    Options opt;
    // Runs parallel to opt.users: every push to one needs a push to the other, or the password
    // loop below reads the wrong entry.
    std::vector<bool> passwordGiven;
    bool quiet = false;
    auto fail = [](const std::string& message) {
        std::cerr << "vesk-fake-backend: " << message << "\n";
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the following argument as the value, whatever it looks like, and moves i onto it;
        // the loop's own ++i then steps past. False at the end of the line, with out untouched.
        auto next = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        int idx = 0;
        if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else if (a == "--https") {
            opt.https = true;
        } else if (a == "--second-listener") {
            opt.secondListener = true;
        } else if (a == "--upper-case") {
            opt.upperCaseMarkup = true;
        } else if (a == "--no-action-tokens") {
            opt.actionTokens = false;
        } else if (a == "--release") {
            if (!next(v) || !pick(v, {"7.0", "7.5", "8.0"}, idx)) return fail("--release 7.0|7.5|8.0");
            // The release's own defaults; options after it still change them.
            const Options stock = versionOptions(static_cast<Version>(idx), opt.encoding);
            // Only these three fields are taken over, so a --token or --admin-dir given before
            // --release is overwritten, while users, ports and columns stay.
            opt.version = stock.version;
            opt.tokenMode = stock.tokenMode;
            opt.adminDir = stock.adminDir;
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a == "--disabled") {
            if (opt.users.empty()) return fail("--disabled needs a --user first");
            opt.users.back().disabled = true;
        } else if (!next(v)) {
            usage();
            return fail("unknown option or missing value: " + a);
        } else if (a == "--port") {
            opt.port = std::atoi(v.c_str());
        } else if (a == "--second-port") {
            opt.secondPort = std::atoi(v.c_str());
        } else if (a == "--encoding") {
            if (!pick(v, {"gbk", "utf8"}, idx)) return fail("--encoding gbk|utf8");
            opt.encoding = idx ? SiteEncoding::Utf8 : SiteEncoding::Gbk;
        } else if (a == "--user") {
            User u;
            // Names, passwords and answers are held in GBK whatever --encoding says, and the name
            // is turned back to UTF-8 for printing.
            u.name = vesk::Utf8ToGbk(v);
            opt.users.push_back(u);
            passwordGiven.push_back(false);
        } else if (a == "--password" || a == "--question" || a == "--answer") {
            // Without a --user so far these options create the "admin" account and apply to it. A
            // --user after that adds a second account instead of renaming the first.
            if (opt.users.empty()) {
                opt.users.push_back(defaultUser());
                passwordGiven.push_back(false);
            }
            User& u = opt.users.back();
            if (a == "--password") {
                u.password = vesk::Utf8ToGbk(v);
                // Set even for an empty password, so --password "" is kept and not replaced by a
                // random one.
                passwordGiven.back() = true;
            } else if (a == "--question") {
                u.question = std::atoi(v.c_str());
            } else {
                u.answer = vesk::Utf8ToGbk(v);
            }
        } else if (a == "--loginauth") {
            opt.loginAuth = vesk::Utf8ToGbk(v);
        } else if (a == "--admin-dir") {
            opt.adminDir = v;
        } else if (a == "--site-path") {
            opt.sitePath = v;
        } else if (a == "--token") {
            if (!pick(v, {"none", "ehash", "exit"}, idx)) return fail("--token none|ehash|exit");
            opt.tokenMode = static_cast<TokenMode>(idx);
        } else if (a == "--login-answer") {
            if (!pick(v, {"refresh", "message"}, idx)) return fail("--login-answer refresh|message");
            opt.loginAnswer = static_cast<LoginAnswer>(idx);
        } else if (a == "--gzip") {
            if (!pick(v, {"off", "header", "bare"}, idx)) return fail("--gzip off|header|bare");
            opt.gzip = static_cast<Gzip>(idx);
        } else if (a == "--content-type") {
            opt.contentType = v;
        } else if (a == "--attr-style") {
            if (!pick(v, {"double", "single", "bare", "spaced", "fullwidth"}, idx))
                return fail("--attr-style double|single|bare|spaced|fullwidth");
            opt.attrStyle = static_cast<AttrStyle>(idx);
        } else if (a == "--menu") {
            if (!pick(v, {"nested", "flat"}, idx)) return fail("--menu nested|flat");
            opt.menuLayout = static_cast<MenuLayout>(idx);
        } else if (a == "--column" || a == "--columns") {
            // --column passes '\0' and is taken whole, so its name may hold a semicolon. --columns
            // "1,0,News,folder;2,1,Local,file" gives two columns, the second with parent 1.
            for (const std::string& column : split(v, a == "--columns" ? ';' : '\0')) {
                // Lets a --columns list end in a semicolon.
                if (column.empty()) continue;
                const std::vector<std::string> f = split(column, ',');
                // The first four fields are required and the fourth is checked by value. A comma
                // inside a name shifts the later fields, so it usually fails here.
                if (f.size() < 4 || (f[3] != "file" && f[3] != "folder"))
                    return fail("bad column \"" + column + "\": ID,PARENT,NAME,file|folder[,PATH[,NEWSPATH]]");
                Column c;
                c.id = std::atoi(f[0].c_str());
                c.parent = std::atoi(f[1].c_str());
                c.name = vesk::Utf8ToGbk(f[2]);
                // "file" marks a column as terminal, "folder" one that is not.
                c.terminal = f[3] == "file";
                if (f.size() > 4) c.path = f[4];
                if (f.size() > 5) c.newspath = f[5];
                opt.columns.push_back(c);
            }
        } else if (a == "--exit-tail") {
            opt.exitTail = v;
        } else if (a == "--cookie-prefix") {
            opt.cookiePrefix = v;
        } else if (a == "--seed") {
            opt.seed = static_cast<unsigned>(std::strtoul(v.c_str(), nullptr, 10));
        } else {
            usage();
            return fail("unknown option: " + a);
        }
    }
    if (opt.users.empty()) {
        opt.users.push_back(defaultUser());
        passwordGiven.push_back(false);
    }
    // Same order as opt.users. An entry stays empty when the password came from the command line,
    // which is how the start message knows to print only generated ones.
    std::vector<std::string> generated(opt.users.size());
    for (std::size_t i = 0; i < opt.users.size(); ++i) {
        if (!passwordGiven[i]) opt.users[i].password = generated[i] = randomPassword();
    }
    // The demo tree is used only when no column was given; it is not merged with the user's own.
    if (opt.columns.empty()) opt.columns = demoColumns();
    // Requests are printed, not inspected: a long session keeps only the latest.
    opt.maxRecordedRequests = 200;

    // Signals are taken by sigwait below; the server threads inherit the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Has to come before start(): a thread created earlier would keep SIGINT and SIGTERM unblocked
    // and could take the signal away from sigwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Ignored for the whole process, so writing to a peer or a pipe that has gone away returns an
    // error instead of ending the program.
    signal(SIGPIPE, SIG_IGN);

    FakeBackend backend(opt);
    std::mutex printing;
    if (!quiet) {
        const SiteEncoding enc = opt.encoding;
        backend.setRequestListener([&printing, enc](const RecordedRequest& r) {
            // The text is built before the lock is taken, so only the printing itself is done one
            // at a time. std::endl flushes, which shows each request at once even when the output
            // goes to a pipe.
            const std::string line = describeRequest(r, enc);
            std::lock_guard<std::mutex> lock(printing);
            std::cout << line << std::endl;
        });
    }
    // 0 means the start failed, with the reason in lastError().
    if (backend.start() == 0) return fail(backend.lastError());
    {
        // Requests can arrive as soon as start() returns; the lock keeps their lines from landing
        // inside this block.
        std::lock_guard<std::mutex> lock(printing);
        const char* release = opt.version == Version::V70 ? "7.0" : opt.version == Version::V80 ? "8.0" : "7.5";
        std::cout << "vesk-fake-backend listening: " << backend.adminBase() << "/  (release " << release
                  << (opt.version == Version::V80 && !opt.actionTokens ? " without action tokens" : "") << ", encoding "
                  << (opt.encoding == SiteEncoding::Utf8 ? "utf8" : "gbk") << ", token "
                  << (opt.tokenMode == TokenMode::None ? "none" : opt.tokenMode == TokenMode::Ehash ? "ehash" : "exit")
                  << ")\n";
        if (opt.secondListener) {
            // The second listener has the scheme the first one lacks: with --https it is plain
            // HTTP and the HTTP port is shown, otherwise the HTTPS one.
            std::cout << "  also " << (opt.https ? "http" : "https") << " on port "
                      << (opt.https ? backend.httpPort() : backend.httpsPort()) << "\n";
        }
        std::cout << "  domain for the site record: " << backend.domain() << "\n";
        for (std::size_t i = 0; i < opt.users.size(); ++i) {
            std::cout << "  user " << vesk::GbkToUtf8(opt.users[i].name);
            if (!generated[i].empty()) std::cout << "  password " << generated[i] << " (generated)";
            // Question 0 is not shown.
            if (opt.users[i].question > 0) std::cout << "  question " << opt.users[i].question;
            std::cout << "\n";
        }
        std::cout << std::flush;
    }
    int sig = 0;
    // Blocks the main thread until one of the two signals arrives. Taking it here and not in a
    // handler lets stop() run as ordinary code, free to lock and to join threads.
    sigwait(&signals, &sig);
    backend.stop();
    // The set holds just two signals, so anything but SIGINT is SIGTERM.
    std::cout << "vesk-fake-backend: stopped (" << (sig == SIGINT ? "SIGINT" : "SIGTERM") << ")" << std::endl;
    return 0;
}
