// The headless runner as an operator starts it: a child process on a configuration file.

#include "cli_fixture.h"

#include <regex>

namespace vesk {
namespace {

TEST_F(CliTest, RunPrintsUtf8RowsAndKeepsLearnedDateFormats) {
    writeConfig(2);
    std::string before;
    ASSERT_TRUE(fs::readFile(fs::fromNative(configPath), before));
    const Child c = startCli({"run", "--config", configPath}, dir);
    EXPECT_EQ(waitFor(c), 0) << err();
    EXPECT_EQ(backend->articles().size(), 2u);
    const std::string text = out();
    EXPECT_NE(text.find(GbkToUtf8("\t全局\t站群更新开始，当前时间点是：")), std::string::npos);
    EXPECT_NE(text.find(GbkToUtf8("\t" + backend->domain() + "(admin)\t已停止更新，本次成功更新 2 篇\n")), std::string::npos);
    EXPECT_NE(text.find(GbkToUtf8("更新完成！总更新了 2 篇文章")), std::string::npos);
    // The run log and the learned format of column 2 are kept beside the configuration.
    EXPECT_FALSE(fs::listFiles(fs::joinPath(fs::fromNative(dir.path()), "日志")).empty());
    std::string after;
    ASSERT_TRUE(fs::readFile(fs::fromNative(configPath), after));
    EXPECT_NE(after.find("目录日期=2|Y-m-d┊*┊"), std::string::npos);
    // Nothing else changed.
    EXPECT_EQ(ReplaceAll(after, "目录日期=2|Y-m-d┊*┊", "目录日期="), before);
}

TEST_F(CliTest, SignalEndsTheRunThroughItsSummary) {
    writeConfig(200, 50);
    const Child c = startCli({"run", "--config", configPath}, dir);
    for (int i = 0; i < 200 && backend->articles().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(backend->articles().size(), 2u);
    kill(c.pid, SIGINT);
    EXPECT_EQ(waitFor(c), 0);
    const std::string text = out();
    EXPECT_NE(text.find(GbkToUtf8("\t全局\t已强制全部停止更新\n")), std::string::npos);
    EXPECT_NE(text.find(GbkToUtf8("\t全局\t总更新了 ")), std::string::npos);
    EXPECT_LT(backend->articles().size(), 200u);
}

TEST_F(CliTest, HelpAndVersionExitWithZero) {
    struct Case {
        std::vector<std::string> args;
        const char* shows;
    };
    const Case cases[] = {
        {{"--help"}, "create-columns"},
        {{"run", "--help"}, "--allow-shutdown"},
        {{"schedule", "--help"}, "--config"},
        {{"columns", "--help"}, "--skip-read"},
        {{"delete-articles", "--help"}, "--column"},
        {{"delete-columns", "--help"}, "--to"},
        {{"create-columns", "--help"}, "--per-site"},
    };
    for (const Case& k : cases) {
        const Child c = startCli(k.args, dir);
        EXPECT_EQ(waitFor(c), 0) << k.shows;
        EXPECT_NE(out().find(k.shows), std::string::npos) << out();
        EXPECT_EQ(out().find("--clock-from"), std::string::npos) << "an option for tests only stays out of sight";
        EXPECT_EQ(err(), "");
    }
    const Child c = startCli({"--version"}, dir);
    EXPECT_EQ(waitFor(c), 0);
    EXPECT_TRUE(std::regex_match(out(), std::regex("[0-9]+(\\.[0-9]+)+\n"))) << out();
}

TEST_F(CliTest, BadArgumentsAndUnusableConfigurationsExitWithTwo) {
    writeConfig(1);
    const std::string names = dir.write("names.txt", "A\n");
    const std::string noNames = dir.write("empty.txt", "");
    struct Case {
        std::vector<std::string> args;
        const char* why;
    };
    const Case cases[] = {
        {{}, "no subcommand"},
        {{"run"}, "no configuration"},
        {{"run", "--config"}, "configuration without a path"},
        {{"run", "--config", configPath, "--bogus"}, "unknown flag"},
        {{"run", "--config", dir.file("missing.ini")}, "missing file"},
        {{"run", "--config", dir.path()}, "a folder"},
        {{"publish", "--config", configPath}, "unknown subcommand"},
        {{"columns", "--config", configPath, "--scope", "0"}, "rows count from 1"},
        {{"columns", "--config", configPath, "--scope", "some"}, "no such scope"},
        {{"columns", "--config", configPath, "--scope", "2"}, "row beyond the list"},
        {{"delete-articles", "--config", configPath, "--from", "1", "--to", "5"}, "no column"},
        {{"delete-columns", "--config", configPath, "--from", "x", "--to", "5"}, "id not a number"},
        {{"delete-columns", "--config", configPath, "--from", "-3", "--to", "5"}, "negative id"},
        {{"create-columns", "--config", configPath, "--names", names, "--parent", "0", "--article-model"},
         "article model without terminal columns"},
        {{"create-columns", "--config", configPath, "--names", names, "--parent", "0", "--per-site", "5"},
         "per-site without a range"},
        {{"create-columns", "--config", configPath, "--names", dir.file("none.txt"), "--parent", "0"},
         "missing names file"},
        {{"create-columns", "--config", configPath, "--names", noNames, "--parent", "0"}, "no name in the file"},
        {{"schedule", "--config", configPath}, "no time-point file"},
    };
    for (const Case& k : cases) {
        const Child c = startCli(k.args, dir);
        EXPECT_EQ(waitFor(c), 2) << k.why;
        EXPECT_FALSE(err().empty()) << k.why;
    }
    // Time points, none of them ticked (or a time of day).
    dir.write(GbkToUtf8("时间点.计划任务"), "08:00:00||0||假\r\nlater||0||真\r\n");
    Child c = startCli({"schedule", "--config", configPath}, dir);
    EXPECT_EQ(waitFor(c), 2);
    EXPECT_NE(err().find("no ticked time point"), std::string::npos) << err();
    // A configuration another instance holds is refused and left alone.
    ConfigFile holder;
    ASSERT_EQ(holder.open(fs::fromNative(configPath)), ConfigOpenResult::Opened);
    std::string before;
    ASSERT_TRUE(fs::readFile(fs::fromNative(configPath), before));
    c = startCli({"run", "--config", configPath}, dir);
    EXPECT_EQ(waitFor(c), 2);
    // Said in lines of the terminal's own end.
    const std::string inUse = ReplaceAll(configInUseMessage(fs::fromNative(configPath)), "\r\n", "\n");
    EXPECT_NE(err().find(GbkToUtf8(inUse)), std::string::npos) << err();
    std::string after;
    ASSERT_TRUE(fs::readFile(fs::fromNative(configPath), after));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(backend->logins().empty());
}

// The configuration beside the articles, with every file selected and deleted after
// posting: the runner hands its path to the run, which leaves it alone.
TEST_F(CliTest, TheConfigurationAmongTheArticlesIsNeverPostedNorDeleted) {
    configPath = dir.write("prog/c.ini", "");  // away from what the child prints
    const std::string programDir = fs::fromNative(dir.file("prog"));
    ASSERT_TRUE(fs::writeFile(fs::joinPath(programDir, "文.txt"), "正文"));
    writeConfig(0, 0, [&](SiteConfig& s) {
        s.articleDir = programDir;
        s.fileFilter = "*.*";
        s.deleteAfterPost = true;
    });
    const std::string before = config();
    const Child c = startCli({"run", "--config", configPath}, dir);
    EXPECT_EQ(waitFor(c), 0) << err();
    ASSERT_EQ(backend->articles().size(), 1u);
    EXPECT_EQ(backend->articles()[0].form.value("newstext"), "正文");
    EXPECT_EQ(ReplaceAll(config(), "目录日期=2|Y-m-d┊*┊", "目录日期="), before);  // only the learned format added
}

TEST_F(CliTest, AConfigurationOrRunLogThatCannotBeWrittenExitsWithThree) {
    writeConfig(1);
    const std::string before = config();
    // The run log: a file stands where its folder should be.
    const std::string logFolder = dir.write(GbkToUtf8("日志"), "not a folder");
    Child c = startCli({"run", "--config", configPath}, dir);
    EXPECT_EQ(waitFor(c), 3) << err();
    EXPECT_NE(err().find(GbkToUtf8("日志文件无法写入：" + fs::fromNative(logFolder) + "/")), std::string::npos) << err();
    EXPECT_EQ(backend->articles().size(), 1u);
    ASSERT_TRUE(fs::removeFile(fs::fromNative(logFolder)));

    // The configuration: every write beyond its present size fails, as on a full disk.
    ASSERT_TRUE(fs::writeFile(fs::fromNative(configPath), before));
    c = startCliWithFileLimit({"run", "--config", configPath}, dir, before.size());
    EXPECT_EQ(waitFor(c), 3) << err();
    const std::string told =
        GbkToUtf8("配置文件无法写入：" + fs::fromNative(configPath) + "（" + fs::errorText(EFBIG) + "）");
    EXPECT_NE(err().find(told), std::string::npos) << err();
    EXPECT_NE(out().find(told), std::string::npos);  // a row as well
    EXPECT_EQ(config(), before);                      // whole, as it was
    EXPECT_EQ(backend->articles().size(), 2u);
}

// A configuration saved as UTF-8 or with LF line ends reads as no site: the runner
// says why, and leaves the file as it is.
TEST_F(CliTest, AConfigurationThatReadsAsNoSiteIsWarnedOf) {
    writeConfig(1);
    const std::string gbk = config();
    struct Case {
        const char* name;
        std::string bytes;
        const char* found;
    };
    const Case cases[] = {
        {"Utf8", GbkToUtf8(gbk), "UTF-8 编码"},
        {"LineFeeds", ReplaceAll(gbk, "\r\n", "\n"), "LF 换行"},
        {"Utf8WithLineFeeds", "\xEF\xBB\xBF" + GbkToUtf8(ReplaceAll(gbk, "\r\n", "\n")), "UTF-8 编码、LF 换行"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(fs::writeFile(fs::fromNative(configPath), k.bytes));
        const Child c = startCli({"run", "--config", configPath}, dir);
        EXPECT_EQ(waitFor(c), 0) << err();
        const std::string warning = GbkToUtf8("配置文件中没有读到站点：" + fs::fromNative(configPath) + "（文件为 " +
                                              k.found + "；配置文件须为 GBK 编码、CR LF 换行）");
        EXPECT_NE(err().find(warning), std::string::npos) << err();
        EXPECT_NE(out().find(GbkToUtf8("\t全局\t") + warning), std::string::npos) << out();
        EXPECT_EQ(config(), k.bytes);
    }
    EXPECT_TRUE(backend->logins().empty());
}

// The README's first command: the demonstration runs the main job end to end and
// leaves no fake site running behind it.
TEST(Demo, PublishesOnBothSitesAndStopsItsServers) {
    test::TempDir dir;
    const std::string out = dir.file("demo.out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);  // its own group: what it leaves is visible
    std::string bash = "/bin/bash", script = VESK_DEMO_SCRIPT, build = VESK_BUILD_DIR;
    char* argv[] = {bash.data(), script.data(), build.data(), nullptr};
    // The demonstration keeps its folder for the user to look at; here it goes into the
    // test's own folder, which goes when the test ends.
    std::vector<std::string> env{"TMPDIR=" + dir.path()};
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 7) != "TMPDIR=") env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, "/bin/bash", &actions, &attr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string text = dir.read("demo.out");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_NE(text.find(GbkToUtf8("更新完成！总更新了 6 篇文章")), std::string::npos) << text;
    EXPECT_NE(text.find("title = "), std::string::npos) << "the received forms are shown";

    bool leftOver = false;
    for (int i = 0; i < 50; ++i) {
        leftOver = ::kill(-pid, 0) == 0;
        if (!leftOver) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (leftOver) ::kill(-pid, SIGTERM);  // only the group this test started
    EXPECT_FALSE(leftOver) << "the demonstration left processes running";
}

} // namespace
} // namespace vesk
