// Runs over article folders, records and back ends that would make a careless run post
// the wrong files, never stop, or fail without a word.

#include <algorithm>
#include <cerrno>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "article/article_source.h"
#include "http/http_session.h"
#include "support/loopback_server.h"
#include "support/sparse_file.h"

#include "run_fixture.h"

namespace vesk {
namespace {

using test::RunFixture;
using Clock = std::chrono::steady_clock;

std::string kStopped(int n) { return "已停止更新，本次成功更新 " + std::to_string(n) + " 篇"; }

std::multiset<std::string> postedBodies(const fake::FakeBackend& site) {
    std::multiset<std::string> bodies;
    for (const auto& a : site.articles()) bodies.insert(a.form.value("newstext"));
    return bodies;
}

// The article folder is the program folder and everything in it goes: the
// configuration (every site's password), the failure dump and the time-point file
// must still neither be posted nor deleted.
TEST_F(RunFixture, TheProgramsOwnFilesAreNeitherPostedNorDeleted) {
    auto& site = addBackend();
    configPath = fs::joinPath(programDir, "Vesk·Tessivane.ini");
    const std::vector<std::string> own = {configPath, fs::joinPath(programDir, "登录失败.htm"),
                                          fs::joinPath(programDir, "时间点.计划任务")};
    for (const std::string& path : own) ASSERT_TRUE(fs::writeFile(path, "密码=secret"));
    ASSERT_TRUE(fs::writeFile(fs::joinPath(programDir, "文章.txt"), "正文"));
    SiteConfig config = siteOn(site, "admin", programDir);
    config.fileFilter = "*.*";
    config.deleteAfterPost = true;
    const int row = addSite(config);

    EXPECT_EQ(run().end.totalPosted, 1);
    EXPECT_EQ(postedBodies(site), std::multiset<std::string>{"正文"});
    for (const std::string& path : own) EXPECT_TRUE(fs::isRegularFile(path)) << path;
    EXPECT_FALSE(fs::exists(fs::joinPath(programDir, "文章.txt")));
    EXPECT_EQ(observer.count(label(row), "读取待更新文章列表成功，总共 1 篇文章！当前设置本站点更新本次读取到的所有文章"), 1);
}

// A GBK name from a Windows archive, a UTF-8 name that reads the same and a name with
// a stray byte: each file is posted once with its own body and deleted.
TEST_F(RunFixture, NamesThatAreNotUtf8ArePostedOnceAndTheirOwnFileDeleted) {
    auto& site = addBackend();
    const std::string folder = articleFolder("a", 0);
    dir.write("a/春天.txt", "gbk");  // GBK bytes in this source
    dir.write("a/" + GbkToUtf8("春天.txt"), "utf8");
    dir.write("a/\xFF.txt", "stray");
    SiteConfig config = siteOn(site, "admin", folder);
    config.deleteAfterPost = true;
    const int row = addSite(config);

    EXPECT_EQ(run().end.totalPosted, 3);
    EXPECT_EQ(postedBodies(site), (std::multiset<std::string>{"gbk", "stray", "utf8"}));
    std::multiset<std::string> titles;
    for (const auto& a : site.articles()) titles.insert(a.form.value("title"));
    EXPECT_EQ(titles, (std::multiset<std::string>{"?", "春天", "春天"}));
    EXPECT_TRUE(fs::listFolder({dir.file("a")}).empty());
    for (const std::string& m : observer.messages(label(row))) EXPECT_EQ(m.rfind("文章不存在：", 0), std::string::npos) << m;
}

TEST_F(RunFixture, FilesOfBlanksAreNoArticles) {
    auto& site = addBackend();
    const std::string folder = articleFolder("a", 0);
    const std::vector<std::pair<std::string, std::string>> blanks = {
        {"空.txt", ""}, {"换行.txt", "\r\n\r\n\n"}, {"空格.txt", " \t \t"}, {"全角.txt", "　　\r\n　"}};
    for (const auto& [name, bytes] : blanks) ASSERT_TRUE(fs::writeFile(fs::joinPath(folder, name), bytes));
    ASSERT_TRUE(fs::writeFile(fs::joinPath(folder, "正文.txt"), "　正文"));
    const int row = addSite(siteOn(site, "admin", folder));

    EXPECT_EQ(run().end.totalPosted, 1);
    EXPECT_EQ(postedBodies(site), std::multiset<std::string>{"　正文"});
    for (const auto& blank : blanks)
        EXPECT_EQ(observer.count(label(row), "文章不存在：" + fs::joinPath(folder, blank.first)), 1) << blank.first;
}

// An article far larger than any real one (a sparse file of 2 GB, or one byte over the
// limit) is skipped with a row before a byte of it is read; the site goes on with its
// other articles and the other site is not touched.
TEST_F(RunFixture, AnOversizedArticleIsSkippedWithARowAndTheRunGoesOn) {
    auto& first = addBackend();
    auto& second = addBackend();
    const std::string folder = articleFolder("a", 1);
    const std::string giant = fs::joinPath(folder, "巨大.txt");
    const std::string justOver = fs::joinPath(folder, "略大.txt");
    ASSERT_TRUE(test::makeSparseFile(fs::toNative(giant), std::uint64_t{2} << 30));
    ASSERT_TRUE(test::makeSparseFile(fs::toNative(justOver), kMaxArticleBytes + 1));
    const int row = addSite(siteOn(first, "admin", folder));
    const int other = addSite(siteOn(second, "admin", articleFolder("b", 2)));

    EXPECT_EQ(run().end.totalPosted, 3);
    EXPECT_EQ(first.articles().size(), 1u);
    EXPECT_EQ(second.articles().size(), 2u);
    EXPECT_EQ(observer.count(label(row), "文章已跳过：" + giant + "（文件过大：2048 MB，上限 8 MB）"), 1);
    EXPECT_EQ(observer.count(label(row), "文章已跳过：" + justOver + "（文件过大：8.1 MB，上限 8 MB）"), 1);
    EXPECT_EQ(observer.count(label(row), kStopped(1)), 1);
    EXPECT_EQ(observer.count(label(other), kStopped(2)), 1);
}

// Intervals of 3,000,000 s or 1e30 s are long pauses, not none; a stop still ends them
// at once.
TEST_F(RunFixture, HugeIntervalsPauseUntilAStop) {
    struct Case {
        const char* name;
        bool synchronous;
        float siteInterval;
        const char* loopInterval;
        bool stopTheSiteOnly;
    };
    const Case cases[] = {
        {"SiteInterval", false, 3e6f, "0.01", false},
        {"SiteIntervalOf1e30", false, 1e30f, "0.01", false},
        {"SiteIntervalEndedByTheSitesStop", false, 3e6f, "0.01", true},
        {"LoopInterval", true, 0, "3000000", false},
        {"LoopIntervalOf1e30", true, 0, "1e30", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& backend = addBackend();
        observer.clear();
        sites.clear();
        const int row = addSite(siteOn(backend, "admin", articleFolder(c.name, 3)));
        updateSite(row, [&](SiteConfig& s) { s.intervalMin = s.intervalMax = c.siteInterval; });
        options.sync = c.synchronous;
        options.setInterval(c.loopInterval);

        UpdateRunController controller(sites, options, log, observer, programDir);
        ASSERT_TRUE(controller.start(StartTrigger::LeftClick));
        for (int i = 0; i < 500 && backend.articles().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(backend.articles().size(), 1u);  // pausing, not posting back to back
        const auto stopAt = Clock::now();
        if (c.stopTheSiteOnly) controller.requestSiteStop(id(row));
        else controller.requestStop();
        const RunEnd end = observer.waitForEnd();
        controller.waitUntilIdle();
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - stopAt).count(), 5.0);
        EXPECT_EQ(end.totalPosted, 1);
        EXPECT_EQ(observer.count(label(row), kStopped(1)), 1);
    }
}

// A back end whose login page announces 70 MiB: each try is given up with the
// transport's reason in a row of its own, before the usual row of the failed try.
TEST_F(RunFixture, AnAnswerTooLargeIsToldInTheSitesRows) {
    test::LoopbackServer server;
    server.route("/e/admin/ecmsadmin.php", [](const httplib::Request&, httplib::Response& res) {
        static const std::string piece(64 * 1024, 'a');
        res.set_content_provider(70u << 20, "text/html", [](std::size_t, std::size_t length, httplib::DataSink& sink) {
            return sink.write(piece.data(), std::min(piece.size(), length));
        });
    });
    server.start();
    const std::string tooLarge = fetchFailureText(FetchFailure::TooLarge);
    const std::string retry = "登录失败，正在重试..";
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        options.mode = mode;
        observer.clear();
        sites.clear();
        SiteConfig config = test::SiteBuilder("127.0.0.1:" + std::to_string(server.port()), fake::Options{})
                                .articles(articleFolder("a", 1))
                                .quiet();
        config.password = "secret";
        const int row = addSite(config);
        run();
        std::vector<std::string> rows = observer.messages(label(row));
        rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const std::string& m) { return m != tooLarge && m != retry; }),
                   rows.end());
        EXPECT_EQ(rows, (std::vector<std::string>{tooLarge, retry, tooLarge, retry, tooLarge, retry}));
        EXPECT_EQ(observer.count(label(row), "经过多次重试依然登录失败！将被忽略更新！"), 1);
    }
}

// The posted file cannot be deleted (a folder stands in its place by the time the site
// has taken it): the row says so, with the reason, since the next run would post it
// again.
TEST_F(RunFixture, APostedFileThatCannotBeDeletedIsTold) {
    auto& site = addBackend();
    const std::string folder = articleFolder("a", 1);
    const std::string path = fs::joinPath(folder, "文章1.txt");
    SiteConfig config = siteOn(site, "admin", folder);
    config.deleteAfterPost = true;
    const int row = addSite(config);
    site.setRequestListener([&](const fake::RecordedRequest& r) {
        if (r.target.find("ecmsinfo.php") != std::string::npos && fs::removeFile(path)) fs::createDirectories(path);
    });
    EXPECT_EQ(run().end.totalPosted, 1);
    EXPECT_EQ(observer.count(label(row), "文章已发布但无法删除：" + path + "（" + fs::errorText(EISDIR) + "）"), 1);
    EXPECT_EQ(observer.count(label(row), kStopped(1)), 1);
}

// The file of an article the site has taken is gone before anything else happens: its
// row (a write that could fail or block) and its refresh come after, so nothing can
// leave it in place to be posted again.
TEST_F(RunFixture, APostedFileIsDeletedBeforeItsRowAndItsRefresh) {
    auto& site = addBackend();
    SiteConfig config = siteOn(site, "admin", articleFolder("a", 2));
    config.deleteAfterPost = true;
    config.refreshMode = RefreshMode::AfterEach;
    const int row = addSite(config);
    options.sync = true;  // rows reach the hook on the posting thread, as they are written
    std::vector<std::size_t> filesAtItsRow;
    observer.onRow = [&](const LogRow& r) {
        if (r.message.rfind("已成功更新 ", 0) == 0) filesAtItsRow.push_back(fs::listFolder({dir.file("a")}).size());
    };
    EXPECT_EQ(run().end.totalPosted, 2);
    EXPECT_EQ(filesAtItsRow, (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(observer.count(label(row), kStopped(2)), 1);
}

TEST_F(RunFixture, ALogThatCannotBeMadeIsToldAndTheRunGoesOn) {
    auto& site = addBackend();
    ASSERT_TRUE(fs::writeFile(RunLog::folderOf(programDir), "a file where the log folder should be"));
    addSite(siteOn(site, "admin", articleFolder("a", 1)));
    EXPECT_EQ(run().end.totalPosted, 1);
    const std::vector<std::string> global = observer.messages("全局");
    ASSERT_GE(global.size(), 2u);
    EXPECT_EQ(global[0].rfind("站群更新开始", 0), 0u);
    const std::string prefix = "日志文件无法写入：" + RunLog::folderOf(programDir) + "/";
    const std::string reason = "（" + fs::errorText(ENOTDIR) + "）";
    EXPECT_EQ(global[1].rfind(prefix, 0), 0u) << global[1];
    EXPECT_TRUE(global[1].ends_with(".txt" + reason)) << global[1];
    EXPECT_EQ(log.failure(), global[1]);
}

} // namespace
} // namespace vesk
