#include "engine/site_worker.h"

#include <algorithm>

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
constexpr int kFailuresForNewPass = 5;
constexpr int kPasses = 3;
constexpr int kRetryPauseMs = 100;

// Seconds of a single-precision setting as whole milliseconds, the fraction dropped
// (0.01 lies just below 0.01, so it gives 9).
int millisecondsOf(float seconds) { return static_cast<int>(static_cast<double>(seconds) * 1000.0); }

AdminSite adminSite(RunContext& ctx, SiteEntry& entry) {
    return AdminSite{entry.runState.runConfig, *entry.session, entry.runState.adminToken, ctx.admin};
}

} // namespace

void RunContext::logSite(int row, const std::string& message) const {
    log.line(message, sites.validRow(row) ? SiteKey(sites.entry(row).config) : std::string());
}

void RunContext::logGlobal(const std::string& message) const { log.line(message, "全局"); }

int RunContext::siteLimit(const SiteConfig& site) const {
    return options.globalCountEnabled() ? TextToInt(options.globalCount()) : site.postLimit;
}

bool prepareSite(RunContext& ctx, int row, int attempt) {
    SiteEntry& entry = ctx.sites.entry(row);
    SiteConfig& config = entry.config;
    SiteRunState& state = entry.runState;

    entry.session->reset();
    state.adminToken.clear();
    state.refreshColumnIds.clear();

    if (config.domain.empty() || config.userName.empty() || config.password.empty()) {
        ctx.logSite(row, "站点配置信息不足，请检查域名、用户名、密码是否正确！将被忽略更新！");
        finishSite(ctx, row);
        return false;
    }

    std::string start = "开始登录";
    if (attempt >= 2) start += "(第 " + IntToText(attempt) + " 次尝试)";
    ctx.logSite(row, start);

    bool loggedIn = false;
    AdminSite site = adminSite(ctx, entry);
    for (int i = 0; i < kLoginTries; ++i) {
        if (login(site)) {
            loggedIn = true;
            break;
        }
        ctx.logSite(row, "登录失败，正在重试..");
        if (state.finished || ctx.run.stopAll) break;
    }

    if (state.finished) return false;
    if (ctx.run.stopAll) {
        finishSite(ctx, row);
        return false;
    }
    if (!loggedIn) {
        ctx.logSite(row, "经过多次重试依然登录失败！将被忽略更新！");
        finishSite(ctx, row);
        return false;
    }
    ctx.logSite(row, "登录成功！");

    prepareArticleState(config, state, ctx.listingMethod(), DateTime::now());

    if (state.articleCount != 0) {
        const int limit = ctx.siteLimit(config);
        std::string message = "读取待更新文章列表成功，总共 " + IntToText(state.articleCount) + " 篇文章！当前设置本站点更新";
        message += limit > 0 ? " " + IntToText(limit) + " 篇" : std::string("本次读取到的所有文章");
        ctx.logSite(row, message);
    } else {
        ctx.logSite(row, "待更新文章数量为 0，请检查文章目录或文件过滤选项！将被忽略更新！当前的文件过滤为“" +
                             config.fileFilter + "”，文章目录为“" + config.articleDir + "”");
    }
    return true;
}

bool postNextArticle(RunContext& ctx, int row, bool synchronous) {
    SiteEntry& entry = ctx.sites.entry(row);
    SiteConfig& config = entry.config;
    SiteRunState& state = entry.runState;
    if (!config.enabled || state.finished) return true;

    ++state.articleIndex;
    if (state.articleIndex > state.articleCount || ctx.run.stopAll || state.stopRequested) {
        finishSite(ctx, row);
        return true;
    }

    const std::string path = pickArticle(state, ctx.options.postInReadOrder());
    ArticleFile article = readArticle(path, config);
    article.body = extractBody(article.body);
    if (article.body.empty()) {
        ctx.logSite(row, "文章不存在：" + path);
        return true;
    }
    if (config.firstLineTitle) takeFirstLineTitle(article);
    if (config.paragraphTags) article.body = addParagraphTags(article.body);

    const ArticlePost post = makeArticlePost(article, config, state);

    AdminSite site = adminSite(ctx, entry);
    const AdminLog log = [&ctx, row](const std::string& message) { ctx.logSite(row, message); };
    bool published = false;
    for (int i = 0; i < kSubmitTries; ++i) {
        published = submitArticle(site, post, log);
        if (published || ctx.run.stopAll || state.finished || !ctx.options.retryOnFailure()) break;
        ctx.run.wait(kRetryPauseMs, false);
    }

    if (published) {
        const int count = ++state.successCount;
        state.failureStreak = 0;
        ++ctx.run.totalPosted;
        ctx.logSite(row, "已成功更新 " + IntToText(count) + " 篇文章[" + IntToText(post.columnId) + "]");
        if (config.refreshMode == 2) {
            ctx.logSite(row, "正在刷新栏目和首页HTML...");
            refreshColumns(site, {post.columnId});
        }
        if (std::find(state.refreshColumnIds.begin(), state.refreshColumnIds.end(), post.columnId) ==
            state.refreshColumnIds.end())
            state.refreshColumnIds.push_back(post.columnId);
        deletePosted(article, config);
        const int limit = ctx.siteLimit(config);
        if (limit >= 1 && count >= limit) finishSite(ctx, row);
    } else {
        ctx.logSite(row, "更新失败：" + post.title);
        if (++state.failureStreak >= kFailuresForNewPass) {
            state.failureStreak = 0;
            return false;
        }
    }

    if (!synchronous) {
        const int a = millisecondsOf(config.intervalMin);
        const int b = millisecondsOf(config.intervalMax);
        ctx.run.wait(RandomBetween(a, b), true);
    }
    return true;
}

void finishSite(RunContext& ctx, int row) {
    SiteEntry& entry = ctx.sites.entry(row);
    SiteRunState& state = entry.runState;
    if (state.finished.exchange(true)) return;

    ctx.observer.siteRowGreyed(row, true);
    ctx.observer.stopSiteButtonEnabled(false);

    if (state.counted) {
        if (entry.config.refreshMode == 1 && !state.refreshColumnIds.empty()) {
            ctx.logSite(row, "正在刷新栏目和首页HTML...");
            AdminSite site = adminSite(ctx, entry);
            refreshColumns(site, state.refreshColumnIds);
        }
        if (state.runConfig.columnDateDirs != entry.config.columnDateDirs)
            ctx.observer.columnDateDirsLearned(row, state.runConfig.columnDateDirs);
        --ctx.run.runningSites;
        ctx.logSite(row, "已停止更新，本次成功更新 " + IntToText(state.successCount) + " 篇");
    }
    state.articlePaths.clear();
}

void runSiteThread(RunContext& ctx, int row) {
    SiteEntry& entry = ctx.sites.entry(row);
    SiteRunState& state = entry.runState;
    for (int pass = 1; pass <= kPasses; ++pass) {
        prepareSite(ctx, row, pass);
        bool endedByFailures = false;
        // A site that is not enabled would make every call return at once.
        while (!state.finished && entry.config.enabled) {
            if (!postNextArticle(ctx, row, false)) {
                endedByFailures = true;
                break;
            }
        }
        if (state.finished || ctx.run.stopAll || !endedByFailures) break;
    }
    finishSite(ctx, row);
}

} // namespace vesk
