// Cost of the two transports against bare libcurl on loopback: 1,000 small requests
// spread over 20 sessions working in parallel, and one session's requests one after
// the other (the time each request takes). x_bare is the time against the bare libcurl
// loop of the same shape with a reused handle (both transports keep their connections),
// cpu_x_bare the same for the CPU of the whole process (the in-process server's share
// included, the same in every loop); extra_us is the time per request above it. The
// loop with a new handle per request shows what a connection per request costs.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fake_backend/loopback_bind.h"
#include "http/http_session.h"
#include "http/text_decoding.h"

namespace {

constexpr int kSessions = 20;
constexpr int kRequests = 1000;
constexpr int kSerialRequests = 200;
const std::string kPage = "<html><head><title>ok</title></head><body>ok</body></html>";

class Server {
public:
    Server() {
        server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
        server_.Get("/small", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPage, "text/html"); });
        port_ = vesk::fake::bindLoopback(server_);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Server() {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/small"; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

Server& server() {
    static Server s;
    return s;
}

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// One plain GET on a handle, the way a program using libcurl directly would.
bool bareGet(CURL* h, const std::string& url) {
    std::string body;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    return curl_easy_perform(h) == CURLE_OK && body == kPage;
}

// A worker's loop over its share of the requests; returns how many went wrong.
using Loop = std::function<int(int requests, const std::string& url)>;

int bareReused(int requests, const std::string& url) {
    CURL* h = curl_easy_init();
    int bad = 0;
    for (int i = 0; i < requests; ++i) bad += !bareGet(h, url);
    curl_easy_cleanup(h);
    return bad;
}

int bareFresh(int requests, const std::string& url) {
    int bad = 0;
    for (int i = 0; i < requests; ++i) {
        CURL* h = curl_easy_init();
        bad += !bareGet(h, url);
        curl_easy_cleanup(h);
    }
    return bad;
}

Loop sessionLoop(vesk::AccessMode mode) {
    return [mode](int requests, const std::string& url) {
        vesk::HttpSession s;
        int bad = 0;
        for (int i = 0; i < requests; ++i) bad += s.fetch(mode, url, "", vesk::TextCharset::Gbk) != kPage;
        return bad;
    };
}

// CPU seconds of the whole process so far: user and kernel.
struct Cpu {
    double user = 0;
    double system = 0;
};

Cpu processCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {seconds(u.ru_utime), seconds(u.ru_stime)};
}

struct Round {
    double wall = 0;  // seconds
    Cpu cpu;          // seconds, the in-process server's share included
};

// One round: `sessions` workers in parallel, `total` requests in all.
Round round(const Loop& loop, int sessions, int total, int& bad) {
    const std::string url = server().url();
    std::atomic<int> failures{0};
    const Cpu cpuBefore = processCpu();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int i = 0; i < sessions; ++i)
        workers.emplace_back([&] { failures += loop(total / sessions, url); });
    for (std::thread& t : workers) t.join();
    bad = failures.load();
    Round r;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Cpu cpuAfter = processCpu();
    r.cpu = {cpuAfter.user - cpuBefore.user, cpuAfter.system - cpuBefore.system};
    return r;
}

// The best wall time and the least CPU of a round of each baseline, measured once
// (when its own benchmark ran, or here on first need).
struct Best {
    double wall = 1e9;
    double cpu = 1e9;
    void add(const Round& r) {
        wall = std::min(wall, r.wall);
        cpu = std::min(cpu, r.cpu.user + r.cpu.system);
    }
};

std::map<std::string, Best>& baselines() {
    static std::map<std::string, Best> b;
    return b;
}

Best baseline(const std::string& name, const Loop& loop, int sessions, int total) {
    auto& b = baselines();
    if (!b.count(name)) {
        int bad = 0;
        Best best;
        for (int i = 0; i < 3; ++i) best.add(round(loop, sessions, total, bad));
        b[name] = best;
    }
    return b[name];
}

void run(benchmark::State& state, const Loop& loop, int sessions, int total, const std::string& name,
         const std::string& baselineName, const Loop& baselineLoop) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    double seconds = 0;
    Cpu cpu;
    Best best;
    int bad = 0;
    for (auto _ : state) {
        const Round r = round(loop, sessions, total, bad);
        state.SetIterationTime(r.wall);
        seconds += r.wall;
        cpu.user += r.cpu.user;
        cpu.system += r.cpu.system;
        best.add(r);
        if (bad) {
            state.SkipWithError("some requests failed");
            return;
        }
    }
    const double rounds = static_cast<double>(state.iterations());
    if (name == baselineName) baselines()[name] = best;
    state.counters["req_per_s"] = benchmark::Counter(total * rounds, benchmark::Counter::kIsRate);
    state.counters["us_per_req"] = seconds / rounds * 1e6 / total;
    state.counters["cpu_us_per_req"] = (cpu.user + cpu.system) / rounds * 1e6 / total;
    state.counters["sys_share"] = cpu.system / (cpu.user + cpu.system);
    const Best base = baseline(baselineName, baselineLoop, sessions, total);
    state.counters["x_bare"] = best.wall / base.wall;
    state.counters["cpu_x_bare"] = best.cpu / base.cpu;
    // Time per request above the baseline, as one session sees it.
    state.counters["extra_us"] = (best.wall - base.wall) * 1e6 / (static_cast<double>(total) / sessions);
}

void BM_Parallel_BareReused(benchmark::State& s) {
    run(s, bareReused, kSessions, kRequests, "par-reused", "par-reused", bareReused);
}
void BM_Parallel_BareFresh(benchmark::State& s) {
    run(s, bareFresh, kSessions, kRequests, "par-fresh", "par-fresh", bareFresh);
}
void BM_Parallel_Mode2(benchmark::State& s) {
    run(s, sessionLoop(vesk::AccessMode::Mode2), kSessions, kRequests, "par-mode2", "par-reused", bareReused);
}
void BM_Parallel_Mode1(benchmark::State& s) {
    run(s, sessionLoop(vesk::AccessMode::Mode1), kSessions, kRequests, "par-mode1", "par-reused", bareReused);
}
void BM_Serial_BareReused(benchmark::State& s) {
    run(s, bareReused, 1, kSerialRequests, "ser-reused", "ser-reused", bareReused);
}
void BM_Serial_BareFresh(benchmark::State& s) {
    run(s, bareFresh, 1, kSerialRequests, "ser-fresh", "ser-fresh", bareFresh);
}
void BM_Serial_Mode2(benchmark::State& s) {
    run(s, sessionLoop(vesk::AccessMode::Mode2), 1, kSerialRequests, "ser-mode2", "ser-reused", bareReused);
}
void BM_Serial_Mode1(benchmark::State& s) {
    run(s, sessionLoop(vesk::AccessMode::Mode1), 1, kSerialRequests, "ser-mode1", "ser-reused", bareReused);
}

// Few rounds: every request of the fresh-handle loops leaves a closed connection behind.
#define HTTP_BENCH(fn) BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)
HTTP_BENCH(BM_Parallel_BareReused);
HTTP_BENCH(BM_Parallel_Mode2);
HTTP_BENCH(BM_Parallel_BareFresh);
HTTP_BENCH(BM_Parallel_Mode1);
HTTP_BENCH(BM_Serial_BareReused);
HTTP_BENCH(BM_Serial_Mode2);
HTTP_BENCH(BM_Serial_BareFresh);
HTTP_BENCH(BM_Serial_Mode1);

} // namespace

BENCHMARK_MAIN();
