// The site list without a window, as an operator on a server uses it: init, and the
// sites subcommands of the command-line program, each through the executable.

#include "cli_fixture.h"

#include <sys/stat.h>

#include "config/site_import.h"

namespace vesk {
namespace {

// The helpers run one command to its end and then look at what it left behind. startCli truncates
// cli.out and cli.err at each start, so out() and err() speak of the latest command alone and must
// be read before the next one.
class CliSitesTest : public CliTest {
protected:
    // Runs the program to its end; its exit status.
    int cli(const std::vector<std::string>& args, const std::string& input = {}) {
        // waitFor gives -1 for a child that a signal ended, so a crash cannot pass for one of the
        // exit statuses 0 to 3 expected below.
        return waitFor(startCli(args, dir, input));
    }
    std::vector<std::string> with(std::vector<std::string> args) const {
        // The arguments come by value, so the caller's list stays as it was. The option lands
        // after everything passed in; words a caller appends later follow the path, which the add
        // cases below rely on.
        args.insert(args.end(), {"--config", configPath});
        return args;
    }
    // The row saved as selected (现行项).
    int savedCurrentRow() const {
        // The ConfigFile lives no longer than this call, so the next command does not find the
        // configuration held by the test itself.
        ConfigFile file;
        EXPECT_EQ(file.open(fs::fromNative(configPath), ConfigAccess::ReadOnly), ConfigOpenResult::Opened);
        SiteList list;
        return loadSiteList(file, list).currentRow;
    }
    // The password is derived from the domain, "pw-a.cn" for a.cn, so that after rows have moved
    // or been copied a check can tell whose password it sees. What is not set here keeps the
    // defaults of SiteConfig.
    static SiteConfig site(const std::string& domain, const std::string& user = "admin") {
        SiteConfig s;
        s.domain = domain;
        s.userName = user;
        s.password = "pw-" + domain;
        return s;
    }
    // Keys have the form domain(user), such as a.cn(admin), and keep the order of the list, so
    // comparing them checks the order of the rows as well as their presence.
    static std::vector<std::string> keys(const std::vector<SiteConfig>& sites) {
        std::vector<std::string> k;
        for (const SiteConfig& s : sites) k.push_back(SiteKey(s));
        return k;
    }
};

TEST_F(CliSitesTest, InitMakesTheWindowsFirstStartConfigurationAndRefusesToOverwrite) {
    const std::string path = dir.file("new.ini");
    ASSERT_EQ(cli({"init", "--config", path}), 0) << err();
    EXPECT_NE(out().find("sites add --config \"" + path + "\""), std::string::npos) << out();
    std::string bytes;
    ASSERT_TRUE(fs::readFile(fs::fromNative(path), bytes));
    // With each CR LF pair taken out, a line feed that is still found must have stood alone.
    EXPECT_EQ(ReplaceAll(bytes, "\r\n", "").find('\n'), std::string::npos) << "CR LF line ends, as the window writes";
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "passwords go into it";
    {
        ConfigFile file;
        ASSERT_EQ(file.open(fs::fromNative(path), ConfigAccess::ReadOnly), ConfigOpenResult::Opened);
        // Every key is there: what the controls would show otherwise never comes through.
        GlobalSettings shown;
        // These values differ from what init should have written. A key absent from the file would
        // let its value through, a "9" or an "x" for instance, and the comparison with a default
        // GlobalSettings would fail.
        shown.synchronousLoop = shown.globalCountEnabled = shown.shutdownWhenDone = true;
        shown.sequentialIndependent = false;
        shown.loopInterval = shown.parallelSites = shown.globalCount = "9";
        shown.accessMode = 1;
        shown.retryOnFailure = shown.postInReadOrder = true;
        shown.importPath = shown.exportPath = "x";
        GlobalSettings expected;
        expected.autoStartSchedule = shown.autoStartSchedule;  // written only by its own check box
        EXPECT_EQ(loadGlobalSettings(file, shown), expected);
        SiteList list;
        EXPECT_EQ(loadSiteList(file, list).added, 0);
        file.setSection("站点配置");
        // The fallback text tells a key that is absent from one written as 0; loading the list
        // gives no site in either case.
        EXPECT_EQ(file.readText("站点数", "missing"), "0");
    }

    // A second init, and an init into a folder that is not there, change nothing.
    ASSERT_EQ(cli({"init", "--config", path}), 2);
    EXPECT_NE(err().find("exists already"), std::string::npos) << err();
    std::string after;
    ASSERT_TRUE(fs::readFile(fs::fromNative(path), after));
    EXPECT_EQ(after, bytes);
    EXPECT_EQ(cli({"init", "--config", dir.file("none/new.ini")}), 2);
    // The missing parent folder must not be made on the way to the refusal.
    EXPECT_FALSE(fs::exists(fs::fromNative(dir.file("none"))));
    EXPECT_EQ(cli({"init"}), 2) << "no configuration named";
}

// The server's whole set-up without a window: init, sites from a file with the
// password apart, their column trees read, a run that posts.
TEST_F(CliSitesTest, AServerSetUpFromNothingToARun) {
    // The fs functions take paths in the program's GBK text, while the temporary folder gives
    // native ones, hence fromNative here. The same path is turned into UTF-8 below, where it
    // becomes part of the lines file.
    const std::string folder = fs::joinPath(fs::fromNative(dir.path()), "文章");
    fs::createDirectories(folder);
    fs::writeFile(fs::joinPath(folder, "第一篇.txt"), "正文");
    const std::string domain = backend->domain();
    // Every article, no pause; the second site cannot log in.
    const std::string lines = dir.write(
        "sites.txt", domain + "|admin||1|e/admin||||" + GbkToUtf8(folder) + "|0|*.txt|0|" + GbkToUtf8("假") +
                         "|0|0\n" + domain + "|nobody|wrong|1\n");
    const std::string password = dir.write("pass.txt", "secret\n");
    // init refuses a path where something stands already, so the path has to be free first.
    fs::removeFile(fs::fromNative(configPath));
    ASSERT_EQ(cli({"init", "--config", configPath}), 0) << err();
    // The status is 0 although the second site cannot log in: a column tree that is not read does
    // not count as a failed add. A refused line does, and gives 1, as a later test shows.
    ASSERT_EQ(cli(with({"sites", "add", "--from", lines, "--password-file", password, "--read-columns"})), 0) << err();
    EXPECT_NE(out().find("added site 1: " + domain + "(admin), 8 columns read, every terminal column ticked\n"),
              std::string::npos)
        << out();
    // A failed login still adds the site, without a tree.
    EXPECT_NE(out().find("added site 2: " + domain + "(nobody), column tree not read: " + GbkToUtf8("登录失败")),
              std::string::npos)
        << out();
    EXPECT_NE(out().find(GbkToUtf8("导入完成：导入了 2 个站点，现在总共有 2 个站点")), std::string::npos);
    const std::vector<SiteConfig> sites = savedSites();
    ASSERT_EQ(sites.size(), 2u);
    // The line feed that ends the password file is not part of the password.
    EXPECT_EQ(sites[0].password, "secret");
    EXPECT_EQ(sites[0].siteEncoding, SiteCharset::Gbk);
    // The path went into the lines file as UTF-8 and must come back from the configuration as the
    // same GBK text.
    EXPECT_EQ(sites[0].articleDir, folder);
    // Five target columns come from a tree of eight nodes: the terminal ones are ticked, the three
    // others are not.
    EXPECT_EQ(sites[0].columnIds, "2,3,4,5,6");
    EXPECT_EQ(sites[0].columnTree.size(), 8u);
    EXPECT_TRUE(sites[1].columnTree.empty());
    EXPECT_EQ(sites[1].password, "wrong") << "a line's own password comes first";

    // With the site that cannot log in left out, the run has no reason to write to standard error,
    // and the one article expected below can come only from site 1.
    ASSERT_EQ(cli(with({"sites", "untick", "2"})), 0) << err();
    ASSERT_EQ(cli(with({"run"})), 0) << err();
    EXPECT_EQ(err(), "");
    ASSERT_EQ(backend->articles().size(), 1u) << out();
    EXPECT_EQ(backend->articles()[0].form.value("newstext"), "正文");
}

// A stop signal during a column read ends it at once; the sites added so far stay.
TEST_F(CliSitesTest, AStopDuringAddKeepsWhatWasAdded) {
    writeSites({});
    // The column page is never answered, so the child stays inside the read of the first site
    // until the signal comes.
    backend->setFault("ListEnews.php", fake::Fault::hang());
    const std::string domain = backend->domain();
    const Child c = startCli(
        with({"sites", "add", "--read-columns", "--line", domain + "|admin|secret", "--line", domain + "|b|secret"}),
        dir);
    // Once the request has reached the backend, the child is surely in the column read. A signal
    // sent earlier could arrive before the first site was added and would check something else.
    ASSERT_TRUE(waitUntil([&] { return !backend->requestsTo("ListEnews.php").empty(); }));
    kill(c.pid, SIGINT);
    EXPECT_EQ(waitFor(c), 0) << err();
    EXPECT_NE(out().find("added site 1: " + domain + "(admin), column tree not read (stopped)\n"
                         "stopped: lines 2 to 2 were not tried\n"),
              std::string::npos)
        << out();
    const std::vector<SiteConfig> sites = savedSites();
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_TRUE(sites[0].columnTree.empty());
}

TEST_F(CliSitesTest, AddFillsEmptyFieldsFromTheDefaultsOrASiteAndListsRefusedLinesWithWhy) {
    // The values of this site are unlike those of the first start, so a field that was wrongly
    // copied from it, or not copied under --like, shows up. It is unticked because added sites
    // must be ticked whatever their model is.
    SiteConfig model = site("model.cn");
    model.authorList = "某人";
    model.articleDir = "/srv/文章";
    model.fileFilter = "*.htm";
    model.columnIds = "7";
    model.columnTree = {ColumnNode{"栏目[7]", 7, -1, true, ColumnNode::kTicked}};
    model.enabled = false;
    writeSites({model});
    const std::string lines = dir.write(
        "lines.txt", GbkToUtf8("a.cn|u|own|1|/e/admin2/|3|母亲|码|/srv/a|2|*.txt|5|真|0.5|1.5|真|真|真\r\n"
                               "b.cn|u\r\n"
                               "\r\n"
                               "model.cn|admin|x\r\n"
                               "http://a.cn/|u|p\r\n"
                               "c.cn||p\r\n"));
    ASSERT_EQ(cli(with({"sites", "add", "--from", lines})), 1) << err();
    const std::string text = out();
    EXPECT_NE(text.find(GbkToUtf8("导入完成：导入了 2 个站点，现在总共有 3 个站点\n这是导入失败的站点信息：\n"
                                  "2\tb.cn|u\t密码不能为空！\n"
                                  "3\t\t域名不能为空！\n"
                                  "4\tmodel.cn|admin|***\t网站列表中已存在相同的‘域名(用户名)’：model.cn(admin)\n"
                                  "5\thttp://a.cn/|u|***\t网站列表中已存在相同的‘域名(用户名)’：a.cn(u)\n")),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("own"), std::string::npos) << "no password is shown";
    // Line 6 takes the user of the window's first start.
    EXPECT_NE(text.find("added site 3: c.cn(admin)"), std::string::npos) << text;

    std::vector<SiteConfig> sites = savedSites();
    ASSERT_EQ(sites.size(), 3u);
    // This reference points into `sites`, which is assigned anew after the --like command below,
    // so it may be used only up to there.
    const SiteConfig& a = sites[1];
    EXPECT_EQ(a.password, "own");
    EXPECT_EQ(a.siteEncoding, SiteCharset::Gbk);
    // The slashes at both ends of /e/admin2/ are taken off before the folder is saved.
    EXPECT_EQ(a.adminDir, "e/admin2");
    EXPECT_EQ(a.securityQuestion, 3);
    EXPECT_EQ(a.securityAnswer, "母亲");
    EXPECT_EQ(a.loginAuthCode, "码");
    EXPECT_EQ(a.articleDir, "/srv/a");
    EXPECT_EQ(a.fileEncoding, 2);
    EXPECT_EQ(a.postLimit, 5);
    EXPECT_TRUE(a.deleteAfterPost && a.firstLineTitle && a.paragraphTags && a.useHttps);
    EXPECT_FLOAT_EQ(a.intervalMin, 0.5f);
    EXPECT_FLOAT_EQ(a.intervalMax, 1.5f);
    EXPECT_TRUE(a.enabled) << "an added site is ticked";
    // What no field gives comes from the window's first start, not from the other site.
    const SiteConfig first = firstStartSiteConfig();
    EXPECT_EQ(a.authorList, first.authorList);
    EXPECT_EQ(a.infoSource, first.infoSource);
    EXPECT_TRUE(a.columnTree.empty());
    EXPECT_EQ(sites[2].articleDir, first.articleDir);
    EXPECT_EQ(sites[2].fileFilter, first.fileFilter);

    // --like: from the site named, tree and target columns included; the line's fields first.
    ASSERT_EQ(cli(with({"sites", "add", "--like", "1", "--line", "d.cn|u|p||||||/srv/d"})), 0) << err();
    sites = savedSites();
    ASSERT_EQ(sites.size(), 4u);
    EXPECT_EQ(sites[3].authorList, "某人");
    EXPECT_EQ(sites[3].fileFilter, "*.htm");
    EXPECT_EQ(sites[3].articleDir, "/srv/d");
    EXPECT_EQ(sites[3].columnIds, "7");
    EXPECT_EQ(sites[3].columnTree, model.columnTree);
    EXPECT_TRUE(sites[3].enabled);
}

TEST_F(CliSitesTest, PasswordsComeFromStandardInputOrAFileAndLinesFromEither) {
    const std::string password = dir.write("pass.txt", "from-file\n");
    // The first line is the password, without its CR LF; the second must be ignored.
    const std::string stdinPassword = dir.write("in.txt", "from-stdin\r\nignored\r\n");
    const std::string stdinLines = dir.write("lines.txt", "a.cn|u\nb.cn|v|own\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::vector<std::pair<std::string, std::string>> keysAndPasswords;
    };
    // Standard input can carry the lines or the password. With neither --from nor --line it is
    // read for lines, so the second and third cases must come out alike. A line with its own
    // password, as for b.cn, keeps it over the shared one.
    const Case cases[] = {
        {"LineWithPasswordFromStandardInput", {"--line", "a.cn|u", "--password-stdin"}, stdinPassword,
         {{"a.cn(u)", "from-stdin"}}},
        {"LinesFromStandardInputPasswordFromAFile", {"--password-file", password}, stdinLines,
         {{"a.cn(u)", "from-file"}, {"b.cn(v)", "own"}}},
        {"LinesFromStandardInputByDash", {"--from", "-", "--password-file", password}, stdinLines,
         {{"a.cn(u)", "from-file"}, {"b.cn(v)", "own"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts from an empty list; otherwise a.cn(u) of the case before would have it
        // refused as a duplicate.
        writeSites({});
        std::vector<std::string> args = with({"sites", "add"});
        args.insert(args.end(), k.args.begin(), k.args.end());
        ASSERT_EQ(cli(args, k.input), 0) << err();
        std::vector<std::pair<std::string, std::string>> got;
        for (const SiteConfig& s : savedSites()) got.emplace_back(SiteKey(s), s.password);
        EXPECT_EQ(got, k.keysAndPasswords);
        // Both shared passwords begin with "from-", so one search on each stream finds either of
        // them.
        EXPECT_EQ(out().find("from-"), std::string::npos);
        EXPECT_EQ(err().find("from-"), std::string::npos);
    }
}

TEST_F(CliSitesTest, AddRefusesWhatItCannotUseAndChangesNothing) {
    writeSites({site("a.cn")});
    const std::string before = config();
    const std::string empty = dir.write("empty.txt", "");
    const std::string lines = dir.write("lines.txt", "b.cn|u|p\n");
    const std::string stdinText = dir.write("in.txt", "");
    // Past the limit of a list by a byte: one long line that would otherwise be a refused line.
    const std::string oversized = dir.write("big.txt", std::string((std::size_t{16} << 20) + 1, 'x'));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
    };
    // The list has one row, so 2 lies beyond it and 0 below it. BothFromStandardInput names no
    // source of lines, which leaves lines and password to the same stream; its input is a usable
    // list, so the refusal cannot be blamed on an empty one.
    const Case cases[] = {
        {"LikeBeyondTheList", {"--like", "2", "--line", "b.cn|u|p"}, {}},
        {"LikeZero", {"--like", "0", "--line", "b.cn|u|p"}, {}},
        {"MissingLinesFile", {"--from", dir.file("none.txt")}, {}},
        {"EmptyLinesFile", {"--from", empty}, {}},
        {"FromAndLine", {"--from", lines, "--line", "c.cn|u|p"}, {}},
        {"EmptyPasswordFile", {"--from", lines, "--password-file", empty}, {}},
        {"BothFromStandardInput", {"--password-stdin"}, lines},
        {"EmptyStandardInput", {}, stdinText},
        {"NoPasswordOnStandardInput", {"--from", lines, "--password-stdin"}, stdinText},
        {"BothPasswordSources", {"--from", lines, "--password-stdin", "--password-file", lines}, {}},
        {"OversizedLinesFile", {"--from", oversized}, {}},
        {"OversizedStandardInput", {}, oversized},
        {"OversizedPasswordOnStandardInput", {"--from", lines, "--password-stdin"}, oversized},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::string> args = with({"sites", "add"});
        args.insert(args.end(), k.args.begin(), k.args.end());
        // Status 2 means the command was refused as a whole, unlike 1, where some lines were added
        // and others not.
        EXPECT_EQ(cli(args, k.input), 2);
        EXPECT_FALSE(err().empty());
        EXPECT_EQ(config(), before);
    }
}

TEST_F(CliSitesTest, ListShowsEveryRowButNeverThePassword) {
    SiteConfig a = site("a.cn");
    a.siteEncoding = SiteCharset::Gbk;
    a.adminDir = "houtai";
    a.columnIds = "2,3";
    a.articleDir = "/srv/文章";
    SiteConfig b = site("b.cn/zml", "编辑");
    b.enabled = false;
    // Tabs separate the columns of the listing, so one inside a value must come out as a space or
    // the row would seem to have a column more.
    b.articleDir = "/srv/with\ttab";
    writeSites({a, b});
    ASSERT_EQ(cli(with({"sites", "list"})), 0) << err();
    // The whole output is compared, which leaves no room for a password anywhere. The second row
    // shows the defaults of the fields it did not set, and its empty column list still keeps its
    // place between two tabs.
    EXPECT_EQ(out(), GbkToUtf8("1\t1\ta.cn(admin)\ta.cn\tadmin\tGBK\thoutai\t2,3\t/srv/文章\n"
                               "2\t0\tb.cn/zml(编辑)\tb.cn/zml\t编辑\tUTF-8\te/admin\t\t/srv/with tab\n"));
    writeSites({});
    ASSERT_EQ(cli(with({"sites", "list"})), 0) << err();
    EXPECT_EQ(out(), "");
}

TEST_F(CliSitesTest, RemoveTickAndUntickNameRowsAndKeepTheWindowsSelection) {
    // The selection counts from 0, so 3 is d.cn, whereas the commands below count rows from 1.
    writeSites({site("a.cn"), site("b.cn"), site("c.cn"), site("d.cn")}, 3);
    // Row numbers refer to the list as it was before the command, so removing row 1 does not shift
    // row 3. A row named twice is removed once, and the report runs in list order.
    ASSERT_EQ(cli(with({"sites", "remove", "3", "1", "3"})), 0) << err();
    EXPECT_EQ(out(), "removed site 1: a.cn(admin)\nremoved site 3: c.cn(admin)\n");
    EXPECT_EQ(keys(savedSites()), (std::vector<std::string>{"b.cn(admin)", "d.cn(admin)"}));
    // Two rows above the selected one are gone, so its index falls from 3 to 1.
    EXPECT_EQ(savedCurrentRow(), 1) << "d.cn stays selected";
    EXPECT_EQ(config().find("[站点序号_3]"), std::string::npos) << "sections beyond the list go";
    EXPECT_EQ(savedSites()[1].password, "pw-d.cn");

    ASSERT_EQ(cli(with({"sites", "untick", "all"})), 0) << err();
    ASSERT_EQ(cli(with({"sites", "tick", "2"})), 0) << err();
    EXPECT_EQ(out(), "ticked site 2: d.cn(admin)\n");
    std::vector<bool> ticks;
    for (const SiteConfig& s : savedSites()) ticks.push_back(s.enabled);
    EXPECT_EQ(ticks, (std::vector<bool>{false, true}));
    ASSERT_EQ(cli(with({"sites", "tick", "all"})), 0) << err();
    ticks.clear();
    for (const SiteConfig& s : savedSites()) ticks.push_back(s.enabled);
    EXPECT_EQ(ticks, (std::vector<bool>{true, true}));
    EXPECT_EQ(savedCurrentRow(), 1);

    const std::string before = config();
    // Two sites are left, both ticked. In "untick 2 5" row 2 exists and row 5 does not: had row 2
    // been unticked before the refusal, the comparison of the file at the end would show it. "all"
    // serves tick and untick but not remove.
    const std::vector<std::vector<std::string>> refused = {
        {"sites", "remove", "3"},        {"sites", "remove", "0"},        {"sites", "remove", "all"},
        {"sites", "remove"},             {"sites", "tick", "1", "all"},   {"sites", "tick", "x"},
        {"sites", "untick", "2", "5"},   {"sites", "untick"},             {"sites", "tick", "-1"},
        {"sites"},                       {"sites", "rename", "1"},
    };
    for (const auto& args : refused) {
        EXPECT_EQ(cli(with(args)), 2) << args.back();
        EXPECT_FALSE(err().empty()) << args.back();
    }
    EXPECT_EQ(config(), before);
}

TEST_F(CliSitesTest, ExportAndImportMoveSitesWithTheirTreesAsTheWindowsFiles) {
    SiteConfig a = site("a.cn");
    a.columnTree = {ColumnNode{"栏目[7]", 7, -1, true, ColumnNode::kTicked}};
    a.columnIds = "7";
    SiteConfig b = site("b.cn");
    b.enabled = false;
    writeSites({a, b});
    const std::string exported = dir.file("elsewhere/sites.ini");
    // The folder has to exist beforehand: an export into a missing one ends with status 3, as
    // checked at the end.
    fs::createDirectories(fs::fromNative(dir.file("elsewhere")));
    ASSERT_EQ(cli(with({"sites", "export", exported})), 0) << err();
    EXPECT_NE(out().find(GbkToUtf8("导出站点配置成功：")), std::string::npos) << out();
    // A file the window's import reads as these sites.
    {
        SiteList list;
        ASSERT_TRUE(importSiteFile(fs::fromNative(exported), list).ok);
        ASSERT_EQ(list.size(), 2);
        EXPECT_EQ(list.config(0).columnTree, a.columnTree);
        EXPECT_FALSE(list.config(1).enabled);
    }
    // Imported again, the list doubles, ticks and trees with it.
    ASSERT_EQ(cli(with({"sites", "import", exported})), 0) << err();
    EXPECT_NE(out().find("imported 2 sites"), std::string::npos) << out();
    const std::vector<SiteConfig> sites = savedSites();
    // Import appends without looking for duplicates, unlike add, so the same two keys stand in the
    // list twice, the imported rows last.
    EXPECT_EQ(keys(sites), (std::vector<std::string>{"a.cn(admin)", "b.cn(admin)", "a.cn(admin)", "b.cn(admin)"}));
    EXPECT_EQ(sites[2].columnTree, a.columnTree);
    EXPECT_EQ(sites[2].password, "pw-a.cn");
    EXPECT_FALSE(sites[3].enabled);

    const std::string before = config();
    // A source that is missing or not named gives 2, while a target that cannot be written gives
    // 3.
    EXPECT_EQ(cli(with({"sites", "import", dir.file("none.ini")})), 2);
    EXPECT_EQ(cli(with({"sites", "export"})), 2);
    // The configuration itself is held by the command: the export cannot take it.
    EXPECT_EQ(cli(with({"sites", "export", configPath})), 3);
    EXPECT_FALSE(err().empty());
    EXPECT_EQ(cli(with({"sites", "export", dir.file("none/sites.ini")})), 3);
    EXPECT_EQ(config(), before);
}

// A configuration saved as UTF-8 reads as no site: it is not written into.
TEST_F(CliSitesTest, AConfigurationThatReadsAsNoSiteIsLeftAlone) {
    writeSites({site("a.cn")});
    const std::string utf8 = GbkToUtf8(config());
    ASSERT_TRUE(fs::writeFile(fs::fromNative(configPath), utf8));
    const std::string lines = dir.write("lines.txt", "b.cn|u|p\n");
    // The file given to import is no site file, yet the message expected is the one about the
    // configuration: that is judged first, whatever the command brings with it.
    const std::vector<std::vector<std::string>> changes = {
        {"sites", "add", "--line", "b.cn|u|p"}, {"sites", "tick", "all"}, {"sites", "import", lines},
        {"sites", "remove", "1"}};
    for (const auto& args : changes) {
        EXPECT_EQ(cli(with(args)), 2) << args[1];
        EXPECT_NE(err().find(GbkToUtf8("配置文件中没有读到站点")), std::string::npos) << err();
        EXPECT_EQ(config(), utf8);
    }
    // Listing and running do not change the site list, so they go ahead with an empty one and exit
    // with 0.
    EXPECT_EQ(cli(with({"sites", "list"})), 0);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(cli(with({"run"})), 0);
    EXPECT_EQ(err().find("sites add"), std::string::npos) << "the warning says what is wrong, not this";
}

// A run with nothing to do says why, and how to give it sites.
TEST_F(CliSitesTest, ARunWithoutATickedSiteSaysHowToGiveItOne) {
    struct Case {
        const char* name;
        std::vector<SiteConfig> sites;
        std::string hint;  // empty: none
    };
    SiteConfig unticked = site("a.cn");
    unticked.enabled = false;
    SiteConfig ticked = test::SiteBuilder(*backend).quiet();
    // The program prints the path as UTF-8 text, so the expected hints need it converted the same
    // way.
    const std::string shown = GbkToUtf8(fs::fromNative(configPath));
    // One unticked site and several have wordings of their own, the latter with the count. A
    // single ticked site among others is enough for no hint at all.
    const Case cases[] = {
        {"NoSite", {}, "the configuration has no site, so the run has nothing to do; add sites with\n"
                       "  vesk-tessivane-cli sites add --config \"" + shown + "\"\n"},
        {"OneUnticked", {unticked}, "the configuration's one site is not ticked, and only ticked sites take part "
                                    "in a run; tick them with\n  vesk-tessivane-cli sites tick --config \"" +
                                        shown + "\" all\n"},
        {"NoneOfTwoTicked", {unticked, unticked}, "none of the configuration's 2 sites is ticked"},
        {"OneTicked", {unticked, ticked}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        writeSites(k.sites);
        EXPECT_EQ(cli(with({"run"})), 0);
        // An empty hint needs its own branch, because searching for an empty string succeeds in
        // any text; here standard error must be empty.
        if (k.hint.empty()) EXPECT_EQ(err(), "");
        else EXPECT_NE(err().find(k.hint), std::string::npos) << err();
        EXPECT_NE(out().find(GbkToUtf8("总更新了 0 篇文章")), std::string::npos) << "the run itself goes on";
    }
}

} // namespace
} // namespace vesk
