/*
 * Runs whole site updates against fake back ends and judges them from the outside: by the requests
 * and articles each back end recorded, the rows, phases and states the observer collected, and the
 * RunEnd that comes back. A test adds back ends, adds site rows pointing at them, sets the options
 * and calls run(), which returns once the run has ended. Tests that must act in mid-run do so from
 * an observer hook, which is set before run() and may be called on another thread. Records of
 * observer and back end add up over several runs in one test unless they are cleared, so many
 * expected counts include the earlier run.
 */
#include "engine/update_run.h"

#include <algorithm>
#include <future>
#include <thread>

#include "config/site_form.h"

#include "run_fixture.h"
#include "support/backend_profiles.h"

namespace vesk {
namespace {

using test::RunFixture;
using fake::SiteEncoding;

// Add-article posts that reached the back end, refused ones included.
size_t postsOfArticles(const fake::FakeBackend& site) {
    size_t n = 0;
    // The comparison yields 0 or 1, so the sum counts the POST requests and leaves out other
    // requests to the same page.
    for (const auto& r : site.requestsTo("ecmsinfo.php")) n += r.method == "POST";
    return n;
}

// The closing row of a site. It is written after a normal finish as well as after a stop, so n is
// the number of articles posted in that run.
const std::string kStopped(int n) { return "已停止更新，本次成功更新 " + std::to_string(n) + " 篇"; }

// The parameter goes into options.sync: false runs the sites independently, true runs them in the
// synchronous loop. Tests on plain RunFixture set the option themselves where they need it.
class UpdateRunTest : public RunFixture, public ::testing::WithParamInterface<bool> {};

// Both modes publish every article of two sites, one GBK and one UTF-8.
TEST_P(UpdateRunTest, PublishesOnEveryTickedSiteInBothModes) {
    options.sync = GetParam();
    auto& gbk = addBackend(SiteEncoding::Gbk);
    auto& utf8 = addBackend(SiteEncoding::Utf8);
    const int a = addSite(siteOn(gbk, "admin", articleFolder("a", 3)));
    const int b = addSite(siteOn(utf8, "admin", articleFolder("b", 2)));
    // Two articles wait in this folder too, so a total of 5 (3 + 2) rather than 7 shows that the
    // disabled row was left out.
    SiteConfig off = siteOn(gbk, "other", articleFolder("c", 2));
    off.enabled = false;
    addSite(off);

    const auto result = run();
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.end.action, RunEnd::Action::ShowMessage);
    EXPECT_EQ(result.end.totalPosted, 5);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
    // elapsed time that follows differs from run to run.
    EXPECT_EQ(result.end.message.rfind("更新完成！总更新了 5 篇文章，更新耗费 ", 0), 0u);

    ASSERT_EQ(gbk.articles().size(), 3u);
    ASSERT_EQ(utf8.articles().size(), 2u);
    // The same kind of literal matches for the GBK and the UTF-8 site, so the recorded form values
    // are compared as text in one encoding, not as the bytes sent.
    EXPECT_EQ(utf8.articles()[0].form.value("title"), "文章1");
    EXPECT_EQ(utf8.articles()[0].form.value("newstext"), "第1篇的正文。\r\n第二行。");
    EXPECT_EQ(gbk.articles()[2].form.value("title"), "文章3");

    EXPECT_EQ(observer.count(label(a), kStopped(3)), 1);
    EXPECT_EQ(observer.count(label(b), kStopped(2)), 1);
    // The summary row holds three numbers: articles posted, articles the site was set to post, and
    // articles found in its folder. They differ once a limit applies or a run is stopped.
    EXPECT_EQ(observer.count(label(a), "实际更新 3 篇（设置更新 3 篇，读取文章数 3 篇）"), 1);
    EXPECT_EQ(observer.count(label(2), "实际更新 0 篇（设置更新 0 篇，读取文章数 0 篇）"), 0);  // not enabled: no line
    const auto global = observer.messages("全局");
    // Must be an ASSERT: front(), back() and the index below are undefined on an empty vector.
    ASSERT_FALSE(global.empty());
    EXPECT_EQ(global.front().rfind("站群更新开始，当前时间点是：", 0), 0u);
    EXPECT_EQ(global.back().rfind("总更新了 5 篇文章，更新耗费 ", 0), 0u);
    EXPECT_EQ(std::count(global.begin(), global.end(), "下面是本次更新的站点情况一览表"), 1);
    if (GetParam()) {
        // The preparation rows belong to the synchronous loop, where the first of them directly
        // follows the opening row.
        EXPECT_EQ(std::count(global.begin(), global.end(), "更新前的准备工作已就绪"), 1);
        EXPECT_EQ(global[1], "正在进行更新前的准备工作(如登录站点、读取待更新文章列表等等)...");
    }
    // The unticked row is excluded at the start; the others run and finish.
    EXPECT_EQ(observer.phases(id(2)), std::vector<SitePhase>{SitePhase::Excluded});
    const std::vector<SitePhase> ran = observer.phases(id(a));
    // Guards the index below, and makes sure that the first, second and last phase are three
    // separate events.
    ASSERT_GE(ran.size(), 3u);
    EXPECT_EQ(ran.front(), SitePhase::Waiting);
    EXPECT_EQ(ran[1], SitePhase::Running);
    EXPECT_EQ(ran.back(), SitePhase::Finished);
    // A run that ends by itself goes straight from Running to Idle. Stopping shows up only after a
    // stop request, as in StopAllWhileSitesAreStillBeingStarted.
    EXPECT_EQ(observer.states(), (std::vector<RunState>{RunState::Running, RunState::Idle}));

    // The log file holds the same rows.
    std::string file;
    // A row in the file ends with the label and the message, each after a tab, and then CR LF. The
    // search leaves out what stands before the label.
    ASSERT_TRUE(fs::readFile(log.path(), file));
    EXPECT_NE(file.find("\t" + label(a) + "\t" + kStopped(3) + "\r\n"), std::string::npos);
}

// Creates every TEST_P of this suite twice, with the mode as the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Modes, UpdateRunTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SynchronousLoop" : "SequentialIndependent"; });

// One site of every release in one run: each gets its articles, refreshed one by one.
TEST_P(UpdateRunTest, PublishesOnEveryRelease) {
    options.sync = GetParam();
    std::vector<int> rows;
    // One back end and one row are added per profile in table order, so index i means the same
    // release in kBackendProfiles, backends and rows. The checks below depend on that.
    for (const test::BackendProfile& profile : test::kBackendProfiles) {
        auto& backend = addBackend(test::profileOptions(profile));
        SiteConfig config = siteOn(backend, "admin", articleFolder(profile.name, 2));
        config.refreshMode = RefreshMode::AfterEach;
        rows.push_back(addSite(config));
    }
    const auto result = run();
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.end.totalPosted, 2 * static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const char* name = test::kBackendProfiles[i].name;
        ASSERT_EQ(backends[i]->liveArticles().size(), 2u) << name;
        EXPECT_EQ(backends[i]->liveArticles()[1].title, "文章2") << name;
        EXPECT_EQ(backends[i]->refreshes().size(), 4u) << name;  // dore=4 and dore=2 after each
        EXPECT_EQ(observer.count(label(rows[i]), kStopped(2)), 1) << name;
    }
}

TEST_F(RunFixture, PostLimitAndGlobalCount) {
    auto& site = addBackend();
    SiteConfig config = siteOn(site, "admin", articleFolder("a", 5));
    // Five files and a limit of 2: two are posted, and the summary row shows 2 as the set number
    // and 5 as the number read.
    config.postLimit = 2;
    const int row = addSite(config);
    run();
    EXPECT_EQ(site.articles().size(), 2u);
    EXPECT_EQ(observer.count(label(row), kStopped(2)), 1);
    EXPECT_EQ(observer.count(label(row), "读取待更新文章列表成功，总共 5 篇文章！当前设置本站点更新 2 篇"), 1);
    EXPECT_EQ(observer.count(label(row), "实际更新 2 篇（设置更新 2 篇，读取文章数 5 篇）"), 1);

    // The global count replaces the site's own limit of 2, upwards as well. The second run posts
    // 3, which makes 2 + 3 = 5 articles on the back end.
    options.globalEnabled = true;
    options.setGlobalCount("3");
    run();
    EXPECT_EQ(site.articles().size(), 5u);
    EXPECT_EQ(observer.count(label(row), kStopped(3)), 1);
}

TEST_F(RunFixture, EmptyFolderFinishesTheSiteAtItsFirstArticle) {
    auto& site = addBackend();
    const int row = addSite(siteOn(site, "admin", articleFolder("empty", 0)));
    run();
    const auto messages = observer.messages(label(row));
    // The message quotes the filter and the folder, so the expected text is built from the stored
    // configuration of the row.
    const std::string expected = "待更新文章数量为 0，请检查文章目录或文件过滤选项！将被忽略更新！当前的文件过滤为“*.txt”，文章目录为“" +
                                 sites.config(row).articleDir + "”";
    auto it = std::find(messages.begin(), messages.end(), expected);
    ASSERT_NE(it, messages.end());
    // The closing row comes directly after the warning: no article row may stand between them.
    EXPECT_EQ(*(it + 1), kStopped(0));
    EXPECT_EQ(observer.count(label(row), "实际更新 0 篇（设置更新 0 篇，读取文章数 0 篇）"), 1);
}

TEST_F(RunFixture, MissingLoginDataAndFailedLogins) {
    auto& site = addBackend();
    SiteConfig noPassword = siteOn(site, "admin", articleFolder("a", 1));
    // A missing password is noticed before any request goes out, while the wrong user name below
    // is only noticed by the back end.
    noPassword.password.clear();
    const int r1 = addSite(noPassword);
    SiteConfig wrong = siteOn(site, "admin", articleFolder("b", 1));
    wrong.userName = "nobody";
    const int r2 = addSite(wrong);
    run();
    EXPECT_EQ(observer.count(label(r1), "站点配置信息不足，请检查域名、用户名、密码是否正确！将被忽略更新！"), 1);
    EXPECT_EQ(observer.count(label(r2), "登录失败，正在重试.."), 3);
    EXPECT_EQ(observer.count(label(r2), "经过多次重试依然登录失败！将被忽略更新！"), 1);
    // All three logins belong to the second site, one for each retry row. The site without a
    // password sent none.
    EXPECT_EQ(site.logins().size(), 3u);
    EXPECT_TRUE(site.articles().empty());
    // The failure dump lies in the program directory.
    EXPECT_TRUE(fs::exists(fs::joinPath(programDir, "登录失败.htm")));
}

TEST_F(RunFixture, RetryCountsTwoFailuresThenSuccessAsOnePost) {
    auto& site = addBackend();
    const int row = addSite(siteOn(site, "admin", articleFolder("a", 1)));
    // Spoils the first two AddNews answers and lets the third through. With retry on, one article
    // therefore takes 3 posts but counts once in the total.
    fake::Fault twice = fake::Fault::noMarker();
    twice.enews = "AddNews";
    twice.times = 2;

    options.retry = true;
    site.setFault("ecmsinfo.php", twice);
    auto result = run();
    EXPECT_EQ(result.end.totalPosted, 1);
    EXPECT_EQ(postsOfArticles(site), 3u);
    EXPECT_EQ(observer.count(label(row), "已成功更新 1 篇文章[2]"), 1);

    options.retry = false;
    // The first run used up both failures, so the fault is set again. Without retry the first
    // refused post already settles the article as failed.
    site.setFault("ecmsinfo.php", twice);
    result = run();
    EXPECT_EQ(result.end.totalPosted, 0);
    EXPECT_EQ(observer.count(label(row), "更新失败：文章1"), 1);
}

TEST_F(RunFixture, FiveFailuresInARowStartANewPassOnlyInIndependentMode) {
    auto& site = addBackend();
    const int row = addSite(siteOn(site, "admin", articleFolder("a", 6)));
    // No number of times is set here, so every AddNews post is refused for the whole test.
    fake::Fault refuse = fake::Fault::noMarker();
    refuse.enews = "AddNews";
    site.setFault("ecmsinfo.php", refuse);

    // Independent mode: five refusals in a row end a pass, and the site logs in again and starts
    // over. Three passes are made, so the first article fails three times, yet there is one
    // closing row with 0 articles.
    run();
    EXPECT_EQ(observer.count(label(row), "开始登录(第 2 次尝试)"), 1);
    EXPECT_EQ(observer.count(label(row), "开始登录(第 3 次尝试)"), 1);
    EXPECT_EQ(observer.count(label(row), "更新失败：文章1"), 3);  // the folder is listed again each pass
    EXPECT_EQ(observer.count(label(row), kStopped(0)), 1);

    options.sync = true;
    // Clears the back end's records but not the observer's. The login and post counts below
    // therefore cover the second run alone, while the row count still holds the one row of the
    // first run.
    site.clearRecords();
    run();
    EXPECT_EQ(observer.count(label(row), "开始登录(第 2 次尝试)"), 1);  // none added
    EXPECT_EQ(site.logins().size(), 1u);
    EXPECT_EQ(postsOfArticles(site), 6u);  // posting went on after the fifth failure
}

TEST_F(RunFixture, RefreshAfterAllSendsEachColumnOnceAndAfterEachSendsPerArticle) {
    auto& site = addBackend();
    const std::string folder = articleFolder("a", 0);
    // The number in the file name chooses the column. Column 5 gets two articles and column 6 one,
    // so a refresh sent per article instead of per column would show up as a second query for 5.
    fs::writeFile(fs::joinPath(folder, "[#5#]a.txt"), "one");
    fs::writeFile(fs::joinPath(folder, "[#6#]b.txt"), "two");
    fs::writeFile(fs::joinPath(folder, "[#5#]c.txt"), "three");
    SiteConfig config = siteOn(site, "admin", folder);
    config.refreshMode = RefreshMode::AfterAll;
    const int row = addSite(config);
    run();
    std::vector<std::string> queries;
    // Cuts off the hash, which the test can't predict. If a query has none, find returns npos and
    // substr keeps the whole string.
    for (const auto& r : site.refreshes()) queries.push_back(r.query.raw.substr(0, r.query.raw.find("&ehash")));
    // Order matters: each column once, in the order of first use, and then a single dore=2 request
    // that carries the first column.
    EXPECT_EQ(queries, (std::vector<std::string>{"enews=AddInfoToReHtml&dore=4&classid=5",
                                                 "enews=AddInfoToReHtml&dore=4&classid=6",
                                                 "enews=AddInfoToReHtml&dore=2&classid=5"}));
    EXPECT_EQ(observer.count(label(row), "正在刷新栏目和首页HTML..."), 1);

    updateSite(row, [](SiteConfig& c) { c.refreshMode = RefreshMode::AfterEach; });
    site.clearRecords();
    run();
    EXPECT_EQ(site.refreshes().size(), 6u);  // dore=4 and dore=2 after each of three articles
    // One row from the first run plus one for each of the three articles of the second.
    EXPECT_EQ(observer.count(label(row), "正在刷新栏目和首页HTML..."), 4);
}

TEST_F(RunFixture, ScheduledTimesAndDeletionAfterPosting) {
    auto& site = addBackend();
    const std::string folder = articleFolder("a", 2);
    SiteConfig config = siteOn(site, "admin", folder);
    // With these settings the second article is expected one day on at the given time of day.
    // firstPostImmediate takes the first article out of the schedule, so it goes live at once.
    config.scheduleUnit = 4;
    config.scheduleStep = 1;
    config.scheduleTimeOfDay = "10:50:33";
    config.firstPostImmediate = true;
    config.deleteAfterPost = true;
    addSite(config);
    run();
    ASSERT_EQ(site.articles().size(), 2u);
    EXPECT_EQ(site.articles()[0].form.value("checked"), "1");
    // An article published at once must not carry a publishing time at all, while a scheduled one
    // is sent unchecked and with the same time in both fields.
    EXPECT_FALSE(site.articles()[0].form.has("info_infouptime"));
    const DateTime tomorrow = DateTime::now().addDays(1);
    const std::string expected = formatDateTime(1, "", tomorrow) + " 10:50:33";
    EXPECT_EQ(site.articles()[1].form.value("checked"), "0");
    EXPECT_EQ(site.articles()[1].form.value("newstime"), expected);
    EXPECT_EQ(site.articles()[1].form.value("info_infouptime"), expected);
    // The scheduled article's file is deleted too: the post having been accepted is what counts,
    // not the article being live.
    EXPECT_TRUE(fs::listFiles(folder).empty());
}

TEST_F(RunFixture, StoppingOneSiteFinishesItBeforeItsNextArticle) {
    auto& site = addBackend();
    const int row = addSite(siteOn(site, "admin", articleFolder("a", 50)));
    // Equal bounds make the pause between articles fixed, which leaves time for the stop to be
    // seen before the third article.
    updateSite(row, [](SiteConfig& c) { c.intervalMin = c.intervalMax = 0.05f; });
    // Called during the run, while the test's own thread waits inside run(). The controller
    // pointer is atomic because it crosses threads, and it is tested for null before use.
    observer.onRow = [&](const LogRow& r) {
        if (r.message == "已成功更新 2 篇文章[2]")
            if (auto* c = activeController.load()) c->requestSiteStop(id(row));
    };
    run();
    EXPECT_EQ(site.articles().size(), 2u);
    EXPECT_EQ(observer.count(label(row), kStopped(2)), 1);
}

TEST_F(RunFixture, StopAllWhileSitesAreStillBeingStarted) {
    auto& site = addBackend(SiteEncoding::Gbk, {{"u1", "secret"}, {"u2", "secret"}, {"u3", "secret"},
                                               {"u4", "secret"}, {"u5", "secret"}});
    for (int i = 1; i <= 5; ++i) {
        SiteConfig c = siteOn(site, "u" + std::to_string(i), articleFolder("f" + std::to_string(i), 20));
        c.intervalMin = c.intervalMax = 0.05f;
        addSite(c);
    }
    // Room for all five sites, so the later ones are missing because of the stop and not because
    // they waited for a slot.
    options.setParallel("5");
    observer.onRow = [&](const LogRow& r) {
        // Rows count from 0, so this is the third site. A click during a run means stop all, and
        // it arrives when the fourth and fifth site have not been launched yet.
        if (r.label == label(2) && r.message == "开始登录")
            if (auto* c = activeController.load()) c->press(StartTrigger::LeftClick);
    };
    const auto result = run();
    EXPECT_EQ(observer.count("全局", "已强制全部停止更新"), 1);
    EXPECT_TRUE(observer.messages(label(3)).size() == 1);  // only its summary line: never started
    EXPECT_TRUE(observer.messages(label(4)).size() == 1);
    EXPECT_EQ(observer.count(label(4), "实际更新 0 篇（设置更新 0 篇，读取文章数 0 篇）"), 1);
    // Five sites with 20 articles each would give 100 if the stop had no effect.
    EXPECT_LT(result.end.totalPosted, 100);
    EXPECT_EQ(observer.states(), (std::vector<RunState>{RunState::Running, RunState::Stopping, RunState::Idle}));
    EXPECT_TRUE(result.end.stopped);
}

// Sites between their login and their finish, counted from the rows: a site counts from
// "开始登录" until it is reported finished, which happens before its slot is given back.
struct ActiveSites {
    // Guards both counters, since sites running in parallel report from their own threads.
    std::mutex m;
    int active = 0, peak = 0;
    void attach(test::RecordingObserver& observer) {
        // Takes over onRow and onSite, and both hooks keep a pointer to this object. It has to
        // outlive the run, and a test that wants its own onRow must call this one from it.
        observer.onRow = [this](const LogRow& r) {
            std::lock_guard l(m);
            // Compares the whole message, so a repeated login, whose row carries the number of the
            // attempt, does not count the site a second time.
            if (r.message == "开始登录") peak = std::max(peak, ++active);
        };
        observer.onSite = [this](const test::SiteEvent& e) {
            std::lock_guard l(m);
            if (e.phase == SitePhase::Finished) --active;
        };
    }
};

TEST_F(RunFixture, NeverMoreSitesAtOnceThanAllowed) {
    std::vector<fake::User> users;
    // One account per site, so that thirty rows can share one back end and still be separate
    // sites.
    for (int i = 0; i < 30; ++i) users.push_back({"u" + std::to_string(i), "secret"});
    auto& site = addBackend(SiteEncoding::Gbk, users);
    // Each site takes about 600 ms, launches come every 100 ms: the limit is reached.
    site.setFault("*", fake::Fault::delayFor(std::chrono::milliseconds(100)));
    for (int i = 0; i < 30; ++i) addSite(siteOn(site, "u" + std::to_string(i), articleFolder("f" + std::to_string(i), 2)));
    options.setParallel("5");
    ActiveSites sitesAtOnce;
    sitesAtOnce.attach(observer);
    const auto result = run();
    EXPECT_EQ(result.end.totalPosted, 60);
    // An exact value checks both sides: more than 5 would break the limit, and fewer would mean
    // that free slots were left unused.
    EXPECT_EQ(sitesAtOnce.peak, 5);
}

TEST_F(RunFixture, ParallelCountBelowOneOrNotANumberRunsOneAtATime) {
    std::vector<fake::User> users{{"u0", "secret"}, {"u1", "secret"}, {"u2", "secret"}};
    auto& site = addBackend(SiteEncoding::Gbk, users);
    for (int i = 0; i < 3; ++i) addSite(siteOn(site, "u" + std::to_string(i), articleFolder("f" + std::to_string(i), 2)));
    site.setFault("*", fake::Fault::delayFor(std::chrono::milliseconds(30)));
    // One value below the allowed range and one that is no number. The article files stay in their
    // folders, so each round posts 3 x 2 = 6 articles again.
    for (const char* value : {"0", "abc"}) {
        options.setParallel(value);
        ActiveSites sitesAtOnce;
        // Replaces the hooks of the previous round, which point to a counter that no longer
        // exists.
        sitesAtOnce.attach(observer);
        EXPECT_EQ(run().end.totalPosted, 6) << value;
        EXPECT_EQ(sitesAtOnce.peak, 1) << value;
    }
}

TEST_F(RunFixture, ASiteThatNeverAnswersDoesNotHoldUpTheOthers) {
    auto& stuck = addBackend();
    stuck.setFault("*", fake::Fault::hang());
    auto& good = addBackend(SiteEncoding::Utf8, {{"u1", "secret"}, {"u2", "secret"}});
    addSite(siteOn(stuck, "admin", articleFolder("s", 2)));
    addSite(siteOn(good, "u1", articleFolder("g1", 3)));
    addSite(siteOn(good, "u2", articleFolder("g2", 3)));
    // The stuck site keeps one of the two slots to the end, so both good sites have to pass
    // through the other one.
    options.setParallel("2");

    // run() blocks this thread until the last site has ended, so another thread has to release the
    // stuck one. It waits at most 400 x 25 ms = 10 s, so a failure can't hang the test.
    std::thread release([&] {
        // Once the other sites are done, let the stuck site fail fast.
        for (int i = 0; i < 400 && good.articles().size() < 6; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        stuck.stop();
    });
    const auto result = run();
    // The thread uses both back ends by reference and must end before they go away.
    release.join();
    EXPECT_EQ(good.articles().size(), 6u);
    EXPECT_EQ(result.end.totalPosted, 6);
}

TEST_F(RunFixture, ScheduledRunIsQuietAndTheShutdownOptionHandsOver) {
    auto& site = addBackend();
    addSite(siteOn(site, "admin", articleFolder("a", 1)));
    auto result = run(StartTrigger::Scheduled);
    // A scheduled run has nobody in front of it: the end asks to hide the log and brings no
    // message.
    EXPECT_EQ(result.end.action, RunEnd::Action::HideLog);
    EXPECT_TRUE(result.end.message.empty());

    // The shutdown option decides the action even for a run started by a click, which would
    // otherwise end with ShowMessage.
    options.shutdown = true;
    result = run(StartTrigger::LeftClick);
    EXPECT_EQ(result.end.action, RunEnd::Action::Shutdown);
    EXPECT_TRUE(result.end.message.empty());
}

TEST_F(RunFixture, ClickWhileIdleStartsAndTheListingMethodFollowsTheButton) {
    auto& site = addBackend();
    const std::string folder = articleFolder("a", 0);
    fs::writeFile(fs::joinPath(folder, "x.txt"), "one");
    fs::writeFile(fs::joinPath(folder, "y.htm"), "two");
    SiteConfig config = siteOn(site, "admin", folder);
    config.fileFilter = "*.txt|*.htm";
    addSite(config);
    // Right click: the wildcard listing takes both patterns.
    EXPECT_EQ(run(StartTrigger::RightClick).end.totalPosted, 2);
    // Left click: the filtered listing takes the filter as one pattern, "|" an alternation.
    EXPECT_EQ(run(StartTrigger::LeftClick).end.totalPosted, 2);
    // The counter-check: with a single pattern the same two files yield one article, so the filter
    // really was applied above.
    updateSite(0, [](SiteConfig& c) { c.fileFilter = "*.htm"; });
    EXPECT_EQ(run(StartTrigger::LeftClick).end.totalPosted, 1);
}

TEST_F(RunFixture, NoTickedSiteStillLogsAndSummarises) {
    auto& site = addBackend();
    SiteConfig config = siteOn(site, "admin", articleFolder("a", 1));
    config.enabled = false;
    addSite(config);
    const auto result = run();
    EXPECT_EQ(result.end.totalPosted, 0);
    // A run without any site still ends like a normal one, with a message, and the total row is
    // written with 0.
    EXPECT_EQ(result.end.action, RunEnd::Action::ShowMessage);
    EXPECT_TRUE(observer.messages(label(0)).empty());
    EXPECT_EQ(observer.messages("全局").back().rfind("总更新了 0 篇文章", 0), 0u);
}

// A host reads the engine inside every call it gets. The reads run on another thread,
// so a lock held during a call shows up as a wait instead of a deadlock.
TEST_P(UpdateRunTest, NoObserverCallIsMadeWhileAnEngineLockIsHeld) {
    options.sync = GetParam();
    auto& site = addBackend();
    addSite(siteOn(site, "admin", articleFolder("a", 3)));
    SiteConfig off = siteOn(site, "admin", articleFolder("b", 1));
    off.enabled = false;
    // Both rows use the same account on the same back end, so the domain is what tells them apart.
    off.domain += "/off";
    addSite(off);
    // Guards the list of probes, because observer calls can arrive on several threads at once. The
    // two counters are atomic for the same reason.
    std::mutex m;
    std::vector<std::future<void>> probes;
    std::atomic<int> calls{0}, waited{0};
    observer.onAnyCall = [&] {
        ++calls;
        if (waited > 0) return;  // one is enough to fail, and each costs a wait
        UpdateRunController* controller = activeController.load();
        // launch::async is needed to get a real second thread. A deferred task would never become
        // ready in wait_for and would be counted as a wait.
        auto probe = std::async(std::launch::async, [this, controller] {
            if (controller) {
                // The results don't matter. The calls are made because they need the engine's
                // state, so they would block if the thread now inside the observer held its lock.
                controller->state();
                controller->requestSiteStop(SiteId::None);
            }
            log.path();
        });
        if (probe.wait_for(std::chrono::seconds(2)) != std::future_status::ready) ++waited;
        // The future of std::async waits for its task when destroyed. Dropping a blocked probe
        // here would wait for a lock that this very call keeps held, so it is stored and destroyed
        // after the run.
        std::lock_guard l(m);
        probes.push_back(std::move(probe));  // a blocked probe may only end after this call
    };
    run();
    // Shows that the hook was really called. Without this, a run that made no calls would pass.
    EXPECT_GT(calls.load(), 10);
    EXPECT_EQ(waited.load(), 0);
}

TEST_P(UpdateRunTest, SitesReportWaitingRunningWithTheirCountsAndFinished) {
    options.sync = GetParam();
    auto& site = addBackend();
    const int row = addSite(siteOn(site, "admin", articleFolder("a", 2)));
    run();
    // Keeps only the phase and the number posted, in order of arrival, so a missing, repeated or
    // swapped report makes the comparison fail.
    std::vector<std::pair<SitePhase, int>> seen;
    for (const test::SiteEvent& e : observer.siteEvents())
        if (e.site == id(row)) seen.emplace_back(e.phase, e.counts.posted);
    const std::vector<std::pair<SitePhase, int>> expected{{SitePhase::Waiting, 0}, {SitePhase::Running, 0},
                                                          {SitePhase::Running, 0}, {SitePhase::Running, 1},
                                                          {SitePhase::Running, 2}, {SitePhase::Finished, 2}};
    EXPECT_EQ(seen, expected);  // started, prepared, after each article, finished
    EXPECT_EQ(observer.siteEvents().back().counts.articles, 2);
    EXPECT_EQ(observer.states(), (std::vector<RunState>{RunState::Running, RunState::Idle}));
}

TEST_F(RunFixture, OptionsChangedDuringARunTakeEffectAtTheNextRead) {
    auto& site = addBackend();
    const int row = addSite(siteOn(site, "admin", articleFolder("a", 5)));
    observer.onRow = [&](const LogRow& r) {
        if (r.message == "已成功更新 1 篇文章[2]") {
            // Set during the row of the first article, so the number is read again between
            // articles: the second is still posted, and the remaining three of five are not.
            options.globalEnabled = true;
            options.setGlobalCount("2");
        }
    };
    run();
    EXPECT_EQ(site.articles().size(), 2u);
    EXPECT_EQ(observer.count(label(row), kStopped(2)), 1);
    EXPECT_EQ(observer.count(label(row), "实际更新 2 篇（设置更新 2 篇，读取文章数 5 篇）"), 1);
}

TEST_F(RunFixture, MoreParallelSitesAllowedDuringARunStartMoreAtOnce) {
    std::vector<fake::User> users;
    for (int i = 0; i < 4; ++i) users.push_back({"u" + std::to_string(i), "secret"});
    auto& site = addBackend(SiteEncoding::Gbk, users);
    // The delay keeps the first site busy after its first article, so that there is still a run to
    // overlap with when the limit goes up.
    site.setFault("*", fake::Fault::delayFor(std::chrono::milliseconds(100)));
    for (int i = 0; i < 4; ++i) addSite(siteOn(site, "u" + std::to_string(i), articleFolder("f" + std::to_string(i), 6)));
    options.setParallel("1");
    ActiveSites sitesAtOnce;
    sitesAtOnce.attach(observer);
    // Assigning onRow below would drop the counter's hook, so it is copied first and called from
    // the new one.
    const auto counting = observer.onRow;
    observer.onRow = [&](const LogRow& r) {
        counting(r);
        if (r.message == "已成功更新 1 篇文章[2]") options.setParallel("4");
    };
    EXPECT_EQ(run().end.totalPosted, 24);
    EXPECT_GE(sitesAtOnce.peak, 2);  // one at a time without the change
}

TEST_F(RunFixture, TheListRefusesEditsWhileARunHoldsIt) {
    auto& site = addBackend();
    const int row = addSite(siteOn(site, "admin", articleFolder("a", 2)));
    sites.setCurrentRow(row);
    // The form holds valid values with a different domain. The same form is accepted after the
    // run, which shows that the refusals came from the run and not from the form.
    SiteFormValues form = writeToControls(sites.config(row));
    form.domain = "other.cn";
    bool locked = false, tickShown = false;
    std::vector<SiteOpStatus> during;
    observer.onRow = [&](const LogRow& r) {
        if (r.message != "登录成功！") return;
        // The test's thread only waits for the end: this thread is the list's one user now.
        locked = sites.runInProgress();
        // A braced list is evaluated from left to right, so the six edits are tried in this order.
        // Had deleteSite or clear worked, the size and tick checks below would fail.
        during = {sites.addSite(form).status,      sites.modifySite(form, false).status,
                  sites.moveDown().status,         sites.deleteSite().status,
                  sites.clear().status,            sites.replaceConfig(row, sites.config(row)).status};
        sites.tickNone();
        // True tells the caller to set its check box back, since the tick in the list did not
        // change.
        tickShown = sites.tickChanged(row, false);
    };
    run();
    EXPECT_TRUE(locked);
    EXPECT_EQ(during, std::vector<SiteOpStatus>(6, SiteOpStatus::RunInProgress));
    EXPECT_TRUE(tickShown);  // the tick snaps back
    EXPECT_TRUE(sites.isTicked(row));
    EXPECT_EQ(sites.size(), 1);
    EXPECT_EQ(site.articles().size(), 2u);
    EXPECT_FALSE(sites.runInProgress());
    EXPECT_TRUE(sites.addSite(form).ok());
}

TEST_F(RunFixture, LearnedDateFormatsReachTheirSiteAfterTheListWasReordered) {
    auto& site = addBackend(SiteEncoding::Gbk, {{"a", "secret"}, {"b", "secret"}});
    SiteConfig a = siteOn(site, "a", articleFolder("a", 1));
    a.urlNoDate = false;  // page addresses in date folders: the column's format is learned
    SiteConfig b = siteOn(site, "b", articleFolder("b", 1));
    b.urlNoDate = false;
    // The sites use different columns, 6 here and 2 for the other, so formats given to the wrong
    // site can't go unnoticed.
    b.columnIds = "6";
    addSite(a);
    addSite(b);
    sites.setCurrentRow(1);
    // Swaps the rows, so b now comes first. From here on a row number taken when the sites were
    // added would point to the wrong site.
    ASSERT_TRUE(sites.moveUp().ok());
    run();
    ASSERT_EQ(observer.learned().size(), 2u);
    // The run only reports what it learned, together with the id of the site. Storing it is up to
    // the host, which does so here after the run, and the id finds the row wherever it has moved.
    for (const auto& [site, dirs] : observer.learned()) EXPECT_TRUE(sites.setColumnDateDirs(site, dirs));
    EXPECT_EQ(sites.config(0).userName, "b");
    EXPECT_EQ(sites.config(0).columnDateDirs, (DateDirList{{"6", "Y/m"}}));
    EXPECT_EQ(sites.config(1).columnDateDirs, (DateDirList{{"2", "Y-m-d"}}));
}

// Every site waits on a back end that never answers; a stop still ends the run at once,
// each site with its stop row. (Without ending the requests in flight it would take
// their time-out, 120 s.)
TEST_P(UpdateRunTest, AStopEndsRequestsThatNeverAnswer) {
    for (const int mode : {0, 1}) {
        options.mode = mode;
        // The expected counts of 1 are per round, so the rows of the previous round have to go.
        observer.clear();
        std::vector<fake::User> users;
        for (int i = 0; i < 5; ++i) users.push_back({"u" + std::to_string(i), "secret"});
        // Each round needs a new back end, because the previous one is stopped at the end of its
        // round.
        auto& stuck = addBackend(SiteEncoding::Gbk, users);
        stuck.setFault("*", fake::Fault::hang());
        sites.clear();
        for (int i = 0; i < 5; ++i) addSite(siteOn(stuck, "u" + std::to_string(i), articleFolder("f" + std::to_string(i), 2)));
        options.sync = GetParam();
        std::atomic<int> waiting{0};
        observer.onRow = [&](const LogRow& r) {
            if (r.message == "开始登录") ++waiting;
        };
        // Built here instead of using run(), which would not return before the end, while this
        // test has to send the stop and time it from its own thread.
        UpdateRunController controller(sites, options, log, observer, programDir);
        ASSERT_TRUE(controller.start(StartTrigger::LeftClick));
        // Synchronous mode logs in one site after the other: the first one hangs.
        const int expected = GetParam() ? 1 : 5;
        // Waits up to 500 x 10 ms = 5 s for the logins to begin. The row comes before the request,
        // hence the further pause below.
        for (int i = 0; i < 500 && waiting < expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the requests are out
        const auto stopAt = std::chrono::steady_clock::now();
        controller.requestStop();
        const RunEnd end = observer.waitForEnd();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stopAt).count();
        std::printf("stop with %d site(s) waiting, access mode %d: run ended %.0f ms later\n", expected, mode, ms);
        // A wide margin for slow machines that is still far below the time-out, so a run that
        // waited for its requests fails.
        EXPECT_LT(ms, 10000.0);
        EXPECT_TRUE(end.stopped);
        EXPECT_EQ(observer.count("全局", "已强制全部停止更新"), 1);
        // Covers only the rows that began to log in: all five in independent mode, the first one
        // in the synchronous loop.
        for (int row = 0; row < expected; ++row) EXPECT_EQ(observer.count(label(row), kStopped(0)), 1) << row;
        // The observer hook refers to a counter of this round, so the controller has to be
        // finished before the round's variables go.
        controller.waitUntilIdle();
        stuck.stop();
    }
}

} // namespace
} // namespace vesk
