/*
 * Forks a child that runs two fake back ends and sends their port numbers to the parent through
 * one pipe. A second pipe carries no data: the parent keeps its write end open for the object's
 * life, and closing it in the destructor lets the child stop its back ends and exit. The
 * constructor blocks until the port line arrives or the child is gone.
 */
#include "support/backend_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "fake_backend/fake_backend.h"

namespace vesk::bench {
namespace {

void serve(int usersEach, int delayMs, int portsOut, int holdIn) {
    std::vector<std::unique_ptr<fake::FakeBackend>> backends;
    std::string ports;
    for (int b = 0; b < 2; ++b) {
        fake::Options o;
        o.encoding = b ? fake::SiteEncoding::Utf8 : fake::SiteEncoding::Gbk;
        for (int i = 0; i < usersEach; ++i) o.users.push_back({"u" + std::to_string(i), "secret"});
        o.columns = fake::demoColumns();
        o.maxRecordedRequests = 100;
        backends.push_back(std::make_unique<fake::FakeBackend>(o));
        ports += std::to_string(backends.back()->start()) + (b ? "\n" : " ");
        if (delayMs > 0) backends.back()->setFault("*", fake::Fault::delayFor(std::chrono::milliseconds(delayMs)));
    }
    if (write(portsOut, ports.data(), ports.size()) < 0) return;
    close(portsOut);
    char c;
    while (read(holdIn, &c, 1) > 0) {
    }
    for (auto& b : backends) b->stop();
}

} // namespace

BackendProcess::BackendProcess(int usersEach, int delayMs) {
    int ports[2], hold[2];
    if (pipe(ports) != 0 || pipe(hold) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(ports[0]);
        // The child's own copy of the write end would keep its read from ever seeing end of file.
        close(hold[1]);
        serve(usersEach, delayMs, ports[1], hold[0]);
        // Leaves without running exit handlers or flushing output buffers copied from the parent.
        _exit(0);
    }
    // With this copy open, the loop below would wait forever if the child died before writing.
    close(ports[1]);
    close(hold[0]);
    hold_ = hold[1];
    char buf[64] = {};
    size_t got = 0;
    // A pipe may hand over the line in pieces, so reading goes on to its newline.
    while (got < sizeof buf - 1) {
        const ssize_t n = read(ports[0], buf + got, sizeof buf - 1 - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        if (std::string_view(buf, got).find('\n') != std::string_view::npos) break;
    }
    close(ports[0]);
    // Without two numbers both ports go back to 0, which makes ok() false.
    if (std::sscanf(buf, "%d %d", &port_[0], &port_[1]) != 2) port_[0] = port_[1] = 0;
}

SiteConfig BackendProcess::site(int i, const std::string& folder) const {
    SiteConfig s;
    s.domain = domain(i % 2);
    s.userName = "u" + std::to_string(i / 2);
    s.password = "secret";
    s.siteEncoding = i % 2 ? SiteCharset::Utf8 : SiteCharset::Gbk;
    s.articleDir = folder;
    s.columnIds = "2";
    s.urlNoDate = false;
    s.intervalMin = s.intervalMax = 0;
    s.refreshMode = RefreshMode::Never;
    s.keywordMode = WordMode::Automatic;
    s.tagMode = WordMode::Automatic;
    return s;
}

BackendProcess::~BackendProcess() {
    if (hold_ >= 0) close(hold_);  // the child's cue to stop
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

} // namespace vesk::bench
