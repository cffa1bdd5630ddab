#include "ui/main_window/run_host.h"

#include <QPointer>
#include <mutex>
#include <variant>

namespace vesk::ui {
namespace {

struct LogOpenedCall {
    std::string path;
};
struct SiteStateCall {
    SiteId site;
    SitePhase phase;
    SiteCounts counts;
};
struct DateDirsCall {
    SiteId site;
    DateDirList dirs;
};
using Call = std::variant<RunState, LogOpenedCall, LogRow, SiteStateCall, DateDirsCall, RunEnd>;

} // namespace

class RunHost::Inbox final : public RunObserver {
public:
    explicit Inbox(RunHost* host) : host_(host) {}

    void runStateChanged(RunState state) override { push(state); }
    void logOpened(const std::string& path) override { push(LogOpenedCall{path}); }
    void logRow(const LogRow& row) override { push(row); }
    void siteStateChanged(SiteId site, SitePhase phase, SiteCounts counts) override {
        push(SiteStateCall{site, phase, counts});
    }
    void dateDirsLearned(SiteId site, const DateDirList& dirs) override { push(DateDirsCall{site, dirs}); }
    void runFinished(const RunEnd& end) override { push(end); }

    std::vector<Call> takeAll() {
        std::vector<Call> calls;
        std::lock_guard lock(mutex_);
        calls.swap(pending_);
        return calls;
    }

    // From here on calls are dropped.
    void close() {
        std::lock_guard lock(mutex_);
        host_ = nullptr;
        pending_.clear();
    }

private:
    void push(Call call) {
        std::lock_guard lock(mutex_);
        if (!host_) return;
        const bool wasEmpty = pending_.empty();
        pending_.push_back(std::move(call));
        // Posted under the lock, so the host cannot be closed between the check and the post.
        if (wasEmpty) QMetaObject::invokeMethod(host_, &RunHost::drain, Qt::QueuedConnection);
    }

    std::mutex mutex_;
    RunHost* host_;
    std::vector<Call> pending_;
};

RunHost::RunHost(QObject* parent) : QObject(parent), inbox_(std::make_unique<Inbox>(this)) {}

// ~QObject removes the drains still queued for this object.
RunHost::~RunHost() { inbox_->close(); }

RunObserver& RunHost::observer() { return *inbox_; }

void RunHost::drain() {
    // A slot that lets events run would start a second drain inside this one and emit
    // later calls before the rest of this batch; that one waits for its turn instead.
    if (draining_) {
        QMetaObject::invokeMethod(this, &RunHost::drain, Qt::QueuedConnection);
        return;
    }
    std::vector<Call> calls = inbox_->takeAll();
    draining_ = true;
    QPointer<RunHost> self(this);  // a slot may delete the host
    std::vector<LogRow> rows;
    const auto flushRows = [&] {
        if (rows.empty()) return;
        std::vector<LogRow> batch;
        batch.swap(rows);
        emit logRows(batch);
    };
    for (Call& call : calls) {
        if (LogRow* row = std::get_if<LogRow>(&call)) {
            rows.push_back(std::move(*row));
            continue;
        }
        flushRows();
        if (!self) return;
        std::visit(
            [this](const auto& c) {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, RunState>) emit runStateChanged(c);
                else if constexpr (std::is_same_v<T, LogOpenedCall>) emit logOpened(c.path);
                else if constexpr (std::is_same_v<T, SiteStateCall>) emit siteStateChanged(c.site, c.phase, c.counts);
                else if constexpr (std::is_same_v<T, DateDirsCall>) emit dateDirsLearned(c.site, c.dirs);
                else if constexpr (std::is_same_v<T, RunEnd>) emit runFinished(c);
            },
            call);
        if (!self) return;
    }
    flushRows();
    if (self) draining_ = false;
}

} // namespace vesk::ui
