// The headless runner as an operator starts it: a child process on a configuration file.

#include "cli_fixture.h"

#include "support/late_fifo.h"
#include "support/sparse_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

namespace vesk {
namespace {

TEST_F(CliTest, RunPrintsUtf8RowsAndKeepsLearnedDateFormats) {
    writeConfig(2);
    setCurrentRow(0);  // kept as it is, as all the rest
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

// SIGINT and SIGTERM, and SIGHUP when the terminal goes away: the run ends through its
// summary, on standard output and in the run log.
TEST_F(CliTest, SignalEndsTheRunThroughItsSummary) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        backend->clearRecords();
        writeConfig(200, 50);
        const std::size_t before = backend->articles().size();
        const Child c = startCli({"run", "--config", configPath}, dir);
        for (int i = 0; i < 200 && backend->articles().size() < before + 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GE(backend->articles().size(), before + 2);
        kill(c.pid, signal);
        EXPECT_EQ(waitFor(c), 0);
        const std::string text = out();
        EXPECT_NE(text.find(GbkToUtf8("\t全局\t已强制全部停止更新\n")), std::string::npos);
        EXPECT_NE(text.find(GbkToUtf8("\t全局\t总更新了 ")), std::string::npos);
        EXPECT_LT(backend->articles().size(), before + 200);
    }
}

// `run | head -1` with 更新后删除: the reader goes after the first row. The run goes
// on to its end, every article it posted has left its folder (the next run would post
// it again), the run log holds every row and the summary, and the lost output makes
// the exit status 3 with the reason on standard error.
TEST_F(CliTest, AClosedOutputEndsThePrintingNotTheRun) {
    writeConfig(3, 0, [](SiteConfig& s) { s.deleteAfterPost = true; });
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ::close(pipe[0]);  // nobody reads
    const Child c = startCli({"run", "--config", configPath}, dir, {}, pipe[1]);
    ::close(pipe[1]);
    EXPECT_EQ(waitFor(c), 3) << err();
    EXPECT_EQ(backend->articles().size(), 3u);
    EXPECT_TRUE(fs::listFiles(fs::joinPath(fs::fromNative(dir.path()), "文章")).empty());
    const std::string logs = fs::joinPath(fs::fromNative(dir.path()), "日志");
    const std::vector<std::string> files = fs::listFiles(logs);
    ASSERT_EQ(files.size(), 1u);
    std::string log;
    ASSERT_TRUE(fs::readFile(fs::joinPath(logs, files[0]), log));
    EXPECT_NE(log.find("\t全局\t总更新了 3 篇文章"), std::string::npos) << log;
    EXPECT_NE(err().find(GbkToUtf8("standard output could not be written (" + fs::errorText(EPIPE) + ")")),
              std::string::npos)
        << err();
}

TEST_F(CliTest, HelpAndVersionExitWithZero) {
    struct Case {
        std::vector<std::string> args;
        std::string shows;
    };
    const Case cases[] = {
        {{"--help"}, "create-columns"},
        {{"run", "--help"}, "--allow-shutdown"},
        {{"schedule", "--help"}, "--config"},
        {{"columns", "--help"}, "--skip-read"},
        {{"delete-articles", "--help"}, "--column"},
        {{"delete-columns", "--help"}, "--to"},
        {{"create-columns", "--help"}, "--per-site"},
        {{"init", "--help"}, "first-start settings"},
        {{"sites", "--help"}, "untick"},
        {{"sites", "list", "--help"}, "never the password"},
        {{"sites", "add", "--help"}, "--password-file"},
        {{"sites", "add", "--help"}, GbkToUtf8("域名|用户|密码|编码|目录|提问|安全答案|认证码|文章目录|")},
        {{"sites", "remove", "--help"}, "row numbers"},
        {{"sites", "tick", "--help"}, "N...|all"},
        {{"sites", "untick", "--help"}, "N...|all"},
        {{"sites", "export", "--help"}, "FILE"},
        {{"sites", "import", "--help"}, "no duplicate check"},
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

// What stands at the configuration's path, or at a side file's, may be anything: each
// is refused at once (no wait for a FIFO's writer, no endless read of /dev/zero, no
// file read whole into memory) with its reason, and nothing is contacted.
TEST_F(CliTest, AConfigurationOrSideFileThatCannotBeReadIsRefusedWithItsReason) {
    writeConfig(1);
    const std::string good = config();
    const std::string native = fs::toNative(fs::fromNative(configPath));  // as the program spells it
    const std::string side = dir.file(GbkToUtf8("inibin/站点序号_1-栏目数据.ibn"));
    const auto sparse = [](const std::string& path, std::uint64_t size) { ASSERT_TRUE(test::makeSparseFile(path, size)); };
    struct Case {
        const char* name;
        std::function<std::unique_ptr<test::LateFifo>()> make;
        std::string told;
    };
    const std::string cannot = "cannot open the configuration file: " + fs::fromNative(configPath);
    const std::string sideText = "配置附属文件无法读取：" + fs::fromNative(side);
    const Case cases[] = {
        {"ConfigurationIsAFifo",
         [&] { ::unlink(native.c_str()); return std::make_unique<test::LateFifo>(native, std::chrono::seconds(5)); },
         cannot + " (不是普通文件)"},
        {"ConfigurationIsTooLarge", [&] { sparse(native, kMaxConfigBytes + 1); return nullptr; },
         cannot + " (文件过大：256.1 MB，上限 256 MB)"},
        {"SideFileIsAFifo",
         [&] { fs::createDirectories(fs::parentPath(fs::fromNative(side))); return std::make_unique<test::LateFifo>(side, std::chrono::seconds(5)); },
         sideText + "（不是普通文件）"},
        {"SideFileLeadsToDevZero",
         [&] { fs::createDirectories(fs::parentPath(fs::fromNative(side))); ::symlink("/dev/zero", side.c_str()); return nullptr; },
         sideText + "（不是普通文件）"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(fs::writeFile(fs::fromNative(configPath), good));
        const auto fifo = k.make();
        const auto started = std::chrono::steady_clock::now();
        const Child c = startCli({"run", "--config", configPath}, dir);
        EXPECT_EQ(waitFor(c), 2);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << "waited for the FIFO's writer";
        EXPECT_NE(err().find(GbkToUtf8(k.told)), std::string::npos) << err();
        ::unlink(native.c_str());
        ::unlink(side.c_str());
    }
    EXPECT_TRUE(backend->logins().empty());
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

// scripts/demo.sh [build-dir] [--window], started in a process group of its own so that
// whatever it leaves running is visible; its output goes to `out`, its demonstration
// folder into `dir`. `env` replaces or removes (an empty value) variables of ours.
struct Demo {
    pid_t pid = -1;

    Demo(const test::TempDir& dir, const std::string& out, std::vector<std::string> args,
         const std::vector<std::pair<std::string, std::string>>& env = {}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        args.insert(args.begin(), {"/bin/bash", VESK_DEMO_SCRIPT, VESK_BUILD_DIR});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The demonstration folder is made in the test's own folder, to be looked for there.
        std::vector<std::pair<std::string, std::string>> edits = env;
        edits.emplace_back("TMPDIR", dir.path());
        std::vector<std::string> vars;
        for (char** e = environ; *e; ++e) {
            const std::string_view var(*e);
            bool edited = false;
            for (const auto& [name, value] : edits) edited = edited || var.substr(0, name.size() + 1) == name + "=";
            if (!edited) vars.emplace_back(var);
        }
        for (const auto& [name, value] : edits)
            if (!value.empty()) vars.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid, "/bin/bash", &actions, &attr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }

    // The script's exit code, -1 when a signal ended it.
    int wait() const {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // After wait(): true when a process of its group is still there (which is then ended).
    bool leftRunning() const {
        for (int i = 0; i < 50; ++i) {
            if (::kill(-pid, 0) != 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(-pid, SIGTERM);  // only the group this test started
        return true;
    }

    // The process of the group whose command is `name`, -1 while there is none.
    pid_t member(const std::string& name) const {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            std::ifstream in(entry.path() / "stat");
            std::string stat;
            std::getline(in, stat);
            const size_t open = stat.find('('), close = stat.rfind(')');
            if (open == std::string::npos || close == std::string::npos || close < open) continue;
            char state = 0;
            int parent = 0, group = 0;
            if (stat.substr(open + 1, close - open - 1) == name &&
                std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &group) == 3 && group == pid)
                return std::stoi(entry.path().filename().string());
        }
        return -1;
    }
};

// The names of the entries of a folder.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The README's first command: the demonstration runs the main job end to end and
// leaves neither a fake site running nor its folder behind it.
TEST(Demo, PublishesOnBothSitesAndStopsItsServers) {
    test::TempDir dir;
    const Demo demo(dir, dir.file("demo.out"), {});
    const int code = demo.wait();
    const std::string text = dir.read("demo.out");
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find(GbkToUtf8("更新完成！总更新了 6 篇文章")), std::string::npos) << text;
    EXPECT_NE(text.find("title = "), std::string::npos) << "the received forms are shown";
    EXPECT_NE(text.find(GbkToUtf8("日志")), std::string::npos) << "the folder's files are listed before it goes";
    EXPECT_FALSE(demo.leftRunning()) << "the demonstration left processes running";
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"demo.out"}) << "the demonstration folder is removed";
}

// --window: the window runs from the demonstration folder, so that folder is its
// program directory and its configuration the demonstration's; when the window ends,
// so do the fake sites. --keep leaves the folder and says where it is.
TEST(Demo, WindowRunsOnTheDemonstrationFolderAndTakesTheSitesWithIt) {
    namespace sfs = std::filesystem;
    if (::access(VESK_BUILD_DIR "/app/vesk-tessivane", X_OK) != 0) GTEST_SKIP() << "the window is not built";
    test::TempDir dir;
    // Any display will do for the script; the window draws offscreen.
    const Demo demo(dir, dir.file("demo.out"), {"--window", "--keep"},
                    {{"DISPLAY", ":vesk-test"}, {"QT_QPA_PLATFORM", "offscreen"}});
    pid_t window = -1;
    sfs::path exe, config;
    std::error_code ec;
    for (int i = 0; i < 1500 && config.empty(); ++i) {
        if (window < 0) window = demo.member("vesk-tessivane");
        if (window > 0) {
            const sfs::path proc = "/proc/" + std::to_string(window);
            exe = sfs::read_symlink(proc / "exe", ec);
            for (const auto& fd : sfs::directory_iterator(proc / "fd", ec))
                if (const sfs::path open = sfs::read_symlink(fd.path(), ec);
                    open.filename() == GbkToUtf8("Vesk·Tessivane.ini"))
                    config = open;
        }
        if (config.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(exe.parent_path().parent_path(), sfs::path(dir.path())) << "the window runs from the demonstration folder";
    EXPECT_EQ(config.parent_path(), exe.parent_path()) << "and holds the configuration there\n" << dir.read("demo.out");
    if (window > 0) ::kill(window, SIGTERM);
    demo.wait();
    const std::string text = dir.read("demo.out");
    EXPECT_NE(text.find("gbk-site received 0 articles"), std::string::npos) << text;
    EXPECT_FALSE(demo.leftRunning()) << "the fake sites outlived the window";
    const sfs::path kept = exe.parent_path();
    EXPECT_NE(text.find("the demonstration folder is kept: " + kept.string() + "\n"), std::string::npos) << text;
    EXPECT_TRUE(sfs::is_regular_file(config)) << "kept with its configuration";
}

TEST(Demo, WindowWithoutADisplaySaysSoAndStartsNothing) {
    test::TempDir dir;
    const Demo demo(dir, dir.file("demo.out"), {"--window"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(demo.wait(), 1);
    EXPECT_NE(dir.read("demo.out").find("needs a graphical display"), std::string::npos) << dir.read("demo.out");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "demo.out") << "the demonstration made nothing";
    EXPECT_FALSE(demo.leftRunning());
}

} // namespace
} // namespace vesk
