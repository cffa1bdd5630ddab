/*
 * Works through one site: log in, list the articles, post them one by one, and end the site.
 * runSiteThread() repeats this for a few passes; prepareSite() starts each pass with a fresh
 * session, and each postNextArticle() call handles at most one article. Its false result asks for
 * a new pass, while the normal end shows in the state's finished flag. All ways out lead to
 * finishSite(), which does its work once, and rows and states leave through the log's channel in
 * one order.
 */
#include "engine/site_worker.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "article/article_body.h"
#include "article/article_metadata.h"
#include "cms/admin_login.h"
#include "cms/article_submission.h"
#include "cms/html_refresh.h"
#include "engine/update_run.h"
#include "text/random_source.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

constexpr int kLoginTries = 3;
constexpr int kSubmitTries = 3;
// Counts failed articles in a row, not tries: with three tries each, five failures can mean 15
// submissions.
constexpr int kFailuresForNewPass = 5;
constexpr int kPasses = 3;
constexpr int kRetryPauseMs = 100;

AdminSite adminSite(RunContext& ctx, SiteRun& site) {
    return AdminSite{site.config, site.session, site.state.login, ctx.admin, site.stop.get_token()};
}

// The pause between articles: the run's stop and the site's own stop end it at once,
// however long the site asked for.
void pauseSite(SiteRun& site, int ms) {
    // Nobody notifies this local condition variable and the predicate stays false, so only the
    // time running out or the site's stop token ends the wait. Zero or less means no pause.
    if (ms <= 0) return;
    std::mutex mutex;
    std::condition_variable_any cv;
    std::unique_lock lock(mutex);
    cv.wait_for(lock, site.stop.get_token(), std::chrono::milliseconds(ms), [] { return false; });
}

// A request given up because its answer was too large gets a row of its own; the
// usual rows alone would leave the failure unexplained.
void noteOversizedAnswer(RunContext& ctx, const SiteRun& site) {
    if (site.session.lastFailure() == FetchFailure::TooLarge)
        ctx.logSite(site, fetchFailureText(FetchFailure::TooLarge));
}

} // namespace

// 1.5 gives 1500. 3000000 seconds would be 3000000000 ms, more than an int holds, and becomes
// INT_MAX. NaN is caught first, because clamping does not remove it and casting it to int is
// undefined.
int millisecondsOf(float seconds) {
    const double ms = static_cast<double>(seconds) * 1000.0;
    if (std::isnan(ms)) return 0;
    return static_cast<int>(std::clamp(ms, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

void RunContext::logSite(const SiteRun& site, const std::string& message) const { log.line(message, site.label); }

void RunContext::logGlobal(const std::string& message) const { log.line(message, "全局"); }

void RunContext::siteState(const SiteRun& site, SitePhase phase) const {
    // Copied now, so the observer sees the counts of this moment even if delivery comes later.
    const SiteCounts counts{site.state.successCount, site.state.articles.queue.count};
    log.channel().post([id = site.id, phase, counts](RunObserver& o) { o.siteStateChanged(id, phase, counts); });
}

// The global count replaces the site's own limit, even a smaller one. It is asked for anew each
// time, so a change during the run takes effect; 0 or less means no limit to the callers.
int RunContext::siteLimit(const SiteConfig& site) const {
    return options.globalCountEnabled() ? options.globalCount() : site.postLimit;
}

// False means that the site is finished, true that postNextArticle() may be called, even with no
// article found.
bool prepareSite(RunContext& ctx, SiteRun& site, int attempt) {
    const SiteConfig& config = site.config;
    SiteRunState& state = site.state;

    // A later pass must not go on with the session or login of the one that failed.
    site.session.reset();
    state.login = {};
    state.refreshColumnIds.clear();

    if (config.domain.empty() || config.userName.empty() || config.password.empty()) {
        ctx.logSite(site, "站点配置信息不足，请检查域名、用户名、密码是否正确！将被忽略更新！");
        finishSite(ctx, site);
        return false;
    }

    std::string start = "开始登录";
    if (attempt >= 2) start += "(第 " + IntToText(attempt) + " 次尝试)";
    ctx.logSite(site, start);

    bool loggedIn = false;
    AdminSite admin = adminSite(ctx, site);
    for (int i = 0; i < kLoginTries; ++i) {
        const bool ok = login(admin);
        noteOversizedAnswer(ctx, site);
        if (ok) {
            loggedIn = true;
            break;
        }
        ctx.logSite(site, "登录失败，正在重试..");
        if (state.finished || ctx.run.stopping()) break;
    }

    // The flag can be set from outside while the login is under way; the site's end has then
    // already been dealt with.
    if (state.finished) return false;
    if (ctx.run.stopping()) {
        finishSite(ctx, site);
        return false;
    }
    if (!loggedIn) {
        ctx.logSite(site, "经过多次重试依然登录失败！将被忽略更新！");
        finishSite(ctx, site);
        return false;
    }
    ctx.logSite(site, "登录成功！");

    prepareArticleState(config, state.articles, ctx.listingMethod(), DateTime::now(), ctx.programFiles);
    const int found = state.articles.queue.count;
    ctx.siteState(site, SitePhase::Running);

    // An empty list does not finish the site here: the first postNextArticle() steps past a count
    // of 0 and does so.
    if (found != 0) {
        const int limit = ctx.siteLimit(config);
        std::string message = "读取待更新文章列表成功，总共 " + IntToText(found) + " 篇文章！当前设置本站点更新";
        message += limit > 0 ? " " + IntToText(limit) + " 篇" : std::string("本次读取到的所有文章");
        ctx.logSite(site, message);
    } else {
        ctx.logSite(site, "待更新文章数量为 0，请检查文章目录或文件过滤选项！将被忽略更新！当前的文件过滤为“" +
                             config.fileFilter + "”，文章目录为“" + config.articleDir + "”");
    }
    return true;
}

// Returns false only when enough articles in a row have failed to call for a new login. True
// covers a posted, failed or skipped article as well as a finished site, so the caller must look
// at state.finished to know when to end.
bool postNextArticle(RunContext& ctx, SiteRun& site, bool synchronous) {
    const SiteConfig& config = site.config;
    SiteRunState& state = site.state;
    if (!config.enabled || state.finished) return true;

    ArticleQueue& queue = state.articles.queue;
    ++queue.index;
    // The index counts from 1: with 3 articles, index 3 is still posted and index 4 ends the site.
    if (queue.index > queue.count || ctx.run.stopping() || state.stopRequested) {
        finishSite(ctx, site);
        return true;
    }

    const ArticlePath file = pickArticle(queue, ctx.options.postInReadOrder());
    ArticleFile article = readArticle(file, config);
    // A skipped article, too large or blank, neither counts as a failure nor causes a pause.
    if (!article.tooLarge.empty()) {
        ctx.logSite(site, "文章已跳过：" + file.path + "（" + article.tooLarge + "）");
        return true;
    }
    article.body = extractBody(article.body);
    if (isBlankBody(article.body)) {
        ctx.logSite(site, "文章不存在：" + file.path);
        return true;
    }
    // The title is taken before the paragraph tags go in, so it comes from a plain line.
    if (config.firstLineTitle) takeFirstLineTitle(article);
    if (config.paragraphTags) article.body = addParagraphTags(article.body);

    const ArticlePost post = makeArticlePost(article, config, state.articles, state.successCount);

    AdminSite admin = adminSite(ctx, site);
    const AdminLog log = [&ctx, &site](const std::string& message) {
        // Called right after the request it reports on.
        noteOversizedAnswer(ctx, site);
        ctx.logSite(site, message);
    };
    bool published = false;
    for (int i = 0; i < kSubmitTries; ++i) {
        published = submitArticle(admin, post, log);
        noteOversizedAnswer(ctx, site);
        // The retry option is read after each failure, so switching it off during the run ends the
        // tries for this article.
        if (published || ctx.run.stopping() || state.finished || !ctx.options.retryOnFailure()) break;
        ctx.run.wait(kRetryPauseMs, false);
    }

    if (published) {
        // First of all: a posted file left in place would be posted again by the next
        // run, and a row, a refresh or a stop could come between.
        const Deletion deletion = deletePosted(article, config);
        const int count = ++state.successCount;
        state.failureStreak = 0;
        ++ctx.run.totalPosted;
        ctx.logSite(site, "已成功更新 " + IntToText(count) + " 篇文章[" + IntToText(post.columnId) + "]");
        ctx.siteState(site, SitePhase::Running);
        if (config.refreshMode == RefreshMode::AfterEach) {
            ctx.logSite(site, "正在刷新栏目和首页HTML...");
            refreshColumns(admin, {post.columnId});
            noteOversizedAnswer(ctx, site);
        }
        // Each column is kept once, however many articles went to it, for the refresh at the end
        // of the site.
        if (std::find(state.refreshColumnIds.begin(), state.refreshColumnIds.end(), post.columnId) ==
            state.refreshColumnIds.end())
            state.refreshColumnIds.push_back(post.columnId);
        if (!deletion.failure.empty())
            ctx.logSite(site, "文章已发布但无法删除：" + article.path + "（" + deletion.failure + "）");
        const int limit = ctx.siteLimit(config);
        // With a limit of 3, the third success ends the site. prepareSite() leaves successCount
        // alone, so the limit holds over all passes together.
        if (limit >= 1 && count >= limit) finishSite(ctx, site);
    } else {
        ctx.logSite(site, "更新失败：" + post.title);
        if (++state.failureStreak >= kFailuresForNewPass) {
            // The new pass starts counting from zero.
            state.failureStreak = 0;
            return false;
        }
    }

    // In the synchronous loop the worker does not pause; the timing is left to the caller.
    if (!synchronous) {
        const int a = millisecondsOf(config.intervalMin);
        const int b = millisecondsOf(config.intervalMax);
        pauseSite(site, RandomBetween(a, b));
    }
    return true;
}

void finishSite(RunContext& ctx, SiteRun& site) {
    SiteRunState& state = site.state;
    // The exchange lets one caller through, whichever thread it is on; a second end of the same
    // site does nothing.
    if (state.finished.exchange(true)) return;

    ctx.siteState(site, SitePhase::Finished);

    // A site that was never started in this run is not part of runningSites, so it must not lower
    // that number or write a closing row.
    if (state.counted) {
        if (site.config.refreshMode == RefreshMode::AfterAll && !state.refreshColumnIds.empty()) {
            ctx.logSite(site, "正在刷新栏目和首页HTML...");
            // A stop ends the posting, not the refresh of what was posted.
            AdminSite admin{site.config, site.session, state.login, ctx.admin};
            refreshColumns(admin, state.refreshColumnIds);
            noteOversizedAnswer(ctx, site);
        }
        // Sent only when the list differs from the one at the start, and before the site stops
        // counting as running.
        if (site.config.columnDateDirs != site.startDateDirs)
            ctx.log.channel().post([id = site.id, dirs = site.config.columnDateDirs](RunObserver& o) {
                o.dateDirsLearned(id, dirs);
            });
        --ctx.run.runningSites;
        ctx.run.siteFinished();
        ctx.logSite(site, "已停止更新，本次成功更新 " + IntToText(state.successCount) + " 篇");
    }
    state.articles.queue.paths.clear();
    // Its cookies, handles and connections go with the site's end, not the run's.
    site.session.reset();
}

void runSiteThread(RunContext& ctx, SiteRun& site) {
    SiteRunState& state = site.state;
    for (int pass = 1; pass <= kPasses; ++pass) {
        // The result is not needed: after a failed preparation state.finished is set and the loop
        // below is skipped.
        prepareSite(ctx, site, pass);
        bool endedByFailures = false;
        // A site that is not enabled would make every call return at once.
        while (!state.finished && site.config.enabled) {
            if (!postNextArticle(ctx, site, false)) {
                endedByFailures = true;
                break;
            }
        }
        // Only a streak of failures leads to another pass, which logs in and lists the articles
        // again.
        if (state.finished || ctx.run.stopping() || !endedByFailures) break;
    }
    // Ends a site that is not enabled or whose last pass also broke off; for one already finished
    // it does nothing.
    finishSite(ctx, site);
}

} // namespace vesk
