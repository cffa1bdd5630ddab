#include "cms/batch_operations.h"

#include "cms/action_tokens.h"
#include "cms/admin_login.h"
#include "cms/form_encoding.h"
#include "cms/html_elements.h"
#include "cms/html_refresh.h"
#include "text/pinyin.h"
#include "text/random_source.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

struct Counts {
    int succeeded = 0;
    int failed = 0;
    int unknown = 0;       // cut by a stop: the back end may have acted on them or not
    bool givenUp = false;  // the site stopped answering
};

// A site's counts as its requests are answered, and whether its work goes on.
class Tally {
public:
    explicit Tally(const AdminSite& site) : site_(site) {}

    // After a request whose answer was judged: false when the work on the site ends
    // here (a stop, or the site no longer answering).
    bool count(bool accepted) {
        if (accepted) ++counts_.succeeded;
        else if (site_.session.lastFailure() == FetchFailure::Cancelled) ++counts_.unknown;
        else ++counts_.failed;
        return goOn();
    }
    // After a request that is not counted (a parent's page).
    bool goOn() {
        if (site_.stop.stop_requested()) return false;
        counts_.givenUp = timeOuts_.note(site_);
        return !counts_.givenUp;
    }
    const Counts& counts() const { return counts_; }

private:
    const AdminSite& site_;
    TimeOutStreak timeOuts_;
    Counts counts_;
};

std::string timeOutsText() { return "连续 " + IntToText(kTimeOutsToGiveUp) + " 次超时"; }

std::string refreshText(RefreshEnd end) {
    switch (end) {
    case RefreshEnd::Done: return "；已刷新栏目和首页";
    case RefreshEnd::Stopped: return "；刷新栏目和首页已停止";
    case RefreshEnd::GivenUp: return "；刷新栏目和首页时" + timeOutsText() + "，已放弃";
    }
    return {};
}

// 8.0 rebuilds its cache on a page of its own, named with the change's message.
bool namesACacheRebuild(const std::string& answer) {
    const std::string address = TextBetween(answer, "0;url=CreacjCache.php?", "\"");
    const size_t mess = address.find("&mess=");
    return mess != std::string::npos && mess + 6 < address.size() && address[mess + 6] != '&';
}

// A column change answers with a refresh to the back end's cache rebuild, which a
// browser would follow; so do we. True when the answer says the change was made.
bool acceptColumnChange(AdminSite& site, const std::string& answer, TextCharset charset) {
    if (!ContainsText(answer, "0;url=CreateCache.php?") && !namesACacheRebuild(answer)) return false;
    const size_t from = answer.find("0;url=");
    const size_t begin = from + 6;
    const size_t end = answer.find('"', begin);
    if (end != std::string::npos) adminFetch(site, answer.substr(begin, end - begin), {}, charset);
    return true;
}

// The frame all three operations share: per site a fresh session and login, the work,
// the summary line and the optional refresh. `work` returns the site's counts.
template <class Work>
std::string forEachSite(const std::vector<SiteConfig>& sites, const AdminContext& context, std::stop_token stop,
                        std::stop_token secondStop, ProgressSink* sink, BatchOperation operation, bool refreshAfter,
                        Work work) {
    ProgressSink silent;
    ProgressSink& report = sink ? *sink : silent;
    std::string summary;
    for (size_t index = 0; index < sites.size(); ++index) {
        if (stop.stop_requested()) break;
        report.siteStarted(index);
        DetachedSite detached(sites[index]);
        AdminSite site = detached.handle(context, stop);
        const std::string& domain = detached.config.domain;
        BatchProgress state{operation, BatchProgress::Step::LoggingIn, index, index + 1};
        report.progress(state);
        if (!login(site)) {
            // A login cut by the stop did not fail.
            summary += domain + (stop.stop_requested() ? " 登录时已停止\r\n" : " 登录失败\r\n");
            continue;
        }
        const auto progress = [&](const Counts& counts) {
            state.step = BatchProgress::Step::Working;
            state.succeeded = counts.succeeded;
            state.failed = counts.failed;
            state.unknown = counts.unknown;
            report.progress(state);
        };
        const Counts counts = work(site, progress);
        state.step = counts.givenUp ? BatchProgress::Step::GivenUp : BatchProgress::Step::SiteDone;
        state.succeeded = counts.succeeded;
        state.failed = counts.failed;
        state.unknown = counts.unknown;
        report.progress(state);
        summary += domain + " " + batchCountsText(state);
        if (counts.givenUp) {
            // A refresh would only wait out its time-outs too.
            summary += "；" + givenUpText() + "\r\n";
            continue;
        }
        if (refreshAfter) {
            // A stop ends the work, not the refresh it asked for; a second stop ends that.
            AdminSite refreshing = detached.handle(context, secondStop);
            summary += refreshText(refreshAll(refreshing));
        }
        summary += "\r\n";
    }
    return summary;
}

// Sends one request per id from start to end, counting the answers `request` accepts.
template <class Request>
Counts deleteRange(const DeletionInput& input, AdminSite& site, const std::function<void(const Counts&)>& progress,
                   Request request) {
    Tally tally(site);
    const long long start = TextToInt(input.startId);
    const long long end = TextToInt(input.endId);
    const long long step = start < end ? 1 : -1;
    for (long long id = start;; id += step) {
        // A request would only be cut short at once.
        if (site.stop.stop_requested()) break;
        if (!tally.count(request(id))) break;
        progress(tally.counts());
        if (id == end) break;
    }
    return tally.counts();
}

} // namespace

std::string batchCountsText(const BatchProgress& counts) {
    std::string text = std::string(counts.operation == BatchOperation::CreateColumns ? "创建成功 " : "删除成功 ") +
                       IntToText(counts.succeeded) + "；失败 " + IntToText(counts.failed);
    if (counts.unknown > 0) text += "；结果不明 " + IntToText(counts.unknown) + "（停止时未得到应答）";
    return text;
}

std::string givenUpText() { return timeOutsText() + "，已放弃该站点"; }

std::string deleteArticles(const std::vector<SiteConfig>& sites, const DeletionInput& input,
                           const AdminContext& context, std::stop_token stop, ProgressSink* sink,
                           std::stop_token secondStop) {
    return forEachSite(
        sites, context, stop, secondStop, sink, BatchOperation::DeleteArticles, input.refreshAfter,
        [&](AdminSite& site, const auto& progress) {
            const TextCharset charset = responseCharset(site.config);
            // The box is typed by hand: keep whatever it holds from breaking the address.
            const std::string columnId = encodeForm(input.columnId, formsInUtf8(site.config));
            return deleteRange(input, site, progress, [&](long long id) {
                // The column's article list shows the delete action's token on its rows.
                const std::string token = actionToken(site, "DelNews", "ListNews.php?bclassid=0&classid=" + columnId);
                const std::string answer = adminFetch(
                    site, "ecmsinfo.php?enews=DelNews&classid=" + columnId + "&bclassid=0&id=" + IntToText(id) + token,
                    {}, charset);
                return ContainsText(answer, "<b>删除信息成功</b>");
            });
        });
}

std::string deleteColumns(const std::vector<SiteConfig>& sites, const DeletionInput& input,
                          const AdminContext& context, std::stop_token stop, ProgressSink* sink,
                          std::stop_token secondStop) {
    return forEachSite(sites, context, stop, secondStop, sink, BatchOperation::DeleteColumns, input.refreshAfter,
                       [&](AdminSite& site, const auto& progress) {
                           const TextCharset charset = responseCharset(site.config);
                           return deleteRange(input, site, progress, [&](long long id) {
                               const std::string token = actionToken(site, "DelClass", "ListClass.php?");
                               const std::string answer =
                                   adminFetch(site, "ecmsclass.php?enews=DelClass&classid=" + IntToText(id) + token,
                                              {}, charset);
                               return acceptColumnChange(site, answer, charset);
                           });
                       });
}

std::vector<std::string> splitNameList(std::string_view text) { return SplitText(text, "\r\n"); }

std::string columnCreationForm(const std::string& name, const std::string& parentPath,
                               const ColumnCreationInput& input, bool utf8) {
    const std::string modid = input.articleModel ? "7" : "1";
    std::string body = "enews=AddClass&classname=" + encodeForm(name, utf8);
    body += "&oldbclassid=&classid=0&oldclassname=&oldislast=&filepass=1389547715&bname=&bclassid=" +
            IntToText(TextToInt(input.parentId));
    body += "&ecmsclasstype=0&wburl=&oldwburl=&islast=" + std::string(input.terminal ? "1" : "0");
    body += "&oldclasspath=&oldcpath=&pripath=" + encodeForm(parentPath, utf8);
    // Pinyin is plain letters; anything else a name holds must not break the form.
    body += "&classpath=" + encodeForm(ToPinyin(name, 4, false, ""), utf8);
    body += "&modid=" + modid;
    body += "&oldmodid=&yhid=%E4%B8%8D%E4%BD%BF%E7%94%A8&classurl=&classimg=&classpagekey=&intro=&showclass=" +
            std::string(input.showInNavigation ? "0" : "1");
    body += "&myorder=0&openadd=0&oldopenadd=&qaddlist=0&checkqadd=0&addinfofen=0&adminqinfo=0&addreinfo=1"
            "&haddlist=0&checked=1&wfid=0&definfovoteid=0&groupid=0&openpl=0&doctime=0&down_num=2&online_num=2"
            "&smallbdinfoid=&islist=0&oldislist=&bdinfoid=&classtempid=1&listtempid=" +
            modid;
    body += "&dtlisttempid=" + modid;
    body += "&newstempid=" + std::string(input.articleModel ? "8" : "1");
    body += "&pltempid=0&searchtempid=0&wapstyleid=0&classtext=&listdt=" + std::string(input.staticPages ? "0" : "1");
    body += "&oldlistdt=&showdt=" + std::string(input.staticPages ? "0" : "2");
    body += "&listorder=id+DESC&lorderselect=id+DESC&reorder=newstime+DESC&orderselect=newstime+DESC"
            "&classtype=.html&select=.html&oldclasstype=.html&maxnum=0&repagenum=&lencord=25&oldlencord=25"
            "&link_num=10&infopath=0&ipath=&newspath=Y-m-d&select2=Y-m-d&filename_qz=&filename=0&filetype=.html"
            "&select3=.html&keycid=0&jstempid=1&newline=10&hotline=10&goodline=10&hotplline=10&firstline=10"
            "&Submit=%E6%8F%90%E4%BA%A4&from=";
    return body;
}

std::string createColumns(const std::vector<SiteConfig>& sites, const ColumnCreationInput& input,
                          const AdminContext& context, std::stop_token stop, ProgressSink* sink,
                          std::stop_token secondStop) {
    const std::vector<std::string>& names = input.names;
    size_t cursor = 0;  // mode 1: shared by all sites of this run, 1-based once moved
    return forEachSite(
        sites, context, stop, secondStop, sink, BatchOperation::CreateColumns, input.refreshAfter,
        [&](AdminSite& site, const auto& progress) {
            const TextCharset charset = responseCharset(site.config);
            const bool utf8 = formsInUtf8(site.config);
            const int parentId = TextToInt(input.parentId);
            Tally tally(site);
            std::string parentPath;
            if (parentId != 0) {
                const std::string page =
                    adminFetch(site, "AddClass.php?enews=EditClass&classid=" + IntToText(parentId), {}, charset);
                const std::string classPath = html::inputValue(page, "classpath").value_or("");
                if (!classPath.empty()) parentPath = html::inputValue(page, "pripath").value_or("") + classPath + "/";
                if (!tally.goOn()) return tally.counts();
            }
            const int perSite = RandomBetween(TextToInt(input.countMin), TextToInt(input.countMax));
            int createdHere = 0;
            for (size_t j = 1; j <= names.size(); ++j) {
                if (stop.stop_requested()) break;
                std::string name;
                if (input.mode == 1) {
                    if (createdHere >= perSite) break;
                    cursor = cursor >= names.size() ? 1 : cursor + 1;
                    name = names[cursor - 1];
                    ++createdHere;
                } else {
                    name = names[j - 1];
                }
                const std::string token = actionToken(site, "AddClass", "AddClass.php?enews=AddClass");
                const std::string answer = adminPost(
                    site, "ecmsclass.php", columnCreationForm(name, parentPath, input, utf8) + site.login.token + token,
                    charset);
                if (!tally.count(acceptColumnChange(site, answer, charset))) break;
                progress(tally.counts());
            }
            return tally.counts();
        });
}

} // namespace vesk
