// The batch tools without a window: the program's four batch subcommands on a
// configuration of three sites of one back end. Rows 1 and 2 are ticked; row 2 has a
// wrong password; row 3 is another good account, not ticked.

#include "cli_fixture.h"

#include "cms/column_list.h"

namespace vesk {
namespace {

class CliBatch : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        backend->addUser({"editor", "right"});
        backend->addUser({"third", "secret"});
        good = test::SiteBuilder(*backend);
        wrong = test::SiteBuilder(*backend).user("editor", "wrong");
        third = test::SiteBuilder(*backend).user("third").with([](SiteConfig& s) { s.enabled = false; });
    }
    void writeSites() { CliTest::writeSites({good, wrong, third}); }

    int runCli(const std::vector<std::string>& args) {
        std::vector<std::string> all{args.front(), "--config", configPath};
        all.insert(all.end(), args.begin() + 1, args.end());
        return waitFor(startCli(all, dir));
    }
    std::vector<std::string> loginUsers() const {
        std::vector<std::string> users;
        for (const fake::LoginAttempt& a : backend->logins()) users.push_back(a.user);
        return users;
    }
    // Everything after the first line that is not a row.
    std::string summary() const {
        const std::string text = out();
        size_t at = 0;
        while (at < text.size() && std::count(text.begin() + at, text.begin() + text.find('\n', at), '\t') == 2)
            at = text.find('\n', at) + 1;
        return text.substr(at);
    }
    static std::string utf8(const std::string& gbk) { return GbkToUtf8(gbk); }
    static bool hasLine(const std::string& text, const std::string& line) {
        return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
    }
    // A row of the output: any time, then label TAB message.
    static bool hasRow(const std::string& text, const std::string& label, const std::string& message) {
        return text.find("\t" + label + "\t" + message + "\n") != std::string::npos;
    }

    SiteConfig good, wrong, third;
};

TEST_F(CliBatch, TheScopeChoosesTheSites) {
    writeSites();
    struct Case {
        std::vector<std::string> scope;
        std::vector<std::string> contacted;
    };
    const Case cases[] = {
        {{}, {"admin", "editor"}},
        {{"--scope", "ticked"}, {"admin", "editor"}},
        {{"--scope", "all"}, {"admin", "editor", "third"}},
        {{"--scope", "3"}, {"third"}},
    };
    for (const Case& k : cases) {
        std::vector<std::string> args{"columns"};
        args.insert(args.end(), k.scope.begin(), k.scope.end());
        backend->clearRecords();
        EXPECT_EQ(runCli(args), 0) << err();
        EXPECT_EQ(loginUsers(), k.contacted) << (k.scope.empty() ? "default" : k.scope.back());
    }
}

// The read stores each new tree (ticks kept by id), prints its columns, and leaves
// alone the site whose login failed.
TEST_F(CliBatch, ColumnsStoresAndPrintsTheTreesRead) {
    const ColumnTree oldGood{{"国际新闻[3]", 3, -1, true, ColumnNode::kTicked}, {"旧[99]", 99, -1, true, ColumnNode::kTicked}};
    const ColumnTree oldWrong{{"旧[50]", 50, -1, true, ColumnNode::kTicked}};
    struct Case {
        const char* name;
        std::vector<std::string> flags;
        const char* ticked;  // row 1's column ids afterwards
    };
    const Case cases[] = {
        {"TicksKept", {}, "3"},
        {"TickAll", {"--tick-all"}, "2,3,4,5,6"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        good.columnTree = oldGood;
        good.columnIds = "3,99";
        wrong.columnTree = oldWrong;
        wrong.columnIds = "50";
        writeSites();
        std::vector<std::string> args{"columns"};
        args.insert(args.end(), k.flags.begin(), k.flags.end());
        EXPECT_EQ(runCli(args), 0) << err();

        const std::string key = SiteKey(good);
        const std::string text = out();
        EXPECT_TRUE(hasRow(text, utf8(key), utf8("正在读取第 1 个站点"))) << text;
        EXPECT_TRUE(hasRow(text, utf8(SiteKey(wrong)), utf8("正在读取第 2 个站点"))) << text;
        for (const char* line : {"\t1\t0\t0\t新闻中心", "\t2\t1\t1\t国内新闻", "\t4\t0\t1\t体育", "\t5\t7\t1\t手机", "\t8\t0\t0\t专题"})
            EXPECT_TRUE(hasLine(text, utf8(key + line))) << line << "\n" << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 8 + 2) << "two rows, eight columns, two summary lines";
        EXPECT_TRUE(hasLine(summary(), utf8(batchColumnReadDoneMessage()))) << text;
        EXPECT_TRUE(hasLine(summary(), utf8(good.domain + " 登录失败"))) << text;

        const std::vector<SiteConfig> saved = savedSites();
        ASSERT_EQ(saved.size(), 3u);
        ASSERT_EQ(saved[0].columnTree.size(), 8u);
        const ColumnNode& second = saved[0].columnTree[1];
        EXPECT_EQ(second.text, "国内新闻[2]");
        EXPECT_EQ(second.parent, 0);
        EXPECT_EQ(saved[0].columnIds, k.ticked);
        EXPECT_EQ(saved[1].columnTree, oldWrong);
        EXPECT_EQ(saved[1].columnIds, "50");
        EXPECT_TRUE(saved[2].columnTree.empty()) << "not in scope";
    }
}

// The login succeeds and the column menu fails or holds no column: the stored tree and
// the publishing columns stay as they were, and the site is named with the reason.
TEST_F(CliBatch, ColumnsKeepTheTreeOfASiteWhoseMenuFails) {
    struct Case {
        const char* name;
        fake::Fault fault;
        const char* failure;
    };
    const Case cases[] = {
        {"Dropped", fake::Fault::drop(), " 读取栏目列表失败：无法连接服务器或连接中断"},
        {"NoColumn", fake::Fault::noMarker(), " 读取栏目列表失败：栏目列表页面中没有栏目"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        good.columnTree = {{"国内新闻[2]", 2, -1, true, ColumnNode::kTicked}};
        good.columnIds = "2";
        writeSites();
        const std::string before = config();
        backend->clearFaults();
        backend->setFault("ListEnews.php", k.fault);
        EXPECT_EQ(runCli({"columns"}), 0) << err();
        EXPECT_TRUE(hasLine(summary(), utf8(good.domain + k.failure))) << out();
        EXPECT_TRUE(hasLine(summary(), utf8(good.domain + " 登录失败"))) << out();
        EXPECT_EQ(config(), before) << "nothing read, nothing written";
        const std::vector<SiteConfig> saved = savedSites();
        EXPECT_EQ(saved[0].columnTree, good.columnTree);
        EXPECT_EQ(saved[0].columnIds, "2");
    }
}

// A column name from the back end that holds a line break and tabs stays in its field
// of its own line: it cannot forge a column row.
TEST_F(CliBatch, ColumnsPrintNamesWithoutControlCharacters) {
    const std::string key = SiteKey(good);
    const int id = backend->addColumn({0, 0, "甲\r\n" + key + "\t99\t0\t1\t伪", true});
    writeSites();
    EXPECT_EQ(runCli({"columns", "--scope", "1"}), 0) << err();
    const std::string text = out();
    EXPECT_TRUE(hasLine(text, utf8(key + "\t" + std::to_string(id) + "\t0\t1\t甲  " + key + " 99 0 1 伪"))) << text;
    EXPECT_EQ(text.find(utf8(key + "\t99\t")), std::string::npos) << text;
}

TEST_F(CliBatch, ColumnsSkipsTheSitesAlreadyRead) {
    good.columnTree = {{"体育[4]", 4, -1, true, ColumnNode::kTicked}};
    writeSites();
    const std::string before = config();
    EXPECT_EQ(runCli({"columns", "--skip-read"}), 0) << err();
    EXPECT_EQ(loginUsers(), std::vector<std::string>{"editor"});
    EXPECT_EQ(config(), before) << "nothing read, nothing written";
}

// The trees cannot be stored: with their side files' folder blocked, or on a full disk.
// The configuration stays as it was, ticks included (a save is whole or nothing), and
// the last words say the trees were not stored.
TEST_F(CliBatch, ColumnsThatCannotBeStoredExitWithThree) {
    for (const bool fullDisk : {false, true}) {
        SCOPED_TRACE(fullDisk ? "FullDisk" : "SideFolderBlocked");
        writeSites();
        const std::string before = config();
        const std::string blocker = fullDisk ? "" : dir.write("inibin", "a file where the side files' folder goes");
        const Child c = fullDisk ? startCliWithFileLimit({"columns", "--config", configPath, "--tick-all"}, dir, before.size())
                                 : startCli({"columns", "--config", configPath, "--tick-all"}, dir);
        EXPECT_EQ(waitFor(c), 3);
        const int error = fullDisk ? EFBIG : ENOTDIR;
        EXPECT_NE(err().find(utf8("配置文件无法写入：" + fs::fromNative(configPath) + "（" + fs::errorText(error) + "）")),
                  std::string::npos)
            << err();
        EXPECT_EQ(config(), before);
        EXPECT_FALSE(hasLine(summary(), utf8(batchColumnReadDoneMessage()))) << out();
        EXPECT_TRUE(hasLine(summary(), utf8("批量读取完成！但站点配置无法写入，读到的栏目列表没有保存"))) << out();
        if (!blocker.empty()) {
            ASSERT_TRUE(fs::removeFile(fs::fromNative(blocker)));
        }
    }
}

// `columns > /dev/full`: the list is lost, which the exit status and standard error
// say; the trees read are stored all the same.
TEST_F(CliBatch, ColumnsThatCannotBePrintedExitWithThree) {
    writeSites();
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const Child c = startCli({"columns", "--config", configPath}, dir, {}, full);
    ::close(full);
    EXPECT_EQ(waitFor(c), 3);
    EXPECT_NE(err().find(utf8("standard output could not be written (" + fs::errorText(ENOSPC) + ")")), std::string::npos)
        << err();
    EXPECT_EQ(savedSites()[0].columnTree.size(), 8u);
}

// The row the window left current (现行项) is written back as it was by the column
// read's save (the run's is in cli_test).
TEST_F(CliBatch, TheColumnReadKeepsTheCurrentRow) {
    writeSites();
    setCurrentRow(1);
    EXPECT_EQ(runCli({"columns", "--tick-all"}), 0) << err();
    EXPECT_NE(config().find("\r\n现行项=1\r\n"), std::string::npos);
}

TEST_F(CliBatch, DeleteArticlesAndColumnsPrintTheirCountsAndSummary) {
    for (int i = 0; i < 3; ++i) backend->addArticle(4, "文" + std::to_string(i));
    writeSites();
    const std::string d = good.domain;

    EXPECT_EQ(runCli({"delete-articles", "--from", "3", "--to", "1", "--column", "4", "--refresh"}), 0) << err();
    EXPECT_TRUE(backend->liveArticles().empty());
    std::string text = out();
    EXPECT_TRUE(hasRow(text, utf8(SiteKey(good)), utf8("登录中..."))) << text;
    EXPECT_TRUE(hasRow(text, utf8(SiteKey(good)), utf8("删除成功 3；失败 0"))) << text;
    // The counts of each request come at every hundredth and at the site's end only.
    EXPECT_FALSE(hasRow(text, utf8(SiteKey(good)), utf8("删除成功 1；失败 0"))) << text;
    EXPECT_TRUE(hasRow(text, utf8(SiteKey(wrong)), utf8("登录中..."))) << text;
    EXPECT_EQ(summary(), utf8("全部删除完成！\n" + d + " 删除成功 3；失败 0；已刷新栏目和首页\n" + d + " 登录失败\n"));
    EXPECT_FALSE(backend->refreshes().empty());

    // Column 9 does not exist; 8 does.
    EXPECT_EQ(runCli({"delete-columns", "--from", "9", "--to", "8", "--scope", "1"}), 0) << err();
    EXPECT_EQ(summary(), utf8("全部删除完成！\n" + d + " 删除成功 1；失败 1\n"));
    for (const fake::Column& c : backend->columns()) EXPECT_NE(c.id, 8);
}

TEST_F(CliBatch, CreateColumnsFromANamesFileInEitherEncoding) {
    writeSites();
    struct Case {
        const char* name;
        std::string file;  // bytes
        std::vector<std::string> flags;
        std::vector<std::pair<std::string, std::string>> created;  // user, name
        std::string summary;
    };
    const std::string d = good.domain;
    const Case cases[] = {
        {"Utf8", utf8("新闻\n科学\n"), {}, {{"admin", "新闻"}, {"admin", "科学"}},
         "全部创建完成！\n" + d + " 创建成功 2；失败 0\n" + d + " 登录失败\n"},
        {"Gbk", "天文\r\n地理", {}, {{"admin", "天文"}, {"admin", "地理"}},
         "全部创建完成！\n" + d + " 创建成功 2；失败 0\n" + d + " 登录失败\n"},
        // One name a site, in turn across the sites.
        {"PerSite", utf8("历史\r\n化学\r\n"), {"--per-site", "1-1", "--scope", "all"}, {{"admin", "历史"}, {"third", "化学"}},
         "全部创建完成！\n" + d + " 创建成功 1；失败 0\n" + d + " 登录失败\n" + d + " 创建成功 1；失败 0\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        backend->clearRecords();
        std::vector<std::string> args{"create-columns", "--names", dir.write("names.txt", k.file), "--parent", "0",
                                      "--terminal", "--article-model"};
        args.insert(args.end(), k.flags.begin(), k.flags.end());
        EXPECT_EQ(runCli(args), 0) << err();
        std::vector<std::pair<std::string, std::string>> created;
        for (const fake::ColumnPost& p : backend->columnPosts()) {
            EXPECT_TRUE(p.accepted);
            EXPECT_EQ(p.form.value("modid"), "7");
            EXPECT_EQ(p.form.value("islast"), "1");
            created.emplace_back(p.user, p.form.value("classname"));
        }
        EXPECT_EQ(created, k.created);
        EXPECT_EQ(summary(), utf8(k.summary)) << out();
    }
}

TEST_F(CliBatch, ASignalStopsTheOperationWithTheSummarySoFar) {
    writeSites();
    backend->setFault("ecmsinfo.php", fake::Fault::delayFor(std::chrono::milliseconds(10)));
    const Child c = startCli({"delete-articles", "--config", configPath, "--from", "1", "--to", "100000", "--column", "4"}, dir);
    ASSERT_TRUE(waitUntil([&] { return backend->deletions().size() >= 5; }));
    kill(c.pid, SIGTERM);
    EXPECT_EQ(waitFor(c), 0) << err();
    const size_t tried = backend->deletions().size();
    EXPECT_LT(tried, 100000u);
    // The stop ends the batch: the second ticked site is never started.
    const std::string told = summary();
    EXPECT_EQ(told.rfind(utf8("全部删除完成！\n" + good.domain + " 删除成功 0；失败 "), 0), 0u) << told;
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 2) << told;
    EXPECT_EQ(loginUsers(), std::vector<std::string>{"admin"});
}

// The refresh after a stop waits on a back end that never answers: a second signal
// ends it, through the summary.
TEST_F(CliBatch, ASecondSignalEndsTheRefresh) {
    writeSites();
    backend->setFault("ecmsinfo.php", fake::Fault::delayFor(std::chrono::milliseconds(10)));
    backend->setFault("ecmschtml.php", fake::Fault::hang());
    const Child c = startCli({"delete-articles", "--config", configPath, "--from", "1", "--to", "100000", "--column",
                              "4", "--refresh"},
                             dir);
    ASSERT_TRUE(waitUntil([&] { return backend->deletions().size() >= 5; }));
    kill(c.pid, SIGINT);
    ASSERT_TRUE(waitUntil([&] { return !backend->requestsTo("ecmschtml.php").empty(); }));
    kill(c.pid, SIGTERM);
    const bool ended = waitUntil([&] { return waitpid(c.pid, nullptr, WNOHANG) == c.pid; });
    if (!ended) {
        kill(c.pid, SIGKILL);  // the refresh would have waited on
        waitpid(c.pid, nullptr, 0);
    }
    ASSERT_TRUE(ended) << "a second signal did not end the refresh";
    const std::string told = summary();
    EXPECT_EQ(told.rfind(utf8("全部删除完成！\n" + good.domain + " 删除成功 0；失败 "), 0), 0u) << told;
    EXPECT_NE(told.find(utf8("；刷新栏目和首页已停止\n")), std::string::npos) << told;
    EXPECT_EQ(backend->requestsTo("ecmschtml.php").size(), 1u);
}

} // namespace
} // namespace vesk
