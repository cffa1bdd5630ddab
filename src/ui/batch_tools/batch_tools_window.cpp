/*
 * Carries out bulk work on the main window's sites: deleting articles or columns, creating
 * columns, importing site lines and reading column trees. A button press goes through pressed() to
 * a dialog, and the accepted answer leads to a start function that copies options and sites on the
 * window thread, calls begin() and hands the job to the worker. The worker reports through Sink
 * and posted calls, then returns a completion that runs finish() and showOutcome() on the window
 * thread. Import differs: its lines are added on the window thread, and the worker is used just
 * for column reads. One operation runs at a time, and running_, stopping_, sites_ and import_
 * carry its state between these steps.
 */
#include "ui/batch_tools/batch_tools_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <mutex>

#include "cms/batch_operations.h"
#include "config/column_tree.h"
#include "text/text_helpers.h"
#include "ui/batch_tools/batch_host.h"
#include "ui/shared/bring_to_front.h"
#include "ui/shared/control_names.h"
#include "ui/shared/list_input_dialog.h"
#include "ui/shared/message_boxes.h"
#include "ui/shared/qt_text.h"
#include "ui/shared/widget_controls.h"
#include "ui/tools/pinyin_converter_window.h"
#include "ui/tools/random_text_generator_window.h"

namespace vesk::ui {

using namespace Qt::StringLiterals;

// Progress arrives far faster than anyone reads it: only the latest state waiting is
// kept, and one posted call at a time carries it over. Lives on the worker's thread for
// the length of one work.
class BatchToolsWindow::Sink final : public ProgressSink {
public:
    // The posted calls capture the window and the shared Latest, not this sink, because the sink
    // is a local of the worker's job and may be gone by the time a call is run.
    Sink(BatchToolsWindow* window, BackgroundWork::Post post)
        : window_(window), post_(std::move(post)), latest_(std::make_shared<Latest>()) {}

    // These calls are posted one for one, unlike progress(): skipping one would leave the list
    // standing on the wrong row. The index counts in the copy of the configs that the worker got,
    // which has the order of the window's sites_.
    void siteStarted(std::size_t index) override {
        post_([w = window_, index] { w->siteStarted(index); });
    }

    void progress(const BatchProgress& progress) override {
        {
            std::lock_guard lock(latest_->mutex);
            latest_->progress = progress;
            // A call already on its way will pick up the state just stored. Three reports before
            // the window thread gets round to it make one posted call, which shows the third.
            if (latest_->pending) return;
            latest_->pending = true;
        }
        // Posted after the lock is released, since the posted call takes the same mutex in take().
        post_([w = window_, latest = latest_] { w->progress(latest->take()); });
    }

private:
    // Shared by the sink and its posted calls. The mutex covers both fields, as the worker writes
    // them while the window thread reads.
    struct Latest {
        std::mutex mutex;
        BatchProgress progress;
        bool pending = false;

        BatchProgress take() {
            std::lock_guard lock(mutex);
            // Cleared under the same lock as the copy is made: a report that comes later finds no
            // call pending and posts a new one, so the last state is not lost.
            pending = false;
            return progress;
        }
    };

    BatchToolsWindow* window_;  // only used on the window thread
    BackgroundWork::Post post_;
    std::shared_ptr<Latest> latest_;
};

namespace {

const QString kBytesTag = u"字节集方式"_s;

// The window's time slice for import lines that need no network, before it lets
// pending events run.
constexpr qint64 kImportSliceMs = 15;

// The spoken name is what a screen reader announces. The width is a common default; the two count
// boxes are narrowed after they are made.
QLineEdit* makeEdit(QWidget* parent, const QString& name, const QString& text, const QString& spokenName) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setAccessibleName(spokenName);
    e->setFixedWidth(77);
    return e;
}

// A hidden multi-line box that only keeps its text with the window's controls.
QPlainTextEdit* makeHiddenList(QWidget* parent, const QString& name, const QString& accessibleName) {
    auto* e = new QPlainTextEdit(parent);
    e->setObjectName(name);
    e->setAccessibleName(accessibleName);
    e->hide();
    return e;
}

// An operation button: its caption changes while it runs, and must not resize the window.
QPushButton* makeOperationButton(QWidget* parent, const QString& name, const QString& caption, int width,
                                 int height) {
    auto* b = makeNamedButton<QPushButton>(parent, name, caption);
    setTag(*b, noSaveTag());
    b->setMinimumSize(width, height);
    // With the horizontal policy Ignored, the caption's own width no longer counts in the layout,
    // so a long domain in it cannot push the window wider. The minimum size set above still holds.
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return b;
}

QString creationHint() {
    return u"请输入栏目名列表，一行一个，将创建在父栏目ID之下，父栏目ID为0则创建的栏目均为顶级栏目。点击确定后开始创建：\r\n"
        "（如果 每个站点创建不同栏目 ，则这里的栏目列表循环创建于不同站点）"_s;
}

// The format of the import lines, with a sample line that imports as it stands.
QString importPrompt() {
    // The format line and the sample both have 18 fields, and their order has to agree with the
    // one the importer reads. A new field needs its name in the format line and a value at the
    // same place in the sample.
    return u"一行一个站点配置，每个站点配置的不同参数以‘|’隔开"
           "\r\n\r\n"
           "格式：域名|用户|密码|编码|目录|提问|安全答案|认证码|文章目录|文件编码|文件过滤|更新数量|删除已更新文章|"
           "每篇间隔秒1|每篇间隔秒2|文章首行当标题|加网页段落标签|使用HTTPS发布"
           "\r\n"
           "例子：www.example.com|admin|mypassword|0|e/admin|0|答案|认证码|/home/articles/site1|0|*.txt|0|真|0.01|"
           "0.03|假|假|假"
           "\r\n\r\n"
           "（留空的参数将默认使用主界面的当前设定值；复选框的值，打勾为‘真’，不打勾为‘假’；弹出框的值，从 0 "
           "开始按顺序；导入期间请不要操作主界面）"_s;
}

// Added to the closing message of an import or a column read that ended early because an update
// run took hold of the list.
QString heldByRunNote() { return u"站群更新已开始，网站列表被占用，其余站点没有处理。"_s; }

} // namespace

// The constructor restores the controls from this section and closeEvent() saves them to it, so
// both must go on using the same name.
QString BatchToolsWindow::section() { return u"批处理工具"_s; }
QString BatchToolsWindow::stoppingCaption() { return u"正在停止中.."_s; }
QString BatchToolsWindow::closeQuestion() { return u"批处理正在进行中，是否停止并关闭？"_s; }

BatchToolsWindow::BatchToolsWindow(BatchHost& host, QWidget* owner) : QWidget(owner, Qt::Window), host_(host) {
    giveWindowsTheirRole();
    setWindowTitle(u"批处理工具"_s);
    buildControls();
    restoreWindowControls(host_.configFile(), *this, section());
    // Needed even though the signals are connected: they fire on a change, and restored values
    // equal to the defaults change nothing. The count boxes would then stay enabled in the mode
    // that has no use for them.
    followRules();
    resize(514, 572);
}

// The host may be going too: the work's thread is stopped and waited for by its member.
BatchToolsWindow::~BatchToolsWindow() {
    // Before the work is waited for: a refresh the first stop let run must end too.
    secondStop_.request_stop();
}

void BatchToolsWindow::buildControls() {
    auto* scopeLabel = new QLabel(u"执行批处理的网站："_s, this);
    scopeLabel->setObjectName(u"标签5"_s);
    scopeCurrent_ = makeNamedButton<QRadioButton>(this, u"单选框选定"_s, u"当前网站"_s);
    scopeTicked_ = makeNamedButton<QRadioButton>(this, u"单选框勾选"_s, u"勾选网站"_s);
    scopeAll_ = makeNamedButton<QRadioButton>(this, u"单选框全部"_s, u"全部网站"_s);
    scopeCurrent_->setChecked(true);
    auto* scopeRow = new QHBoxLayout;
    scopeRow->addWidget(scopeLabel);
    for (QRadioButton* r : {scopeCurrent_, scopeTicked_, scopeAll_}) scopeRow->addWidget(r);
    scopeRow->addStretch();

    // Deletion and creation.
    deleteGroup_ = new QGroupBox(this);
    deleteGroup_->setObjectName(u"分组框1"_s);
    setGroupTitle(*deleteGroup_, u"批量删除或创建：文章、栏目"_s);
    QGroupBox* g1 = deleteGroup_;
    deleteArticles_ = makeOperationButton(g1, u"按钮删除文章"_s, u"批量删除文章"_s, 288, 74);
    // Two pairs share the labels 起始ID and 终止ID: each box says whose it is.
    articleStart_ = makeEdit(g1, u"编辑框起始ID"_s, u"1"_s, u"文章起始ID"_s);
    articleEnd_ = makeEdit(g1, u"编辑框终止ID"_s, u"500"_s, u"文章终止ID"_s);
    articleColumn_ = makeEdit(g1, u"编辑框栏目ID"_s, u"1"_s, u"栏目ID"_s);
    deleteColumns_ = makeOperationButton(g1, u"按钮删除栏目"_s, u"批量删除栏目"_s, 288, 47);
    columnStart_ = makeEdit(g1, u"编辑框起始ID1"_s, u"1"_s, u"栏目起始ID"_s);
    columnEnd_ = makeEdit(g1, u"编辑框终止ID1"_s, u"500"_s, u"栏目终止ID"_s);
    createColumns_ = makeOperationButton(g1, u"按钮创建栏目"_s, u"批量创建栏目"_s, 288, 51);
    parentId_ = makeEdit(g1, u"编辑框父栏ID"_s, u"0"_s, u"父栏ID"_s);
    nameList_ = makeHiddenList(g1, u"编辑框栏目列表"_s, u"栏目列表"_s);
    navigation_ = makeNamedButton<QCheckBox>(g1, u"选择框显示导航栏"_s, u"显示栏目到导航栏"_s);
    terminal_ = makeNamedButton<QCheckBox>(g1, u"选择框终极栏目"_s, u"终极栏目"_s);
    staticPages_ = makeNamedButton<QCheckBox>(g1, u"选择框静态栏目"_s, u"静态页面"_s);
    articleModel_ =
        makeNamedButton<QCheckBox>(g1, u"选择框文章类型"_s, u"创建为文章类型(否则新闻类型)"_s);
    refresh_ = makeNamedButton<QCheckBox>(g1, u"选择框刷新栏目"_s, u"刷新所有栏目和首页的HTML"_s);
    refresh_->setAutoFillBackground(true);  // sits on the frame line, which must not run through it
    creationMode_ = new QComboBox(g1);
    creationMode_->setObjectName(u"组合框栏目方式"_s);
    creationMode_->setAccessibleName(u"栏目方式"_s);
    creationMode_->addItems({u"所有站点创建相同栏目"_s, u"每个站点创建不同栏目"_s});
    creationMode_->setMinimumWidth(176);
    auto* countLabel = new QLabel(u"每站点创建栏目数："_s, g1);
    auto* toLabel = new QLabel(u"到"_s, g1);
    countMin_ = makeEdit(g1, u"编辑框栏目数1"_s, u"5"_s, leastName(countLabel->text()));
    countMax_ = makeEdit(g1, u"编辑框栏目数2"_s, u"10"_s, mostName(countLabel->text()));
    countLabel->setBuddy(countMin_);
    for (QLineEdit* e : {countMin_, countMax_}) e->setFixedWidth(48);

    // Buttons on the left, each with its inputs to the right; the labels and boxes of
    // all three line up in two columns.
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(3);
    grid->setHorizontalSpacing(8);
    grid->setColumnStretch(0, 1);
    // Puts a label in column 1 and its box in column 2. The buddy link ties the two together for
    // keyboard and screen reader use.
    const auto idRow = [&](int row, const QString& label, QLineEdit* edit) {
        auto* l = new QLabel(label, g1);
        l->setBuddy(edit);
        grid->addWidget(l, row, 1, Qt::AlignRight);
        grid->addWidget(edit, row, 2);
    };
    // The three buttons span rows 0 to 2, 4 to 5 and 7 to 8, beside the inputs that belong to
    // them. Rows 3 and 6 hold nothing and serve as gaps 10 pixels high, so a new input row means
    // renumbering those below it.
    grid->addWidget(deleteArticles_, 0, 0, 3, 1, Qt::AlignTop);
    idRow(0, u"起始ID："_s, articleStart_);
    idRow(1, u"终止ID："_s, articleEnd_);
    idRow(2, u"栏目ID："_s, articleColumn_);
    grid->setRowMinimumHeight(3, 10);
    grid->addWidget(deleteColumns_, 4, 0, 2, 1, Qt::AlignTop);
    idRow(4, u"起始ID："_s, columnStart_);
    idRow(5, u"终止ID："_s, columnEnd_);
    grid->setRowMinimumHeight(6, 10);
    grid->addWidget(createColumns_, 7, 0, 2, 1, Qt::AlignTop);
    idRow(7, u"父栏ID："_s, parentId_);
    grid->addWidget(navigation_, 8, 1, 1, 2, Qt::AlignRight);
    auto* optionRow = new QHBoxLayout;
    for (QCheckBox* box : {terminal_, staticPages_, articleModel_}) optionRow->addWidget(box);
    optionRow->addStretch();
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(creationMode_);
    modeRow->addStretch();
    modeRow->addWidget(countLabel);
    modeRow->addWidget(countMin_);
    modeRow->addWidget(toLabel);
    modeRow->addWidget(countMax_);

    auto* g1Layout = new QVBoxLayout(g1);
    g1Layout->setSpacing(10);
    g1Layout->addLayout(grid);
    g1Layout->addLayout(optionRow);
    g1Layout->addLayout(modeRow);
    // The refresh box is in no layout, so nothing moves it when the group changes size. The filter
    // lets placeEdgeBox() do that.
    g1->installEventFilter(this);

    // Import and column reading.
    auto* g2 = new QGroupBox(this);
    g2->setObjectName(u"分组框2"_s);
    setGroupTitle(*g2, u"批量导入站点和批量读取栏目列表"_s);
    importSites_ = makeOperationButton(g2, u"按钮批量导入"_s, u"批量导入站点"_s, 168, 32);
    importReadColumns_ = makeNamedButton<QCheckBox>(g2, u"选择框读取栏目列表"_s, u"读取栏目列表"_s);
    tickAllColumns_ = makeNamedButton<QCheckBox>(g2, u"选择框全选栏目列表"_s, u"全选栏目列表"_s);
    tickAllColumns_->setChecked(true);
    siteLines_ = makeHiddenList(g2, u"编辑框站点列表"_s, u"站点列表"_s);
    setTag(*siteLines_, kBytesTag);
    readColumns_ =
        makeOperationButton(g2, u"按钮批量读取"_s, u"批量读取已有站点的栏目列表"_s, 280, 32);
    skipRead_ = makeNamedButton<QCheckBox>(g2, u"选择框跳过已读站点"_s, u"跳过已读栏目的站点"_s);
    // These two keep the design's widths: the boxes beside them belong to them.
    for (QPushButton* b : {importSites_, readColumns_}) {
        b->setFixedWidth(b->minimumWidth());
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    auto* importRow = new QHBoxLayout;
    importRow->addWidget(importSites_, 0);
    importRow->addSpacing(24);
    importRow->addWidget(importReadColumns_);
    importRow->addWidget(tickAllColumns_);
    importRow->addStretch();
    auto* readRow = new QHBoxLayout;
    readRow->addWidget(readColumns_, 0);
    readRow->addSpacing(12);
    readRow->addWidget(skipRead_);
    readRow->addStretch();
    auto* g2Layout = new QVBoxLayout(g2);
    g2Layout->addLayout(importRow);
    g2Layout->addLayout(readRow);

    // The tools.
    pinyinButton_ = makeNamedButton<QPushButton>(this, u"按钮汉字拼音转换器"_s, u"工具：汉字拼音转换器"_s);
    randomTextButton_ =
        makeNamedButton<QPushButton>(this, u"按钮随机文本生成器"_s, u"工具：随机文本生成器"_s);
    auto* toolRow = new QHBoxLayout;
    for (QPushButton* b : {pinyinButton_, randomTextButton_}) {
        setTag(*b, noSaveTag());
        b->setMinimumHeight(32);
        toolRow->addWidget(b);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(12);
    layout->addLayout(scopeRow);
    layout->addWidget(g1);
    layout->addWidget(g2);
    layout->addStretch();
    layout->addLayout(toolRow);

    // Connected after the controls exist. Filling the empty combo box moves its index from -1 to 0
    // and emits this signal, which would have run followRules() before the count boxes were made.
    connect(creationMode_, &QComboBox::currentIndexChanged, this, &BatchToolsWindow::followRules);
    connect(terminal_, &QCheckBox::toggled, this, &BatchToolsWindow::followRules);
    // The five operation buttons share pressed(), which decides whether a click starts the
    // operation or stops it.
    connect(deleteArticles_, &QPushButton::clicked, this, [this] { pressed(Operation::DeleteArticles); });
    connect(deleteColumns_, &QPushButton::clicked, this, [this] { pressed(Operation::DeleteColumns); });
    connect(createColumns_, &QPushButton::clicked, this, [this] { pressed(Operation::CreateColumns); });
    connect(importSites_, &QPushButton::clicked, this, [this] { pressed(Operation::ImportSites); });
    connect(readColumns_, &QPushButton::clicked, this, [this] { pressed(Operation::ReadColumns); });
    connect(pinyinButton_, &QPushButton::clicked, this, [this] {
        openTool(pinyinTool_, [this] { return new PinyinConverterWindow(host_.configFile(), this); });
    });
    connect(randomTextButton_, &QPushButton::clicked, this, [this] {
        openTool(randomTextTool_, [this] { return new RandomTextGeneratorWindow(host_.configFile(), this); });
    });
}

// Index 1 is the second entry given to the mode box, a different set of columns for each site, and
// the count range has a meaning only there. The article model can be chosen only for terminal
// columns. Disabling a control leaves its value as it was.
void BatchToolsWindow::followRules() {
    const bool perSite = creationMode_->currentIndex() == 1;
    countMin_->setEnabled(perSite);
    countMax_->setEnabled(perSite);
    articleModel_->setEnabled(terminal_->isChecked());
}

// The event is passed on after the box is placed, so the group still handles its own resize and
// show.
bool BatchToolsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == deleteGroup_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) placeEdgeBox();
    return QWidget::eventFilter(watched, event);
}

// The refresh box belongs to both deletion and creation, so it sits on the group's top
// edge, right of the title.
void BatchToolsWindow::placeEdgeBox() {
    // The size comes first because the position depends on it: in a group 498 wide, a box 200 wide
    // goes to x = 498 - 200 - 16 = 282. Raising it keeps it above the group's other children.
    refresh_->adjustSize();
    refresh_->move(deleteGroup_->width() - refresh_->width() - 16, 0);
    refresh_->raise();
}

// Gives null for None. Callers that dereference the result must therefore make sure an operation
// is running, or pass a fixed one.
QPushButton* BatchToolsWindow::buttonOf(Operation op) const {
    switch (op) {
    case Operation::DeleteArticles: return deleteArticles_;
    case Operation::DeleteColumns: return deleteColumns_;
    case Operation::CreateColumns: return createColumns_;
    case Operation::ImportSites: return importSites_;
    case Operation::ReadColumns: return readColumns_;
    case Operation::None: break;
    }
    return nullptr;
}

// Gives the captions that buildControls() sets at first, so that finish() can put them back. A
// caption changed in one place has to be changed in the other too.
QString BatchToolsWindow::idleCaption(Operation op) const {
    switch (op) {
    case Operation::DeleteArticles: return u"批量删除文章"_s;
    case Operation::DeleteColumns: return u"批量删除栏目"_s;
    case Operation::CreateColumns: return u"批量创建栏目"_s;
    case Operation::ImportSites: return u"批量导入站点"_s;
    case Operation::ReadColumns: return u"批量读取已有站点的栏目列表"_s;
    case Operation::None: break;
    }
    return {};
}

// The three radio buttons exclude one another, so neither of the first two being checked means the
// third.
BatchToolsWindow::Scope BatchToolsWindow::scope() const {
    if (scopeCurrent_->isChecked()) return Scope::Current;
    if (scopeTicked_->isChecked()) return Scope::Ticked;
    return Scope::All;
}

QString BatchToolsWindow::scopeText() const {
    switch (scope()) {
    case Scope::Current: return scopeCurrent_->text();
    case Scope::Ticked: return scopeTicked_->text();
    case Scope::All: break;
    }
    return scopeAll_->text();
}

// Takes a copy of the sites as they are at this moment. configs and ids run in parallel, so one
// index finds both the data to work with and the list entry it came from. Without a valid current
// row, or with nothing ticked, both stay empty.
BatchToolsWindow::Sites BatchToolsWindow::sitesInScope() const {
    const SiteList& list = host_.siteList();
    Sites sites;
    const Scope s = scope();
    if (s == Scope::Current) {
        // The current site as the main window shows it, edits not yet saved included.
        if (list.validRow(list.currentRow())) {
            sites.configs.push_back(host_.shownSite());
            sites.ids.push_back(list.idAt(list.currentRow()));
        }
        return sites;
    }
    // Lets siteStarted() move the list along with the work. The current-site scope leaves this
    // off, because selecting a row shows its stored record and would replace unsaved edits in the
    // controls.
    sites.followRows = true;
    for (int row = 0; row < list.size(); ++row) {
        if (s == Scope::Ticked && !list.isTicked(row)) continue;
        sites.configs.push_back(list.config(row));
        sites.ids.push_back(list.idAt(row));
    }
    return sites;
}

// Returns true when the operation must not go on, after telling the user why. Callers that show a
// dialog ask twice, before it opens and after it is accepted, since a run can begin in between.
bool BatchToolsWindow::refusedDuringRun(const QString& what) {
    if (!host_.runGoingOn() && !host_.siteList().runInProgress()) return false;
    showMessage(this, u"站群更新正在进行中，网站列表被占用，更新结束后才能%1。"_s.arg(what));
    return true;
}

void BatchToolsWindow::pressed(Operation op) {
    if (running_ != Operation::None) {
        // While an operation runs, its own button is the stop button. A click that belongs to
        // another operation does nothing.
        if (running_ == op) requestStop();
        return;
    }
    switch (op) {
    case Operation::DeleteArticles:
    case Operation::DeleteColumns: askToDelete(op); break;
    case Operation::CreateColumns: askForColumnNames(); break;
    case Operation::ImportSites: askForImportLines(); break;
    case Operation::ReadColumns: askToReadColumns(); break;
    case Operation::None: break;
    }
}

// Deletion works on copies of the site records and changes none in the list, so unlike import and
// column reading it is not refused during an update run.
void BatchToolsWindow::askToDelete(Operation op) {
    const bool articles = op == Operation::DeleteArticles;
    const QString start = (articles ? articleStart_ : columnStart_)->text();
    const QString end = (articles ? articleEnd_ : columnEnd_)->text();
    const QString question = articles ? u"确定要删除 ID 从 %1 到 %2 的文章吗？（只能删除顶级栏目下的文章）"_s
                                      : u"确定要删除 ID 从 %1 到 %2 的栏目吗？"_s;
    // The answer comes through a callback, by which time the window may be gone or another
    // operation may have started. The guarded pointer and the check for a running operation cover
    // these two cases, here and in the other ask functions.
    QPointer<BatchToolsWindow> self(this);
    askOkCancel(this, question.arg(start, end), [self, op](bool ok) {
        if (self && ok && !self->operationRunning()) self->startDeletion(op);
    });
}

void BatchToolsWindow::askForColumnNames() {
    TextListRequest request;
    // The hidden box keeps the names from last time, and the dialog opens with them. The dialog
    // works in GBK, so the text is converted on the way in and again on the way back.
    request.text = plainTextToGbk(nameList_->toPlainText());
    request.title = toGbk(u"创建栏目"_s);
    request.hint = toGbk(creationHint());
    QPointer<BatchToolsWindow> self(this);
    EditTextList(this, request, [self](bool accepted, const std::string& text) {
        if (!self || !accepted || self->operationRunning()) return;
        self->nameList_->setPlainText(plainTextFromGbk(text));
        self->startCreation(text);
    });
}

void BatchToolsWindow::askForImportLines() {
    const QString what = u"批量导入站点"_s;
    if (refusedDuringRun(what)) return;
    TextListRequest request;
    request.text = plainTextToGbk(siteLines_->toPlainText());
    request.title = toGbk(what);
    request.hint = toGbk(importPrompt());
    request.bodyWidth = 700;
    QPointer<BatchToolsWindow> self(this);
    EditTextList(this, request, [self, what](bool accepted, const std::string& text) {
        if (!self || !accepted || self->operationRunning()) return;
        // Stored before the second check, so lines the user has typed are still there next time
        // even if an update run now blocks the import.
        self->siteLines_->setPlainText(plainTextFromGbk(text));
        if (!self->refusedDuringRun(what)) self->startImport(text);
    });
}

void BatchToolsWindow::askToReadColumns() {
    const QString what = u"批量读取栏目列表"_s;
    if (refusedDuringRun(what)) return;
    QPointer<BatchToolsWindow> self(this);
    askOkCancel(this, u"确定要读取%1的栏目列表？"_s.arg(scopeText()), [self, what](bool ok) {
        if (!self || !ok || self->operationRunning()) return;
        if (!self->refusedDuringRun(what)) self->startColumnRead();
    });
}

// Resets the state of the previous operation and locks what must not change during this one.
// finish() is its counterpart and releases the same controls.
void BatchToolsWindow::begin(Operation op) {
    running_ = op;
    stopping_ = false;
    // A stop once requested cannot be taken back, so every operation needs a new source. The start
    // functions must take their token after begin(), or they would hold one of the old source.
    secondStop_ = std::stop_source();
    listChanged_ = false;
    heldByRun_ = false;
    // The running operation's button stays enabled, as it is the way to stop it.
    for (Operation other : {Operation::DeleteArticles, Operation::DeleteColumns, Operation::CreateColumns,
                            Operation::ImportSites, Operation::ReadColumns})
        buttonOf(other)->setEnabled(other == op);
    for (QRadioButton* r : {scopeCurrent_, scopeTicked_, scopeAll_}) r->setEnabled(false);
    host_.setSiteGroupEnabled(false);
}

// The sink lives as long as the work call does. The completion that the work returns touches the
// controls and so belongs to the window thread; the work itself must use the copies it captured.
void BatchToolsWindow::runOnWorker(Work work) {
    work_.start(this, [this, work = std::move(work)](std::stop_token stop, const BackgroundWork::Post& post) {
        Sink sink(this, post);
        return work(stop, sink, post);
    });
}

// Stops in two stages. The first request sets the stopping caption and asks the worker to stop,
// while a refresh of the pages may still run to its end. A second request ends that refresh as
// well, through the token that deletion and creation pass along.
void BatchToolsWindow::requestStop() {
    if (running_ == Operation::None) return;
    if (stopping_) {
        secondStop_.request_stop();
        return;
    }
    // progress() checks this flag and leaves the stopping caption alone. importNextLines() checks
    // it too, because between two slices of an import no worker is there to receive the stop.
    stopping_ = true;
    setCaption(*buttonOf(running_), stoppingCaption());
    work_.requestStop();
}

// Must run before showOutcome(): closeEvent() refuses to close while running_ is set, so a close
// that is waiting for the end would not go through.
void BatchToolsWindow::finish() {
    // The list is saved once here for the whole operation, not after each site, and only if
    // something in it changed.
    if (listChanged_) host_.saveSiteList();
    listChanged_ = false;
    // Has to come before running_ is reset, since there is no button for None.
    setCaption(*buttonOf(running_), idleCaption(running_));
    running_ = Operation::None;
    stopping_ = false;
    // With the sites gone, a siteStarted() call that arrives late finds no index in range and
    // selects nothing.
    sites_ = {};
    for (Operation op : {Operation::DeleteArticles, Operation::DeleteColumns, Operation::CreateColumns,
                         Operation::ImportSites, Operation::ReadColumns})
        buttonOf(op)->setEnabled(true);
    for (QRadioButton* r : {scopeCurrent_, scopeTicked_, scopeAll_}) r->setEnabled(true);
    host_.setSiteGroupEnabled(true);
}

// The operation's last word, or the close the user asked for meanwhile.
void BatchToolsWindow::showOutcome(const QString& text, const QString& caption, std::function<void()> then) {
    // The user already agreed to close, so neither the message nor the follow-up step in then is
    // wanted.
    if (closeWhenDone_) {
        close();
        return;
    }
    MessageStyle style;
    style.caption = caption;
    showMessage(this, text, std::move(then), style);
}

void BatchToolsWindow::siteStarted(std::size_t index) {
    if (!sites_.followRows || index >= sites_.ids.size()) return;
    // Looked up by id, because rows may have shifted since the copy was made. A site no longer in
    // the list is passed over.
    const int row = host_.siteList().rowOf(sites_.ids[index]);
    if (row >= 0) host_.selectSiteRow(row);
}

// A report may have been posted before the operation ended or was told to stop. Showing it then
// would overwrite the idle or the stopping caption.
void BatchToolsWindow::progress(const BatchProgress& progress) {
    if (running_ == Operation::None || stopping_) return;
    if (progress.operation == BatchOperation::ReadColumns) {
        setCaption(*buttonOf(running_), u"正在读取第 %1 个站点"_s.arg(progress.sitesContacted));
        return;
    }
    // The button keeps the last counts shown until the next site begins.
    if (progress.step == BatchProgress::Step::SiteDone || progress.siteIndex >= sites_.configs.size()) return;
    const QString domain = plainTextFromGbk(sites_.configs[progress.siteIndex].domain);
    if (progress.step == BatchProgress::Step::GivenUp) {
        setCaption(*buttonOf(running_), domain + u"\n连续 %1 次超时，已放弃该站点"_s.arg(kTimeOutsToGiveUp));
        return;
    }
    const QString lineBreak = progress.operation == BatchOperation::DeleteArticles ? u" "_s : u"\n"_s;
    if (progress.step == BatchProgress::Step::LoggingIn) {
        setCaption(*buttonOf(running_), domain + lineBreak + u"登录中..."_s);
        return;
    }
    const QString verb = progress.operation == BatchOperation::CreateColumns ? u"创建成功"_s : u"删除成功"_s;
    setCaption(*buttonOf(running_),
               domain + u"\n "_s + verb + u" %1；失败 %2"_s.arg(progress.succeeded).arg(progress.failed));
}

// Reads the controls here because the worker must not touch widgets. The ID boxes go over as the
// text the user typed.
void BatchToolsWindow::startDeletion(Operation op) {
    const bool articles = op == Operation::DeleteArticles;
    DeletionInput input;
    input.startId = toGbk((articles ? articleStart_ : columnStart_)->text());
    input.endId = toGbk((articles ? articleEnd_ : columnEnd_)->text());
    input.columnId = toGbk(articleColumn_->text());
    input.refreshAfter = refresh_->isChecked();
    // sites_ stays with the window for the captions and the row to select, while the worker gets
    // its own copy of the configs. Both have the same order, so an index from the worker fits
    // either.
    sites_ = sitesInScope();
    // Comes before the token is taken in the capture below, as begin() replaces secondStop_.
    begin(op);
    runOnWorker([this, articles, input, sites = sites_.configs, context = host_.adminContext(),
                 second = secondStop_.get_token()](std::stop_token stop, ProgressSink& sink,
                                                   const BackgroundWork::Post&) -> Completion {
        const std::string summary = articles ? deleteArticles(sites, input, context, stop, &sink, second)
                                             : deleteColumns(sites, input, context, stop, &sink, second);
        return [this, summary] {
            finish();
            showOutcome(plainTextFromGbk(summary), u"全部删除完成！"_s);
        };
    });
}

void BatchToolsWindow::startCreation(const std::string& nameList) {
    ColumnCreationInput input;
    input.names = splitNameList(nameList);
    input.parentId = toGbk(parentId_->text());
    // Any index other than 1 becomes 0, including the -1 of a combo box with nothing selected.
    input.mode = creationMode_->currentIndex() == 1 ? 1 : 0;
    input.countMin = toGbk(countMin_->text());
    input.countMax = toGbk(countMax_->text());
    input.terminal = terminal_->isChecked();
    input.articleModel = articleModel_->isChecked();
    input.showInNavigation = navigation_->isChecked();
    input.staticPages = staticPages_->isChecked();
    input.refreshAfter = refresh_->isChecked();
    sites_ = sitesInScope();
    begin(Operation::CreateColumns);
    runOnWorker([this, input, sites = sites_.configs, context = host_.adminContext(), second = secondStop_.get_token()](
                    std::stop_token stop, ProgressSink& sink, const BackgroundWork::Post&) -> Completion {
        const std::string summary = createColumns(sites, input, context, stop, &sink, second);
        return [this, summary] {
            finish();
            showOutcome(plainTextFromGbk(summary), u"全部创建完成！"_s);
        };
    });
}

// No second stop token is passed on, as a column read has no refresh at its end. One stop request
// is all that its worker can receive.
void BatchToolsWindow::startColumnRead() {
    const BatchColumnReadInput input{skipRead_->isChecked(), tickAllColumns_->isChecked()};
    sites_ = sitesInScope();
    begin(Operation::ReadColumns);
    runOnWorker([this, input, sites = sites_.configs, ids = sites_.ids, context = host_.adminContext()](
                    std::stop_token stop, ProgressSink& sink, const BackgroundWork::Post& post) -> Completion {
        // Gathered on the worker, then copied into the completion, so the window thread never
        // shares this string with it.
        std::string failures;
        readColumnListsBatch(sites, input, context, stop, &sink, [&](std::size_t index, const BatchColumnRead& read) {
            if (const std::string line = batchColumnReadFailureLine(sites[index], read); !line.empty())
                failures += line + "\r\n";
            if (read.outcome != BatchColumnRead::Outcome::Read) return;  // the site keeps its tree
            // Each tree is sent over as soon as it is read, so a later stop keeps those already
            // stored. The id goes with it because a row number could be out of date on arrival.
            post([this, id = ids[index], read] { columnRead(id, read); });
        });
        return [this, failures] {
            const bool held = heldByRun_;
            finish();
            QString text = fromGbk(batchColumnReadDoneMessage());
            // Every failure line ends in a line break; trimming removes the last one from the
            // message.
            if (!failures.empty()) text += u"\n\n"_s + plainTextFromGbk(failures).trimmed();
            if (held) text += u"\n\n"_s + heldByRunNote();
            showOutcome(text);
        };
    });
}

// A tree read: it replaces the site's own, by id, and shows at once if the site is the
// one on screen.
void BatchToolsWindow::columnRead(SiteId id, const BatchColumnRead& read) {
    SiteList& list = host_.siteList();
    const int row = list.rowOf(id);
    // The site was removed in the meantime, so its tree has nowhere to go.
    if (row < 0) return;
    if (list.runInProgress()) {
        heldByRun_ = true;
        // Trees already posted can still arrive and end up here again. Their repeated request
        // reaches only secondStop_, which a column read does not use.
        requestStop();
        return;
    }
    SiteConfig site = list.config(row);
    takeColumnTree(site, read.tree);
    // If the list does not accept the record, nothing is marked for saving and the controls stay
    // as they are.
    if (!list.replaceConfig(row, site).ok()) return;
    listChanged_ = true;
    if (list.currentRow() == row) {
        // Starts from what the controls show and replaces the tree and its selection alone, so
        // unsaved edits in the other fields remain.
        SiteFormValues shown = host_.formValues();
        shown.columnTree = site.columnTree;
        shown.columnTreeSelection = site.columnTreeSelection;
        host_.showFormValues(shown);
    }
}

void BatchToolsWindow::startImport(const std::string& text) {
    // The import goes back to the event loop between slices and during column reads, so its
    // position and options live in this object and not in local variables.
    import_ = std::make_unique<Import>();
    import_->lines = SplitText(text, "\r\n");
    import_->readColumns = importReadColumns_->isChecked();
    import_->tickAll = tickAllColumns_->isChecked();
    sites_ = {};
    // Needed before the first lines: an import with nothing to do reaches finish() within the next
    // call, and that expects a running operation.
    begin(Operation::ImportSites);
    importNextLines();
}

// Lines go through the main window's form one by one; only a column read leaves the
// window thread. Without reads, lines go in slices so that the window keeps answering.
void BatchToolsWindow::importNextLines() {
    Import& im = *import_;
    SiteList& list = host_.siteList();
    QElapsedTimer slice;
    slice.start();
    // The list's view catches up once a slice, not once a line.
    host_.holdListView();
    // Releases the view on whichever way the function is left: a column read started, the slice
    // used up, or the import ended.
    struct Release {
        BatchHost& host;
        ~Release() { host.releaseListView(); }
    } release{host_};
    while (im.next < im.lines.size()) {
        if (stopping_) break;
        // Checked before the line is taken, so im.next still points at it and endImport() can list
        // it among those not imported.
        if (host_.runGoingOn() || list.runInProgress()) {
            im.heldByRun = true;
            break;
        }
        const std::string& line = im.lines[im.next++];
        // im.next has already moved past this line, so the first one shows 1.
        setCaption(*importSites_, u"已导入 %1 个站点"_s.arg(im.next));
        SiteFormValues form = host_.formValues();
        const int row = im.importer.addLine(list, form, line);
        // The form goes in with the main window's values as defaults and comes back filled from
        // the line, which is why it is kept below. A negative row means no site was added, and the
        // loop goes on to the next line.
        if (row >= 0) {
            listChanged_ = true;
            im.form = std::move(form);
            // Kept as an id, since a column read may come between adding the site and finishing
            // it, and the row could change by then.
            im.site = list.idAt(row);
            if (im.readColumns) {
                const SiteConfig site = list.config(row);
                const std::vector<int> ticked = tickedIds(im.form.columnTree);
                runOnWorker([this, site, ticked, context = host_.adminContext()](
                                std::stop_token stop, ProgressSink&, const BackgroundWork::Post&) -> Completion {
                    ColumnListRead read = readColumnList(site, context, ticked, stop);
                    return [this, read = std::move(read)] { importLineRead(read); };
                });
                // The loop stops here for the length of the read. importLineRead() finishes this
                // line and then calls importNextLines() again, which goes on from im.next.
                return;
            }
            finishImportLine();
        }
        // Tested after a line is done, so a slice handles at least one. With lines of 4 ms, the
        // fourth brings the time to 16, past the limit of 15, and the rest wait for the next
        // slice. After the last line the import ends at once instead of waiting for another turn.
        if (slice.elapsed() >= kImportSliceMs && im.next < im.lines.size()) {
            QTimer::singleShot(0, this, &BatchToolsWindow::importNextLines);
            return;
        }
    }
    endImport();
}

void BatchToolsWindow::importLineRead(const ColumnListRead& read) {
    // A read cut short by a stop is no tree: the site keeps the one it was added with.
    if (!stopping_) {
        import_->form.columnTree = read.tree;
        // The selection belonged to the old tree and does not carry over to the new one.
        import_->form.columnTreeSelection = -1;
    }
    finishImportLine();
    // Also called after a stop: the loop then sees stopping_ and leads to endImport(), which is
    // what brings the operation to its end.
    importNextLines();
}

void BatchToolsWindow::finishImportLine() {
    Import& im = *import_;
    // The ticks are set before modifySite(), so they are stored with the site's record.
    if (im.tickAll) changeTicks(im.form.columnTree, TickChange::All);
    SiteList& list = host_.siteList();
    const int row = list.rowOf(im.site);
    // The site may have been removed while its columns were being read; then there is nothing left
    // to update.
    if (row < 0) return;
    list.modifySite(im.form, false, row);
    host_.selectSiteRow(row);
}

void BatchToolsWindow::endImport() {
    // Takes the state out of the window, so nothing of this import remains in import_ while the
    // messages are open. The local owner keeps it alive for the summary below.
    std::unique_ptr<Import> im = std::move(import_);
    std::string failures = im->importer.failures();
    // With 10 lines and a run that begins after the sixth, im.next is 6 and the lines at index 6
    // to 9 are added.
    if (im->heldByRun) {
        // Lines never tried are not imported either: list them with the failures.
        for (std::size_t i = im->next; i < im->lines.size(); ++i) failures += im->lines[i] + "\r\n";
    }
    finish();
    QString summary = fromGbk(im->importer.summary(host_.siteList().size()));
    if (im->heldByRun) summary += u"\n\n"_s + heldByRunNote();
    QPointer<BatchToolsWindow> self(this);
    // The lines that failed are shown after the summary is dismissed, in the form they were
    // entered, so they can be corrected and imported again. With no failures this second dialog is
    // left out.
    showOutcome(summary, {}, [self, failures] {
        if (!self || failures.empty()) return;
        TextListRequest request;
        request.text = failures;
        request.title = toGbk(u"这是导入失败的站点信息："_s);
        EditTextList(self, request);
    });
}

// Takes the member itself by reference: the tool is deleted when it closes, which clears the
// guarded pointer, so the next press builds a new window. While it is open, a press brings it to
// the front.
void BatchToolsWindow::openTool(QPointer<QWidget>& tool, const std::function<QWidget*()>& make) {
    if (tool) {
        bringToFront(tool);
        return;
    }
    tool = make();
    tool->setAttribute(Qt::WA_DeleteOnClose);
    tool->show();
}

void BatchToolsWindow::closeForExit() {
    // Nothing may keep the program from ending, a refresh the stop let run included.
    secondStop_.request_stop();
    // What the operation still had for the window is dropped with it.
    work_.cancel();
    // finish() will not run after the cancel, so the flag is cleared by hand. Otherwise
    // closeEvent() would ask its question and refuse the close.
    running_ = Operation::None;
    close();
}

// Closing has three cases: already closed, an operation still running, and the real close. In the
// second the event is refused, and the window closes later by itself if the user says yes.
void BatchToolsWindow::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    if (running_ != Operation::None) {
        event->ignore();
        // A question still open, or a yes already given, makes further tries to close do nothing,
        // so the user does not get a second box.
        if (closeWhenDone_ || closeAsked_) return;
        QPointer<BatchToolsWindow> self(this);
        closeAsked_ = askYesNo(this, closeQuestion(), [self](bool yes) {
            if (!self || !yes) return;
            // The operation may have ended while the question was open. No completion would come
            // to close the window then, so it is closed here.
            if (!self->operationRunning()) {
                self->close();
                return;
            }
            // Set before the stop is requested; showOutcome() reads it when the operation ends. If
            // the user had already pressed stop, this request counts as the second one and ends a
            // refresh as well.
            self->closeWhenDone_ = true;
            self->requestStop();
        });
        return;
    }
    // Set first, so another close event before the window is deleted does not close the tools,
    // save and emit closed() again.
    closed_ = true;
    // The tools save their own options when they close.
    for (QWidget* tool : {pinyinTool_.data(), randomTextTool_.data()})
        if (tool) tool->close();
    saveWindowControls(host_.configFile(), *this, section());
    QWidget::closeEvent(event);
    emit closed();
    // Deletion waits for the event loop, so callers still inside a member function when they call
    // close(), such as showOutcome(), can return normally.
    deleteLater();
}

} // namespace vesk::ui
