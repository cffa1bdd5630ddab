/*
 * Runs batch deletion and creation of columns and articles over several fake sites and checks the
 * summary text, the progress reports and the requests each back end recorded. A test starts its
 * sites, hands copies of their configurations to a batch function together with a stop token and a
 * recording sink, and compares the results afterwards. Stops are requested either from inside a
 * progress report or from a second thread that waits for a request to arrive. Other cases cover
 * sites that refuse the login, time out or never answer. The column form and the splitting of name
 * lists are tested without a site.
 */
#include "cms/batch_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "fake_site.h"

namespace vesk {
namespace {

// The whole form is compared as one string, so a change to field order or to a fixed value shows
// at once. The variable parts here are the name, the parent id 3, the parent path news/ sent as
// news%2F, and the directory xinwen derived from the name.
TEST(ColumnCreationForm, FixedTemplateWithItsVariableParts) {
    ColumnCreationInput input;
    input.parentId = "3";
    const std::string expected =
        "enews=AddClass&classname=%E6%96%B0%E9%97%BB"
        "&oldbclassid=&classid=0&oldclassname=&oldislast=&filepass=1389547715&bname=&bclassid=3"
        "&ecmsclasstype=0&wburl=&oldwburl=&islast=0"
        "&oldclasspath=&oldcpath=&pripath=news%2F"
        "&classpath=xinwen"
        "&modid=1"
        "&oldmodid=&yhid=%E4%B8%8D%E4%BD%BF%E7%94%A8&classurl=&classimg=&classpagekey=&intro=&showclass=1"
        "&myorder=0&openadd=0&oldopenadd=&qaddlist=0&checkqadd=0&addinfofen=0&adminqinfo=0&addreinfo=1&haddlist=0"
        "&checked=1&wfid=0&definfovoteid=0&groupid=0&openpl=0&doctime=0&down_num=2&online_num=2&smallbdinfoid="
        "&islist=0&oldislist=&bdinfoid=&classtempid=1&listtempid=1"
        "&dtlisttempid=1"
        "&newstempid=1"
        "&pltempid=0&searchtempid=0&wapstyleid=0&classtext=&listdt=1"
        "&oldlistdt=&showdt=2"
        "&listorder=id+DESC&lorderselect=id+DESC&reorder=newstime+DESC&orderselect=newstime+DESC&classtype=.html"
        "&select=.html&oldclasstype=.html&maxnum=0&repagenum=&lencord=25&oldlencord=25&link_num=10&infopath=0"
        "&ipath=&newspath=Y-m-d&select2=Y-m-d&filename_qz=&filename=0&filetype=.html&select3=.html&keycid=0"
        "&jstempid=1&newline=10&hotline=10&goodline=10&hotplline=10&firstline=10&Submit=%E6%8F%90%E4%BA%A4&from=";
    EXPECT_EQ(columnCreationForm("新闻", "news/", input, true), expected);
}

TEST(ColumnCreationForm, SwitchesAndEncodings) {
    ColumnCreationInput input;
    // A parent id that is no number falls back to 0, the top level.
    input.parentId = "abc";
    input.terminal = true;
    input.articleModel = true;
    input.showInNavigation = true;
    input.staticPages = true;
    // The last argument selects the encoding of the name: false gives GBK, so 新闻 becomes
    // %D0%C2%CE%C5 where the UTF-8 form has %E6%96%B0%E9%97%BB.
    const std::string gbk = columnCreationForm("新闻", "a b/", input, false);
    // Each piece includes its neighbouring & so that a value cannot match as part of a longer one.
    // The switches work together: the article model changes modid to 7 and the three templates to
    // 7, 7 and 8, navigation turns showclass to 0, and static pages set both listdt and showdt to
    // 0.
    for (const char* piece :
         {"classname=%D0%C2%CE%C5&", "&bclassid=0&", "&islast=1&", "&pripath=a%20b%2F&", "&classpath=xinwen&",
          "&modid=7&", "&showclass=0&", "&listtempid=7&dtlisttempid=7&newstempid=8&", "&listdt=0&oldlistdt=&showdt=0&",
          // pre-encoded UTF-8 texts go to GBK sites unchanged
          "&yhid=%E4%B8%8D%E4%BD%BF%E7%94%A8&", "&Submit=%E6%8F%90%E4%BA%A4&from="})
        EXPECT_NE(gbk.find(piece), std::string::npos) << piece;
    // A name that is no plain pinyin cannot break the form.
    const std::string odd = columnCreationForm("A&B=C", "", input, true);
    // 11 is the length of "&classpath=", so the slice starts at the value and ends before the next
    // field.
    const size_t from = odd.find("&classpath=") + 11;
    const std::string classpath = odd.substr(from, odd.find("&modid=") - from);
    EXPECT_NE(classpath.find("%26"), std::string::npos) << classpath;
    // An unencoded & or = would end the value early or start a field of its own.
    EXPECT_EQ(classpath.find_first_of("&="), std::string::npos) << classpath;
}

// A line break at the end yields one more, empty name. Batch creation does not drop it: the site
// refuses it and it is counted as failed.
TEST(SplitNameList, KeepsATrailingEmptyName) {
    EXPECT_EQ(splitNameList("A\r\nB\r\n"), (std::vector<std::string>{"A", "B", ""}));
    EXPECT_EQ(splitNameList("新闻"), (std::vector<std::string>{"新闻"}));
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

using test::ContextInTemp;
using test::FakeSite;
using test::fakeOptions;

// Holds everything a batch run touches: the sites, the stop source and the records of its
// progress. The sink writes into the fixture, so a test reads captions and started after the run,
// or clears them between two runs.
class BatchOnFake : public testing::Test {
protected:
    // n sites, each its own back end.
    void startSites(int n, fake::Options options = fakeOptions()) {
        for (int i = 0; i < n; ++i) {
            // Held by pointer so that a growing vector does not move a site that is already
            // running.
            sites.push_back(std::make_unique<FakeSite>(options));
            ASSERT_GT(sites.back()->port, 0) << sites.back()->backend.lastError();
        }
    }
    // Returns fresh copies on each call: a test can spoil a password in its list without affecting
    // the site's own configuration.
    std::vector<SiteConfig> configs() const {
        std::vector<SiteConfig> out;
        for (const auto& site : sites) out.push_back(site->config);
        return out;
    }
    // Records the progress reported, one short line each ("login 0", "work 0 2/1",
    // "done 0 2/1", "gave up 0 0/3": step, site, succeeded/failed, and "/n" for n of
    // unknown result), and the started sites; `onProgress` runs after each report.
    struct Recording final : ProgressSink {
        // Keeps a reference to the fixture and touches nothing else, which matters because
        // captions and started are declared after the recording member and do not exist yet when
        // it is built.
        explicit Recording(BatchOnFake& test) : test(test) {}
        void siteStarted(size_t index) override { test.started.push_back(index); }
        void progress(const BatchProgress& p) override {
            const std::string site = std::to_string(p.siteIndex);
            std::string counts = " " + std::to_string(p.succeeded) + "/" + std::to_string(p.failed);
            // The third number appears only when it is not zero, so ordinary runs keep the short
            // form "2/1".
            if (p.unknown) counts += "/" + std::to_string(p.unknown);
            std::string line;
            switch (p.step) {
            case BatchProgress::Step::LoggingIn: line = "login " + site; break;
            case BatchProgress::Step::Working: line = "work " + site + counts; break;
            case BatchProgress::Step::SiteDone: line = "done " + site + counts; break;
            case BatchProgress::Step::GivenUp: line = "gave up " + site + counts; break;
            }
            test.captions.push_back(line);
            // Runs inside the batch call, before it goes on to its next request. A stop requested
            // here therefore takes effect at an exact point.
            if (onProgress) onProgress(line);
        }
        BatchOnFake& test;
        std::function<void(const std::string&)> onProgress;
    };
    Recording recording{*this};
    std::string domain(int i) const { return sites[static_cast<size_t>(i)]->config.domain; }
    fake::FakeBackend& backend(int i) { return sites[static_cast<size_t>(i)]->backend; }

    ContextInTemp temp;
    std::stop_source stopSource;
    // Must stay below stopSource, since members are initialised in the order of their declaration.
    std::stop_token stop = stopSource.get_token();
    std::vector<std::unique_ptr<FakeSite>> sites;
    std::vector<std::string> captions;
    std::vector<size_t> started;
};

// The cache rebuilds that followed column changes (8.0 also rebuilds at the login).
size_t changeRebuilds(const fake::FakeBackend& backend) {
    size_t n = 0;
    // Adds 1 for each rebuild whose mess value is not LoginSuccess, and 0 for the one that belongs
    // to the login.
    for (const fake::Refresh& r : backend.cacheRebuilds()) n += r.query.value("mess") != "LoginSuccess";
    return n;
}

// Lists the ids in the order the back end was asked to delete them, including those it could not
// delete.
std::vector<int> deletedIds(const fake::FakeBackend& backend) {
    std::vector<int> ids;
    for (const fake::Deletion& d : backend.deletions()) ids.push_back(d.id);
    return ids;
}

class BatchOverProfiles : public BatchOnFake, public testing::WithParamInterface<test::BackendProfile> {};

// A start above the end counts down: 10 to 8 deletes 10, 9 and 8 and leaves 9 of the 12 articles.
// Progress is reported after each deletion with running totals, and the closing report repeats the
// last ones.
TEST_P(BatchOverProfiles, DeleteArticlesDownwards) {
    startSites(1, fakeOptions(GetParam()));
    for (int i = 1; i <= 12; ++i) backend(0).addArticle(4, "文章" + std::to_string(i));
    DeletionInput input;
    input.startId = "10";
    input.endId = "8";
    input.columnId = "4";
    const std::string summary = deleteArticles(configs(), input, temp.context, stop, &recording);

    EXPECT_EQ(summary, domain(0) + " 删除成功 3；失败 0\r\n");
    EXPECT_EQ(deletedIds(backend(0)), (std::vector<int>{10, 9, 8}));
    for (const fake::Deletion& d : backend(0).deletions()) {
        EXPECT_FALSE(d.column);
        EXPECT_EQ(d.classid, 4);
    }
    EXPECT_EQ(backend(0).liveArticles().size(), 9u);
    EXPECT_EQ(captions, (std::vector<std::string>{"login 0", "work 0 1/0", "work 0 2/0", "work 0 3/0", "done 0 3/0"}));
}

TEST_F(BatchOnFake, DeleteRanges) {
    startSites(1);
    backend(0).addArticle(4, "one");
    struct Case {
        const char* start;
        const char* end;
        std::vector<int> ids;
    };
    // Equal bounds give one id, and both ends belong to the range. Text that is no number counts
    // as 0, so "abc" to "1" asks for 0 and 1. Ids are requested whether or not such an article
    // exists.
    for (const Case& c : {Case{"5", "5", {5}}, Case{"abc", "1", {0, 1}}, Case{"2", "3", {2, 3}}}) {
        // Without this, the ids of the previous range would be counted again.
        backend(0).clearRecords();
        DeletionInput input;
        input.startId = c.start;
        input.endId = c.end;
        input.columnId = "4";
        deleteArticles(configs(), input, temp.context, stop);
        EXPECT_EQ(deletedIds(backend(0)), c.ids) << c.start << ".." << c.end;
    }
}

TEST_P(BatchOverProfiles, DeleteColumnsFollowsTheCacheRebuild) {
    fake::Options options = fakeOptions(GetParam());
    // Adds the columns 8 to 10 to the tree; 11 and 12 do not exist, which accounts for the two
    // failures in the range 12 to 8.
    for (int id = 8; id <= 10; ++id) options.columns.push_back({id, 0, "栏目" + std::to_string(id), true, "", "Y-m-d", 1});
    startSites(1, options);
    DeletionInput input;
    input.startId = "12";
    input.endId = "8";
    input.refreshAfter = true;
    const std::string summary = deleteColumns(configs(), input, temp.context, stop, &recording);

    EXPECT_EQ(summary, domain(0) + " 删除成功 3；失败 2；已刷新栏目和首页\r\n");
    EXPECT_EQ(deletedIds(backend(0)), (std::vector<int>{12, 11, 10, 9, 8}));
    // One rebuild for each column really deleted; the two refused deletions cause none.
    EXPECT_EQ(changeRebuilds(backend(0)), 3u);
    EXPECT_EQ(backend(0).columns().size(), 4u);
    EXPECT_EQ(captions.front(), "login 0");
    EXPECT_EQ(captions.back(), "done 0 3/2");
    // Position 0 means that the query starts with the text. The index page is thus the last thing
    // the refresh rebuilds.
    EXPECT_EQ(backend(0).requestsTo("ecmschtml.php").back().query.find("enews=ReIndex"), 0u);
    EXPECT_EQ(backend(0).refreshes().size(), 6u);  // the refresh was let in
}

TEST_F(BatchOnFake, LoginFailureSkipsOnlyThatSite) {
    startSites(2);
    for (int i = 1; i <= 3; ++i) backend(1).addArticle(4, "x");
    std::vector<SiteConfig> list = configs();
    // Changes only the copy in the list, so the first back end still expects its proper password.
    list[0].password = "wrong";
    DeletionInput input;
    input.startId = "1";
    input.endId = "3";
    input.columnId = "4";
    const std::string summary = deleteArticles(list, input, temp.context, stop, &recording);
    EXPECT_EQ(summary, domain(0) + " 登录失败\r\n" + domain(1) + " 删除成功 3；失败 0\r\n");
    // A site is reported as started before its login, so the failed one appears as well.
    EXPECT_EQ(started, (std::vector<size_t>{0, 1}));
}

TEST_F(BatchOnFake, StopSendsNoFurtherRequestAndStillRefreshes) {
    startSites(2);
    for (int i = 1; i <= 9; ++i) backend(0).addArticle(4, "x");
    DeletionInput input;
    input.startId = "1";
    input.endId = "9";
    input.columnId = "4";
    input.refreshAfter = true;
    // The stop comes with the report on the second deletion, so id 3 is never requested and the
    // second site sees no login. The refresh has a stop token of its own, which this call does not
    // pass.
    recording.onProgress = [this](const std::string& line) {
        if (line == "work 0 2/0") stopSource.request_stop();
    };
    const std::string summary = deleteArticles(configs(), input, temp.context, stop, &recording);
    // A stop sends no further request; the refresh asked for still runs.
    EXPECT_EQ(summary, domain(0) + " 删除成功 2；失败 0；已刷新栏目和首页\r\n");
    EXPECT_EQ(deletedIds(backend(0)), (std::vector<int>{1, 2}));
    EXPECT_TRUE(backend(1).logins().empty());
    EXPECT_FALSE(backend(0).refreshes().empty());
}

// A request in flight when the stop comes may or may not have been acted on: it is
// counted apart, never as failed, and a login cut short is no failed login.
TEST_F(BatchOnFake, ARequestCutByAStopIsCountedApart) {
    // The second site is there to show that the run ends after the interrupted one: it must never
    // see a login.
    startSites(2);
    fake::Fault created = fake::Fault::hang();
    created.performAction = true;  // the back end creates the column, then never answers
    struct Case {
        const char* name;
        const char* script;
        fake::Fault fault;
        bool create;
        std::string line;  // the summary after the domain
        std::string lastProgress;
    };
    // Creation and deletion end with a closing report that carries 1 as unknown. An interrupted
    // login has no counts to give, so its last report stays "login 0" and its summary says that it
    // was stopped, not that it failed.
    const Case cases[] = {
        {"CreationCarriedOut", "ecmsclass.php", created, true, " 创建成功 0；失败 0；结果不明 1（停止时未得到应答）",
         "done 0 0/0/1"},
        {"Deletion", "ecmsinfo.php", fake::Fault::hang(), false, " 删除成功 0；失败 0；结果不明 1（停止时未得到应答）",
         "done 0 0/0/1"},
        {"Login", "ecmsadmin.php", fake::Fault::hang(), false, " 登录时已停止", "login 0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        backend(0).clearFaults();
        backend(0).clearRecords();
        backend(0).setFault(k.script, k.fault);
        captions.clear();
        // A stop source cannot be reset once used, so each case needs a new one.
        std::stop_source stopper;
        // Waits until the request has reached the back end, so the stop meets it in flight and not
        // before it was sent. The limit of five seconds ends the wait if the request never comes.
        std::thread stopping([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (backend(0).requestsTo(k.script).empty() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            stopper.request_stop();
        });
        std::string summary;
        if (k.create) {
            ColumnCreationInput input;
            input.names = {"新闻", "体育"};
            summary = createColumns(configs(), input, temp.context, stopper.get_token(), &recording);
        } else {
            DeletionInput input;
            input.columnId = "4";
            summary = deleteArticles(configs(), input, temp.context, stopper.get_token(), &recording);
        }
        // The thread uses the stop source and the loop variable by reference, so it must end
        // before they go out of scope.
        stopping.join();
        EXPECT_EQ(summary, domain(0) + k.line + "\r\n");
        EXPECT_EQ(captions.back(), k.lastProgress);
        EXPECT_TRUE(backend(1).logins().empty());
    }
    // The column whose creation was never answered is on the site.
    EXPECT_EQ(backend(0).columns().back().name, "新闻");
}

// A site that lets three requests in a row time out is given up with a line saying so
// and no refresh; the next site goes on. Fewer in a row give nothing up.
class GivingUp : public BatchOnFake, public testing::WithParamInterface<BatchOperation> {
protected:
    // Five items for each operation, so that two are still left when the third time-out ends the
    // work on the site.
    std::string run() {
        ColumnCreationInput creation;
        creation.names = {"甲", "乙", "丙", "丁", "戊"};
        creation.refreshAfter = true;
        DeletionInput deletion;
        deletion.startId = "1";
        deletion.endId = "5";
        deletion.columnId = "4";
        deletion.refreshAfter = true;
        switch (GetParam()) {
        case BatchOperation::DeleteArticles: return deleteArticles(configs(), deletion, temp.context, stop, &recording);
        case BatchOperation::DeleteColumns: return deleteColumns(configs(), deletion, temp.context, stop, &recording);
        default: return createColumns(configs(), creation, temp.context, stop, &recording);
        }
    }
    // Creating and deleting columns go through the same script; articles have their own. The fault
    // has to be set on the one that the operation under test uses.
    std::string script() const { return GetParam() == BatchOperation::DeleteArticles ? "ecmsinfo.php" : "ecmsclass.php"; }
    std::string verb() const { return GetParam() == BatchOperation::CreateColumns ? " 创建成功 " : " 删除成功 "; }
};

TEST_P(GivingUp, ASiteThatStopsAnsweringAfterThreeTimeOutsInARow) {
    startSites(2);
    // Three time-outs of one second stay far below the limit of 15 seconds checked below, even
    // with the second site's work added.
    temp.context.requestTimeoutSeconds = 1;
    backend(0).setFault(script(), fake::Fault::hang());
    const auto started = std::chrono::steady_clock::now();
    const std::string summary = run();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    const std::string firstLine = summary.substr(0, summary.find("\r\n"));
    EXPECT_EQ(firstLine, domain(0) + verb() + "0；失败 3；连续 3 次超时，已放弃该站点");
    // Items four and five are never sent once the site has been given up.
    EXPECT_EQ(backend(0).requestsTo(script()).size(), 3u);
    EXPECT_TRUE(backend(0).refreshes().empty());
    EXPECT_NE(std::find(captions.begin(), captions.end(), "gave up 0 0/3"), captions.end());
    // Only the ending is compared, because it is the same for the three operations.
    EXPECT_TRUE(summary.ends_with("；已刷新栏目和首页\r\n")) << summary;
    EXPECT_FALSE(backend(1).refreshes().empty());
}

INSTANTIATE_TEST_SUITE_P(Operations, GivingUp,
                         testing::Values(BatchOperation::DeleteArticles, BatchOperation::DeleteColumns,
                                         BatchOperation::CreateColumns),
                         [](const auto& info) {
                             return info.param == BatchOperation::DeleteArticles  ? "DeleteArticles"
                                    : info.param == BatchOperation::DeleteColumns ? "DeleteColumns"
                                                                                  : "CreateColumns";
                         });

TEST_F(BatchOnFake, TimeOutsNotInARowGiveNothingUp) {
    startSites(1);
    temp.context.requestTimeoutSeconds = 1;
    fake::Fault twice = fake::Fault::hang();
    // The fault wears off after two requests. Ids 1 and 2 time out, 3 and 4 are answered but fail,
    // as no article was added. An answer breaks the row of time-outs even when it reports a
    // failure, so all four requests are sent and the site is not given up.
    twice.times = 2;
    backend(0).setFault("ecmsinfo.php", twice);
    DeletionInput input;
    input.startId = "1";
    input.endId = "4";
    input.columnId = "4";
    EXPECT_EQ(deleteArticles(configs(), input, temp.context, stop), domain(0) + " 删除成功 0；失败 4\r\n");
    EXPECT_EQ(backend(0).requestsTo("ecmsinfo.php").size(), 4u);
}

// The refresh a stop lets run is ended by a second stop, before it or while it waits
// on a back end that never answers.
TEST_F(BatchOnFake, ASecondStopEndsTheRefresh) {
    startSites(2);
    DeletionInput input;
    input.startId = "1";
    input.endId = "9";
    input.columnId = "4";
    input.refreshAfter = true;
    for (const int site : {0, 1}) {
        const bool beforeTheRefresh = site == 0;
        SCOPED_TRACE(beforeTheRefresh ? "before the refresh" : "during the refresh");
        for (int i = 1; i <= 9; ++i) backend(site).addArticle(4, "x");
        // The refresh script never answers, so only the second stop can end a refresh that has
        // begun.
        backend(site).setFault("ecmschtml.php", fake::Fault::hang());
        std::stop_source first, second;
        recording.onProgress = [&](const std::string& line) {
            // The site index is 0 in both rounds, because each call gets a list with a single
            // site.
            if (line != "work 0 2/0") return;
            first.request_stop();
            if (beforeTheRefresh) second.request_stop();
        };
        // Written by the test and read by the waiting thread, hence atomic.
        std::atomic<bool> returned{false};
        std::thread stopping([&] {
            if (beforeTheRefresh) return;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (backend(site).requestsTo("ecmschtml.php").empty() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            second.request_stop();
            // A refresh deaf to the stop is let go after a while: the time check fails.
            for (int i = 0; i < 1000 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Lets a refresh that is still waiting come to an end, so that a failing test finishes
            // instead of hanging.
            backend(site).clearFaults();
        });
        const auto started = std::chrono::steady_clock::now();
        const std::string summary = deleteArticles({configs()[static_cast<size_t>(site)]}, input, temp.context,
                                                   first.get_token(), &recording, second.get_token());
        // Set before the join, so the thread leaves its wait at once; otherwise it could sleep for
        // its full ten seconds and the time check would fail.
        returned = true;
        stopping.join();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(summary, domain(site) + " 删除成功 2；失败 0；刷新栏目和首页已停止\r\n");
        // No request at all when the stop came first, and exactly one when it cut the refresh
        // short.
        EXPECT_EQ(backend(site).requestsTo("ecmschtml.php").size(), beforeTheRefresh ? 0u : 1u);
    }
}

// Takes the names in the order they were posted, whether the back end accepted them or not.
std::vector<std::string> createdNames(const fake::FakeBackend& backend) {
    std::vector<std::string> names;
    for (const fake::ColumnPost& post : backend.columnPosts()) names.push_back(post.form.value("classname"));
    return names;
}

// In the default mode each site gets the whole list in the same order. Without a parent, pripath
// stays empty and bclassid is 0, and no edit page is needed.
TEST_F(BatchOnFake, CreateSameColumnsEverywhere) {
    startSites(2);
    ColumnCreationInput input;
    input.names = {"新闻", "B", "C"};
    const std::string summary = createColumns(configs(), input, temp.context, stop, &recording);
    EXPECT_EQ(summary, domain(0) + " 创建成功 3；失败 0\r\n" + domain(1) + " 创建成功 3；失败 0\r\n");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(createdNames(backend(i)), input.names);
        const fake::Form first = backend(i).columnPosts().at(0).form;
        EXPECT_EQ(first.value("classpath"), "xinwen");
        EXPECT_EQ(first.value("pripath"), "");
        EXPECT_EQ(first.value("bclassid"), "0");
        EXPECT_EQ(backend(i).cacheRebuilds().size(), 3u);
        EXPECT_TRUE(backend(i).requestsTo("AddClass.php").empty());  // parent 0: no edit page
    }
    EXPECT_EQ(captions[0], "login 0");
    EXPECT_EQ(captions[1], "work 0 1/0");
}

// In mode 1 the sites share one position in the list. With two names per site, the third one takes
// E, reaches the end and starts again with A.
TEST_F(BatchOnFake, CreateNamesInTurnAcrossSites) {
    startSites(3);
    ColumnCreationInput input;
    input.names = {"A", "B", "C", "D", "E"};
    input.mode = 1;
    input.countMin = input.countMax = "2";
    createColumns(configs(), input, temp.context, stop);
    EXPECT_EQ(createdNames(backend(0)), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(createdNames(backend(1)), (std::vector<std::string>{"C", "D"}));
    EXPECT_EQ(createdNames(backend(2)), (std::vector<std::string>{"E", "A"}));
}

// A count of 9 is cut to the 3 names in the list, as a site cannot use the same name twice. The
// shared position is then back at A for the second site.
TEST_F(BatchOnFake, CreateMoreThanTheListGoesRoundItOnce) {
    startSites(2);
    ColumnCreationInput input;
    input.names = {"A", "B", "C"};
    input.mode = 1;
    input.countMin = input.countMax = "9";
    createColumns(configs(), input, temp.context, stop);
    EXPECT_EQ(createdNames(backend(0)), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(createdNames(backend(1)), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_P(BatchOverProfiles, CreateUnderAParentWithOptions) {
    startSites(1, fakeOptions(GetParam()));
    ColumnCreationInput input;
    // Splits into three names, the last one empty because of the trailing line break.
    input.names = splitNameList("国外\r\n地方\r\n");
    input.parentId = "1";
    input.terminal = true;
    input.articleModel = true;
    input.refreshAfter = true;
    const std::string summary = createColumns(configs(), input, temp.context, stop);
    EXPECT_EQ(summary, domain(0) + " 创建成功 2；失败 1；已刷新栏目和首页\r\n");  // the empty last line fails
    const std::vector<fake::ColumnPost> posts = backend(0).columnPosts();
    ASSERT_EQ(posts.size(), 3u);
    // The parent's path is read from its edit page and placed before the new directory, so 国外 goes
    // to guowai under news/.
    EXPECT_EQ(posts[0].form.value("pripath"), "news/");
    EXPECT_EQ(posts[0].form.value("bclassid"), "1");
    EXPECT_EQ(posts[0].form.value("islast"), "1");
    EXPECT_EQ(posts[0].form.value("modid"), "7");
    EXPECT_EQ(posts[0].form.value("classpath"), "guowai");
    EXPECT_FALSE(posts[2].accepted);
    // The parent's edit page, and where actions carry tokens the add form once.
    EXPECT_EQ(backend(0).requestsTo("AddClass.php").size(), test::demandsActionTokens(GetParam()) ? 2u : 1u);
    // Only the two accepted columns are followed by a rebuild; the refused empty name adds neither
    // a rebuild nor a column.
    EXPECT_EQ(changeRebuilds(backend(0)), 2u);
    EXPECT_EQ(backend(0).columns().size(), test::smallTree().size() + 2);
}

INSTANTIATE_TEST_SUITE_P(Profiles, BatchOverProfiles, testing::ValuesIn(test::kBackendProfiles), test::profileName);

// An edit page without the expected content costs only the parent path: the column is still
// posted, with an empty pripath, and counts as created.
TEST_F(BatchOnFake, CreateWithAnUnreadableParentPageStillPosts) {
    startSites(1);
    backend(0).setFault("AddClass.php", fake::Fault::noMarker());
    ColumnCreationInput input;
    input.names = {"地方"};
    input.parentId = "1";
    EXPECT_EQ(createColumns(configs(), input, temp.context, stop), domain(0) + " 创建成功 1；失败 0\r\n");
    EXPECT_EQ(backend(0).columnPosts().at(0).form.value("pripath"), "");
}

} // namespace
} // namespace vesk
