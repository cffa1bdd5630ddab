/*
 * Puts a site's column tree, its read button and three tick buttons into one panel, and lets read_
 * do the reading in the background. A press leads through pressRead to startRead, which gives the
 * work copies of the site, context and ticked ids; the result comes to finishRead, which shows the
 * tree or a message. The read passes through Reading, perhaps Stopping, then Finishing or straight
 * back to Idle, and readingChanged tells others when it begins and ends. setEnvironment has to
 * come first, as nothing is read without a site source.
 */
#include "ui/main_window/column_tree_panel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "text/text_helpers.h"
#include "ui/main_window/column_tree_model.h"
#include "ui/main_window/column_tree_view.h"
#include "ui/shared/control_names.h"
#include "ui/shared/list_input_dialog.h"
#include "ui/shared/message_boxes.h"
#include "ui/shared/qt_text.h"

namespace vesk::ui {

using namespace Qt::StringLiterals;

namespace {

QString readCaption() { return u"读取栏目列表"_s; }
QString readingCaption() { return u"正在读取栏目列表.."_s; }
QString stoppingCaption() { return u"正在停止.."_s; }
QString doneCaption() { return u"读取完成"_s; }
QString loginFailedMessage() {
    return u"登录失败，请检查是否正确填写了域名、用户名和密码\n\n"
           "失败记录已保存到软件目录下的【登录失败.htm】中，请将它发送给客服分析"_s;
}
constexpr int kDoneMs = 1000;

// The design's right column: the read button 168 wide, the three tick buttons sharing
// the rest of its 264 pixels, the tree under them.
constexpr int kReadButtonWidth = 168;
constexpr int kTickButtonWidth = 32;
constexpr int kTreeWidth = 264;
constexpr int kTreeHeight = 300;

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption) {
    return makeNamedButton<QPushButton>(parent, name, caption);
}

} // namespace

// "e/admin" and "eadmin" both give "e", while "news/admin" gives "news", its first segment.
std::string columnPageAddress(const SiteConfig& shown, int columnId) {
    const std::string adminDir = BareUrl(shown.adminDir);
    std::string front = adminDir.substr(0, adminDir.find('/'));
    // 8.0 keeps its back end in eadmin/, beside the front pages' e/.
    if (front.empty() || front == "eadmin") front = "e";
    return std::string(shown.useHttps ? "https" : "http") + "://" + BareUrl(shown.domain) + "/" + front +
           "/action/ListInfo/?classid=" + IntToText(columnId);
}

ColumnTreePanel::ColumnTreePanel(QWidget* parent) : QWidget(parent) {
    buildControls();
    doneTimer_ = new QTimer(this);
    doneTimer_->setSingleShot(true);
    doneTimer_->setInterval(kDoneMs);
    connect(doneTimer_, &QTimer::timeout, this, &ColumnTreePanel::endRead);
}

// Nothing is stopped by hand here; a read under way is left to the destructor of read_.
ColumnTreePanel::~ColumnTreePanel() = default;

void ColumnTreePanel::buildControls() {
    readButton_ = makeButton(this, u"按钮读取栏目列表"_s, readCaption());
    tickAllButton_ = makeButton(this, u"按钮全选"_s, u"+"_s);
    tickNoneButton_ = makeButton(this, u"按钮不选"_s, u"-"_s);
    invertButton_ = makeButton(this, u"按钮反选"_s, u"+ -"_s);
    // The reading caption is measured in advance, so that the row does not shift when a read
    // starts; 16 pixels are added for the button's edges.
    readButton_->setMinimumWidth(
        std::max(kReadButtonWidth, readButton_->fontMetrics().horizontalAdvance(readingCaption()) + 16));
    for (QPushButton* b : {tickAllButton_, tickNoneButton_, invertButton_})
        b->setMinimumWidth(std::max(kTickButtonWidth, b->fontMetrics().horizontalAdvance(b->text()) + 12));

    model_ = new ColumnTreeModel(this);
    view_ = new ColumnTreeView(this);
    view_->setObjectName(u"树型框"_s);
    view_->setAccessibleName(u"栏目列表"_s);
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
    // Has to follow setModel, because that call replaces the view's selection model and this
    // connection belongs to the one in use.
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { userSetCurrent(current); });
    connect(view_, &QAbstractItemView::activated, this, &ColumnTreePanel::openColumnPage);
}

// The site and context are asked for at each use, not now. The desktop stays the caller's and may
// be null, which only turns off opening pages.
void ColumnTreePanel::setEnvironment(std::function<SiteConfig()> shownSite, std::function<AdminContext()> context,
                                     Desktop* desktop) {
    shownSite_ = std::move(shownSite);
    context_ = std::move(context);
    desktop_ = desktop;
}

// The tree given here wins over a read in progress: that read is asked to stop, and dropRead_
// makes finishRead discard whatever it still brings. The new tree shows at once, while the button
// returns to normal only when the read has ended.
void ColumnTreePanel::showTree(const ColumnTree& tree, int selection) {
    if (readState_ == ReadState::Reading || readState_ == ReadState::Stopping) {
        dropRead_ = true;
        read_.requestStop();
        readState_ = ReadState::Stopping;
        setReadCaption(stoppingCaption());
    }
    applyTree(tree, selection);
}

void ColumnTreePanel::applyTree(const ColumnTree& tree, int selection) {
    // With a stored tick on node 3 and selection 5, setCurrentIndex below would otherwise reach
    // moveSingleTick and carry the tick to node 5.
    settingCurrent_ = true;
    model_->setTree(tree);
    view_->expandAll();
    const QModelIndex current = model_->indexOfNode(selection);
    if (current.isValid()) {
        view_->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
        view_->scrollTo(current);
    }
    settingCurrent_ = false;
    // setTree emits no ticksChanged, so listeners learn of the new tree only from here.
    emit treeChanged();
}

ColumnTree ColumnTreePanel::tree() const { return model_->tree(); }

// The node's position in the tree, or -1 when no item is current.
int ColumnTreePanel::selection() const { return model_->nodeOf(view_->currentIndex()); }

void ColumnTreePanel::tickAll() { model_->changeTicks(TickChange::All); }

void ColumnTreePanel::tickNone() { model_->changeTicks(TickChange::None); }

void ColumnTreePanel::invertTicks() { model_->changeTicks(TickChange::Invert); }

void ColumnTreePanel::userSetCurrent(const QModelIndex& current) {
    if (settingCurrent_) return;
    model_->moveSingleTick(model_->nodeOf(current));
}

// The node is a position in the tree; the page address needs the column id stored there. A folder
// opens its page just as a terminal column does.
void ColumnTreePanel::openColumnPage(const QModelIndex& index) {
    const int node = model_->nodeOf(index);
    if (node < 0 || !desktop_ || !shownSite_) return;
    desktop_->openUrl(columnPageAddress(shownSite_(), model_->tree()[static_cast<size_t>(node)].id));
}

void ColumnTreePanel::setReadCaption(const QString& caption) { setCaption(*readButton_, caption); }

// Only an idle panel starts a read; in the other states a press asks for a stop. Finishing is kept
// as it is, because the timer is already on its way to endRead.
void ColumnTreePanel::pressRead() {
    if (readState_ == ReadState::Idle) {
        startRead();
        return;
    }
    read_.requestStop();
    if (readState_ == ReadState::Reading) readState_ = ReadState::Stopping;
    setReadCaption(stoppingCaption());
}

// Only the read button is locked: a read already running goes on, and ticks and showTree still
// work.
void ColumnTreePanel::setRunLocked(bool locked) { readButton_->setEnabled(!locked); }

void ColumnTreePanel::startRead() {
    if (!shownSite_) return;
    const SiteConfig shown = shownSite_();
    // The context reads the access mode at each request from the run options, never
    // from the window, so the reading thread may keep it.
    AdminContext context = context_ ? context_() : AdminContext{};
    context.clock = {};
    // A copy made now, as the model belongs to the window's thread and can change during the read.
    const std::vector<int> ticked = tickedIds(model_->tree());

    // Cleared for each read, or a read dropped by showTree would make the next result vanish too.
    dropRead_ = false;
    selectionAtStart_ = selection();
    readState_ = ReadState::Reading;
    setReadCaption(readingCaption());
    emit readingChanged(true);

    // The work captures copies and not the panel, so it cannot touch a widget. The second function
    // does use the panel: finishRead changes the model and opens messages, so it has to run on the
    // panel's thread.
    read_.run(
        this,
        [shown, context, ticked](std::stop_token stop) { return readColumnList(shown, context, ticked, stop); },
        [this](const ColumnListRead& read) { finishRead(read); });
}

void ColumnTreePanel::finishRead(const ColumnListRead& read) {
    const bool stopped = read_.stopRequested();
    // This comes first: showTree has put another tree in place, so neither the result nor its
    // errors concern the user any more.
    if (dropRead_) {
        endRead();
        return;
    }
    if (!read.loggedIn) {
        // A stop during the login is no failure of the login.
        if (!stopped) showMessage(this, loginFailedMessage());
        endRead();
        return;
    }
    // A page that failed or held no column is no tree: the one shown stays, so that
    // "修改" cannot store an empty one.
    if (!read.gotTree()) {
        // Checked before the page failure, so that a read the user stopped ends without an error
        // message.
        if (stopped) {
            endRead();
            return;
        }
        if (read.pageFailure != FetchFailure::None) {
            showMessage(this, fromGbk(columnReadFailure(read)));
            endRead();
            return;
        }
        // The page was fetched without a failure but gave no column, so the user gets its text
        // together with the address it came from.
        TextListRequest request;
        request.text = read.page;
        request.hint = read.address;
        request.title = toGbk(u"读取栏目代码"_s);
        EditTextList(this, request);
    } else {
        // Applied even after a stop, since the tree is complete enough for gotTree(); a stopped
        // read then goes straight to idle without the done caption.
        applyTree(read.tree, selectionAtStart_);
        if (stopped) {
            endRead();
            return;
        }
    }
    // For the next second the button reports success and a press cannot start another read;
    // endRead then follows from the timer.
    readState_ = ReadState::Finishing;
    setReadCaption(doneCaption());
    doneTimer_->start();
}

// Reached from the timer or directly from finishRead, when the timer is not running and stopping
// it has no effect. The state is set to Idle before the signal, so a listener may already count on
// the panel being ready.
void ColumnTreePanel::endRead() {
    doneTimer_->stop();
    readState_ = ReadState::Idle;
    setReadCaption(readCaption());
    emit readingChanged(false);
}

} // namespace vesk::ui
