#include "engine/run_log.h"

#include <csignal>
#include <cstdio>
#include <future>
#include <gtest/gtest.h>
#include <set>
#ifndef _WIN32  // a file-size limit needs setrlimit, a kill needs fork
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <thread>

#include "platform/file_system.h"
#include "support/temp_dir.h"
#include "text/charset.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

struct RecordingObserver : RunObserver {
    std::mutex mutex;
    std::vector<LogRow> rows;
    std::string openedPath = "(not opened)";
    void logOpened(const std::string& path) override {
        std::lock_guard lock(mutex);
        openedPath = path;
        rows.clear();
    }
    void logRow(const LogRow& row) override {
        std::lock_guard lock(mutex);
        rows.push_back(row);
    }
};

TEST(RunLog, FileNamedAfterTheStartWithTabSeparatedGbkLines) {
    test::TempDir dir;
    RecordingObserver observer;
    RunLog log(&observer);
    const std::string programDir = fs::fromNative(dir.path());
    const std::string path = log.open(programDir, DateTime{2026, 3, 5, 7, 8, 9});
    EXPECT_EQ(path, programDir + "/日志/2026-03-05 07-08-09.txt");
    EXPECT_EQ(observer.openedPath, path);

    log.line("站群更新开始", "全局", DateTime{2026, 3, 5, 7, 8, 9});
    log.line("", "全局", DateTime{2026, 3, 5, 7, 8, 10});
    log.line("登录成功！", "a.com(admin)", DateTime{2026, 3, 5, 7, 8, 11});
    log.close();

    std::string bytes;
    ASSERT_TRUE(fs::readFile(path, bytes));
    EXPECT_EQ(bytes, "07:08:09\t全局\t站群更新开始\r\n" + std::string(35, '-') + "\r\n07:08:11\ta.com(admin)\t登录成功！\r\n");
    ASSERT_EQ(observer.rows.size(), 3u);
    EXPECT_EQ(observer.rows[1].message, "");  // the window shows the empty row too
    EXPECT_EQ(observer.rows[2].label, "a.com(admin)");
}

// Runs started in one second in one program folder (two hosts, or a run right after
// another) never share a file: each takes the next free name, and none is emptied.
TEST(RunLog, RunsStartedInTheSameSecondEachKeepTheirOwnFile) {
    test::TempDir dir;
    const std::string programDir = fs::fromNative(dir.path());
    const DateTime start{2026, 1, 2, 3, 4, 5};
    constexpr int kRuns = 4;
    std::vector<std::unique_ptr<RunLog>> logs;
    for (int i = 0; i < kRuns; ++i) logs.push_back(std::make_unique<RunLog>());
    std::vector<std::string> paths(kRuns);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRuns; ++i)
        threads.emplace_back([&, i] {
            paths[i] = logs[i]->open(programDir, start);
            logs[i]->line("run " + std::to_string(i), "全局");
            logs[i]->close();
        });
    for (auto& t : threads) t.join();
    const std::string base = programDir + "/日志/2026-01-02 03-04-05";
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()),
              (std::set<std::string>{base + ".txt", base + " (2).txt", base + " (3).txt", base + " (4).txt"}));
    for (int i = 0; i < kRuns; ++i) {
        std::string bytes;
        ASSERT_TRUE(fs::readFile(paths[i], bytes));
        EXPECT_TRUE(bytes.ends_with("\t全局\trun " + std::to_string(i) + "\r\n")) << bytes;
        EXPECT_EQ(bytes.find("\r\n"), bytes.size() - 2) << bytes;  // its one row only
        EXPECT_EQ(logs[i]->failure(), "");
    }
    // A new run takes a file of its own again, without the rows written before it.
    logs[0]->line("late row", "全局");
    EXPECT_EQ(logs[0]->open(programDir, start), base + " (5).txt");
    logs[0]->close();
    std::string fifth;
    ASSERT_TRUE(fs::readFile(base + " (5).txt", fifth));
    EXPECT_EQ(fifth, "");
}

TEST(RunLog, WithoutAFolderTheRunGoesOnWithRowsOnly) {
    test::TempDir dir;
    dir.write("blocker", "a file where the program folder should be");
    RecordingObserver observer;
    RunLog log(&observer);
    const std::string programDir = fs::fromNative(dir.file("blocker"));
    EXPECT_EQ(log.open(programDir, DateTime{}), "");
    log.line("still shown", "全局");
    EXPECT_EQ(observer.rows.size(), 1u);
    EXPECT_EQ(observer.openedPath, "");
    EXPECT_EQ(log.path(), "");
    EXPECT_EQ(log.failure(), "日志文件无法写入：" + programDir + "/日志/2000-01-01 00-00-00.txt（" +
                                 fs::errorText(ENOTDIR) + "）");
}

#ifndef _WIN32  // a file-size limit needs setrlimit
// Writes rows under a file-size limit, as a disk that fills up during the run: true
// when the failure was told in one row of its own and every row still came.
bool rowsGoOnAfterAFailedWrite() {
    test::TempDir dir;
    RecordingObserver observer;
    RunLog log(&observer);
    const std::string path = log.open(fs::fromNative(dir.path()), DateTime{2026, 1, 1, 0, 0, 0});
    constexpr rlim_t kLimit = 200;
    const rlimit limit{kLimit, kLimit};
    if (path.empty() || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    for (int i = 0; i < 20; ++i) log.line("第 " + std::to_string(i) + " 行，写到磁盘满为止", "全局");
    log.close();
    const std::string expected = "日志文件无法写入：" + path + "（" + fs::errorText(EFBIG) + "）";
    int told = 0;
    for (const LogRow& row : observer.rows) told += row.message == expected;
    std::string bytes;
    fs::readFile(path, bytes);
    const bool ok = told == 1 && observer.rows.size() == 21 && log.failure() == expected && !bytes.empty() &&
                    bytes.size() <= kLimit;
    if (!ok) std::fprintf(stderr, "told %d, rows %zu, file %zu bytes\n", told, observer.rows.size(), bytes.size());
    return ok;
}

TEST(RunLogDeathTest, AFailedWriteIsToldOnceAndTheRowsGoOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a child of its own: the limit and the ignored signal stay there.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            std::exit(rowsGoOnAfterAFailedWrite() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

// Rows reach the observer in the file's order, and never while the log holds its lock:
// the observer reads the log from another thread during each call.
struct ProbingObserver : RunObserver {
    RunLog* log = nullptr;
    std::vector<std::string> messages;  // one call at a time: no lock needed
    int blocked = 0;
    std::vector<std::future<size_t>> probes;  // a blocked probe may only end after the call
    void logRow(const LogRow& row) override {
        messages.push_back(row.message);
        if (blocked > 0) return;  // one is enough to fail, and each costs a wait
        auto probe = std::async(std::launch::async, [this] { return log->path().size(); });
        if (probe.wait_for(std::chrono::milliseconds(500)) != std::future_status::ready) ++blocked;
        probes.push_back(std::move(probe));
    }
};

TEST(RunLog, WritersFromManyThreadsNeverInterleaveLines) {
    test::TempDir dir;
    ProbingObserver observer;
    RunLog log(&observer);
    observer.log = &log;
    const std::string path = log.open(fs::fromNative(dir.path()), DateTime{2026, 1, 1, 0, 0, 0});
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i) log.line(std::string(50, static_cast<char>('a' + t)), "site");
        });
    for (auto& th : threads) th.join();
    log.close();
    std::string bytes;
    ASSERT_TRUE(fs::readFile(path, bytes));
    std::vector<std::string> fileOrder;
    size_t lines = 0, pos = 0;
    while ((pos = bytes.find("\r\n", pos)) != std::string::npos) {
        ++lines;
        pos += 2;
    }
    EXPECT_EQ(lines, 1600u);
    for (const std::string& line : [&] {
             std::vector<std::string> out;
             size_t b = 0, e;
             while ((e = bytes.find("\r\n", b)) != std::string::npos) {
                 out.push_back(bytes.substr(b, e - b));
                 b = e + 2;
             }
             return out;
         }()) {
        const std::string msg = line.substr(line.rfind('\t') + 1);
        ASSERT_EQ(msg, std::string(50, msg[0]));
        fileOrder.push_back(msg);
    }
    EXPECT_EQ(observer.messages, fileOrder);
    EXPECT_EQ(observer.blocked, 0);
}

#ifndef _WIN32  // a child to kill needs fork
// Rows written from many threads are in the file as soon as their writers are done:
// a process killed right then has lost none of them.
TEST(RunLog, RowsSurviveAKillRightAfterTheyWereWritten) {
    test::TempDir dir;
    const std::string programDir = fs::fromNative(dir.path());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RunLog log;
        log.open(programDir, DateTime{2026, 2, 3, 4, 5, 6});
        std::vector<std::thread> writers;
        for (int t = 0; t < 8; ++t)
            writers.emplace_back([&log, t] {
                for (int i = 0; i < 300; ++i) log.line("第 " + std::to_string(t * 1000 + i) + " 行", "site");
            });
        for (auto& w : writers) w.join();
        const char done = 'x';
        (void)!::write(ready[1], &done, 1);
        for (;;) ::pause();  // killed here, the log never closed
    }
    ::close(ready[1]);
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    std::string bytes;
    ASSERT_TRUE(fs::readFile(programDir + "/日志/2026-02-03 04-05-06.txt", bytes));
    std::set<std::string> messages;
    for (const std::string& line : SplitText(bytes, "\r\n"))
        if (!line.empty()) messages.insert(line.substr(line.rfind('\t') + 1));
    EXPECT_EQ(messages.size(), 2400u);
    EXPECT_TRUE(bytes.ends_with(" 行\r\n"));
}
#endif

} // namespace
} // namespace vesk
