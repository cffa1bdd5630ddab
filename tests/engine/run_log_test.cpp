#include "engine/run_log.h"

#include <future>
#include <gtest/gtest.h>
#include <thread>

#include "platform/file_system.h"
#include "support/temp_dir.h"
#include "text/charset.h"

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
    EXPECT_EQ(log.rows().size(), 3u);
}

TEST(RunLog, NewRunClearsRowsAndEmptiesAnExistingFile) {
    test::TempDir dir;
    RunLog log;
    const std::string programDir = fs::fromNative(dir.path());
    const DateTime start{2026, 1, 2, 3, 4, 5};
    log.open(programDir, start);
    log.line("first", "全局");
    const std::string path = log.open(programDir, start);
    EXPECT_TRUE(log.rows().empty());
    log.line("second", "全局");
    log.close();
    std::string bytes;
    ASSERT_TRUE(fs::readFile(path, bytes));
    EXPECT_EQ(bytes.find("first"), std::string::npos);
    EXPECT_NE(bytes.find("second"), std::string::npos);
}

TEST(RunLog, WithoutAFolderTheRunGoesOnWithRowsOnly) {
    test::TempDir dir;
    dir.write("blocker", "a file where the program folder should be");
    RecordingObserver observer;
    RunLog log(&observer);
    EXPECT_EQ(log.open(fs::fromNative(dir.file("blocker")), DateTime{}), "");
    log.line("still shown", "全局");
    EXPECT_EQ(observer.rows.size(), 1u);
    EXPECT_EQ(observer.openedPath, "");
    EXPECT_EQ(log.path(), "");
}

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
        auto probe = std::async(std::launch::async, [this] { return log->rows().size(); });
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

} // namespace
} // namespace vesk
