#include "ui/shared/background_work.h"

#include <QCoreApplication>

namespace vesk::ui {

// What one started work shares with its thread and with what it sent; read and
// written on the window thread only (the thread holds it, never touches it).
struct BackgroundWork::Shared {
    QPointer<QObject> context;
    bool live = true;   // false once cancelled: what is still queued is dropped
    bool busy = true;   // until the completion has run
};

void BackgroundWork::Post::operator()(std::function<void()> onWindowThread) const {
    // Sent through the application object, which outlives every context, so that a
    // context going away on the window thread meanwhile is only a dropped call.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [shared = shared_, f = std::move(onWindowThread)] {
            if (shared->live && shared->context) f();
        },
        Qt::QueuedConnection);
}

BackgroundWork::~BackgroundWork() { cancel(); }

void BackgroundWork::start(QObject* context, Work work) {
    cancel();
    shared_ = std::make_shared<Shared>();
    shared_->context = context;
    thread_ = std::jthread([shared = shared_, work = std::move(work)](std::stop_token stop) {
        const Post post(shared);
        Completion done = work(stop, post);
        post([shared, done = std::move(done)] {
            shared->busy = false;
            if (done) done();
        });
    });
}

void BackgroundWork::requestStop() { thread_.request_stop(); }

bool BackgroundWork::stopRequested() const { return thread_.get_stop_token().stop_requested(); }

bool BackgroundWork::busy() const { return shared_ && shared_->live && shared_->busy; }

void BackgroundWork::cancel() {
    if (!shared_) return;
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
    shared_->live = false;
}

} // namespace vesk::ui
