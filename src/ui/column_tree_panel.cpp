/*
 * Shows one site's column tree with its read and tick buttons, and reads a fresh tree on a worker
 * thread. A press runs pressRead and startRead; the worker gets copies and a stop token, and
 * queues its result to finishRead on the panel's thread, where endRead leads back to idle.
 * readState_ decides what a press means, and dropRead_ marks a read whose result is no longer
 * wanted. Without setEnvironment a press reads nothing and an activated item opens no page.
 */
#include "ui/column_tree_panel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "text/text_helpers.h"
#include "ui/column_tree_model.h"
#include "ui/column_tree_view.h"
#include "ui/list_input_dialog.h"
#include "ui/message_boxes.h"
#include "ui/qt_text.h"
#include "ui/widget_controls.h"

namespace vesk::ui {

namespace {

const char* const kReadCaption = "读取栏目列表";
const char* const kReadingCaption = "正在读取栏目列表..";
const char* const kStoppingCaption = "正在停止..";
const char* const kDoneCaption = "读取完成";
const char* const kLoginFailed =
    "登录失败，请检查是否正确填写了域名、用户名和密码\n\n"
    "失败记录已保存到软件目录下的【登录失败.htm】中，请将它发送给客服分析";
constexpr int kDoneMs = 1000;

// The design's right column: the read button 168 wide, the three tick buttons sharing
// the rest of its 264 pixels, the tree under them.
constexpr int kReadButtonWidth = 168;
constexpr int kTickButtonWidth = 32;
constexpr int kTreeWidth = 264;
constexpr int kTreeHeight = 300;

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption) {
    return makeNamedButton<QPushButton>(parent, QString::fromUtf8(name), QString::fromUtf8(caption));
}

} // namespace

// The front directory is the first segment of the admin directory: "e/admin" gives "e",
// "news/admin" gives "news". Without a slash find returns npos and the whole text is taken; an
// empty one falls back to "e".
std::string columnPageAddress(const SiteConfig& shown, int columnId) {
    const std::string adminDir = BareUrl(shown.adminDir);
    std::string front = adminDir.substr(0, adminDir.find('/'));
    if (front.empty()) front = "e";
    return std::string(shown.useHttps ? "https" : "http") + "://" + BareUrl(shown.domain) + "/" + front +
           "/action/ListInfo/?classid=" + IntToText(columnId);
}

ColumnTreePanel::ColumnTreePanel(QWidget* parent) : QWidget(parent) {
    buildControls();
    doneTimer_ = new QTimer(this);
    doneTimer_->setSingleShot(true);
    // Only the done caption uses this timer: it stays for 1000 ms before endRead puts the normal
    // caption back.
    doneTimer_->setInterval(kDoneMs);
    connect(doneTimer_, &QTimer::timeout, this, &ColumnTreePanel::endRead);
}

// The worker queues its result through this, so it has to end before the panel goes. Destroying a
// std::thread that is still joinable would also terminate the program. The stop is asked for
// first, or the join would wait for a read that nobody has told to end.
ColumnTreePanel::~ColumnTreePanel() {
    stop_.request_stop();
    if (worker_.joinable()) worker_.join();
}

void ColumnTreePanel::buildControls() {
    readButton_ = makeButton(this, "按钮读取栏目列表", kReadCaption);
    tickAllButton_ = makeButton(this, "按钮全选", "+");
    tickNoneButton_ = makeButton(this, "按钮不选", "-");
    invertButton_ = makeButton(this, "按钮反选", "+ -");
    // Room is kept for the reading caption from the start, so that the button does not grow when a
    // read begins: if that caption measures 160, the minimum is max(168, 176) = 176.
    readButton_->setMinimumWidth(
        std::max(kReadButtonWidth, readButton_->fontMetrics().horizontalAdvance(QString::fromUtf8(kReadingCaption)) + 16));
    for (QPushButton* b : {tickAllButton_, tickNoneButton_, invertButton_})
        b->setMinimumWidth(std::max(kTickButtonWidth, b->fontMetrics().horizontalAdvance(b->text()) + 12));

    model_ = new ColumnTreeModel(this);
    view_ = new ColumnTreeView(this);
    view_->setObjectName(QStringLiteral("树型框"));
    view_->setModel(model_);
    view_->setMinimumSize(kTreeWidth, kTreeHeight / 2);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addWidget(readButton_, 1);
    buttons->addWidget(tickAllButton_);
    buttons->addWidget(tickNoneButton_);
    buttons->addWidget(invertButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addLayout(buttons);
    layout->addWidget(view_, 1);
    setMinimumWidth(kTreeWidth);

    connect(readButton_, &QPushButton::clicked, this, &ColumnTreePanel::pressRead);
    connect(tickAllButton_, &QPushButton::clicked, this, &ColumnTreePanel::tickAll);
    connect(tickNoneButton_, &QPushButton::clicked, this, &ColumnTreePanel::tickNone);
    connect(invertButton_, &QPushButton::clicked, this, &ColumnTreePanel::invertTicks);
    connect(model_, &ColumnTreeModel::ticksChanged, this, &ColumnTreePanel::treeChanged);
    // This has to come after setModel, which gives the view a new selection model; a connection
    // made to an earlier one would no longer report anything.
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { userSetCurrent(current); });
    connect(view_, &QAbstractItemView::activated, this, &ColumnTreePanel::openColumnPage);
}

// The functions are stored and called when a read starts or a page is opened, so each use sees the
// site as it is then. The desktop is a plain pointer that is not deleted here; null just disables
// opening pages.
void ColumnTreePanel::setEnvironment(std::function<SiteConfig()> shownSite, std::function<AdminContext()> context,
                                     Desktop* desktop) {
    shownSite_ = std::move(shownSite);
    context_ = std::move(context);
    desktop_ = desktop;
}

// A read still under way would later replace the tree given here, so it is stopped and marked to
// be dropped. The state stays Stopping until finishRead has run, which keeps a second worker from
// starting meanwhile. In Finishing the result has already been handled and nothing needs dropping.
void ColumnTreePanel::showTree(const ColumnTree& tree, int selection) {
    if (readState_ == ReadState::Reading || readState_ == ReadState::Stopping) {
        dropRead_ = true;
        stop_.request_stop();
        readState_ = ReadState::Stopping;
        setReadCaption(QString::fromUtf8(kStoppingCaption));
    }
    applyTree(tree, selection);
}

void ColumnTreePanel::applyTree(const ColumnTree& tree, int selection) {
    // While this is set, userSetCurrent ignores the changes of the current item caused below.
    // Otherwise restoring a selection would count as the user's choice and could move a tick.
    settingCurrent_ = true;
    model_->setTree(tree);
    view_->expandAll();
    const QModelIndex current = model_->indexOfNode(selection);
    if (current.isValid()) {
        view_->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
        view_->scrollTo(current);
    }
    settingCurrent_ = false;
    emit treeChanged();
}

ColumnTree ColumnTreePanel::tree() const { return model_->tree(); }

int ColumnTreePanel::selection() const { return model_->nodeOf(view_->currentIndex()); }

void ColumnTreePanel::tickAll() { model_->changeTicks(TickChange::All); }

void ColumnTreePanel::tickNone() { model_->changeTicks(TickChange::None); }

void ColumnTreePanel::invertTicks() { model_->changeTicks(TickChange::Invert); }

void ColumnTreePanel::userSetCurrent(const QModelIndex& current) {
    if (settingCurrent_) return;
    model_->moveSingleTick(model_->nodeOf(current));
}

void ColumnTreePanel::openColumnPage(const QModelIndex& index) {
    const int node = model_->nodeOf(index);
    // No item, no desktop or no site source: there is nothing to open.
    if (node < 0 || !desktop_ || !shownSite_) return;
    desktop_->openUrl(columnPageAddress(shownSite_(), model_->tree()[static_cast<size_t>(node)].id));
}

void ColumnTreePanel::setReadCaption(const QString& caption) {
    readButton_->setText(caption);
    readButton_->setAccessibleName(caption);
}

// Reading becomes Stopping, and further presses there only repeat the request. The button is
// usable again once finishRead has reached endRead. In Finishing the state is left as it is, since
// the running timer will end it.
void ColumnTreePanel::pressRead() {
    if (readState_ == ReadState::Idle) {
        startRead();
        return;
    }
    stop_.request_stop();
    if (readState_ == ReadState::Reading) readState_ = ReadState::Stopping;
    setReadCaption(QString::fromUtf8(kStoppingCaption));
}

void ColumnTreePanel::startRead() {
    if (!shownSite_) return;
    const SiteConfig shown = shownSite_();
    AdminContext context = context_ ? context_() : AdminContext{};
    // The reading thread must not call back into the window: fix the access mode now.
    const int accessMode = context.accessMode ? context.accessMode() : 0;
    context.accessMode = [accessMode] { return accessMode; };
    context.clock = {};
    // Collected before the thread starts, because the user can go on ticking while the worker
    // runs.
    const std::vector<int> ticked = tickedIds(model_->tree());

    // Assigning to a std::thread that is still joinable terminates the program. finishRead has
    // normally joined the last one already, so this rarely waits.
    if (worker_.joinable()) worker_.join();
    // A stop once requested cannot be taken back, so each read needs a new source; with the old
    // one, a read after a stopped one would begin stopped.
    stop_ = std::stop_source();
    dropRead_ = false;
    // A position in the tree, not a column id; finishRead hands it to applyTree for the new tree.
    selectionAtStart_ = selection();
    readState_ = ReadState::Reading;
    setReadCaption(QString::fromUtf8(kReadingCaption));
    emit readingChanged(true);

    worker_ = std::thread([this, shown, context, ticked, stop = stop_.get_token()] {
        // The shared pointer lets the queued call be copied without copying the whole result.
        auto read = std::make_shared<ColumnListRead>(readColumnList(shown, context, ticked, stop));
        // The destructor joins this thread, so the panel is alive here; a result still
        // queued when it goes is dropped with it.
        QMetaObject::invokeMethod(this, [this, read] { finishRead(*read); }, Qt::QueuedConnection);
    });
}

void ColumnTreePanel::finishRead(const ColumnListRead& read) {
    // Queuing this call was the worker's last step, so the join is short.
    if (worker_.joinable()) worker_.join();
    // Taken once, so that all branches below go by the same answer.
    const bool stopped = stop_.stop_requested();
    if (dropRead_) {
        endRead();
        return;
    }
    if (!read.loggedIn) {
        // A stop during the login is no failure of the login.
        if (!stopped) showMessage(this, QString::fromUtf8(kLoginFailed));
        endRead();
        return;
    }
    // A page that failed or held no column is no tree: the one shown stays, so that
    // "修改" cannot store an empty one.
    if (!read.gotTree()) {
        // A stop was the user's wish and ends without a message, even if the page failed too.
        if (stopped) {
            endRead();
            return;
        }
        if (read.pageFailure != FetchFailure::None) {
            showMessage(this, fromGbk(columnReadFailure(read)));
            endRead();
            return;
        }
        // The page arrived but held no column: its text and address are shown to the user, and the
        // read then counts as done.
        TextListRequest request;
        request.text = read.page;
        request.hint = read.address;
        request.title = toGbk(QStringLiteral("读取栏目代码"));
        EditTextList(this, request);
    } else {
        // A tree that arrived in spite of a stop is still used; the stop only skips the done
        // caption.
        applyTree(read.tree, selectionAtStart_);
        if (stopped) {
            endRead();
            return;
        }
    }
    // Not idle yet: a press during this second must not start a new read.
    readState_ = ReadState::Finishing;
    setReadCaption(QString::fromUtf8(kDoneCaption));
    doneTimer_->start();
}

// The early exits of finishRead and the timer all end here, so the readingChanged(true) of
// startRead is answered by a single false. Stopping the timer does nothing when it was not
// running.
void ColumnTreePanel::endRead() {
    doneTimer_->stop();
    readState_ = ReadState::Idle;
    setReadCaption(QString::fromUtf8(kReadCaption));
    emit readingChanged(false);
}

} // namespace vesk::ui
