#include "ui/main_window/log_window.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/desktop.h"
#include "platform/file_system.h"
#include "ui/main_window/log_model.h"
#include "ui/shared/bring_to_front.h"
#include "ui/shared/control_names.h"
#include "ui/shared/message_boxes.h"
#include "ui/shared/qt_text.h"
#include "ui/shared/widget_controls.h"

namespace vesk::ui {

using namespace Qt::StringLiterals;

namespace {

constexpr int kTimeWidth = 100;
constexpr int kLabelWidth = 150;
constexpr int kMessageWidth = 300;

QString noLogCaption() { return u"开始采集之后才有日志"_s; }

// The most a byte of GBK text takes: the widest ASCII character, or half the widest of
// the two-byte ones (a Chinese character, a full-width letter).
int widestPerByte(const QFontMetrics& metrics) {
    int widest = 0;
    for (char c = ' '; c <= '~'; ++c) widest = std::max(widest, metrics.horizontalAdvance(QChar(c)));
    for (const char16_t c : {u'中', u'Ｗ', u'㊣'}) widest = std::max(widest, (metrics.horizontalAdvance(QChar(c)) + 1) / 2);
    return widest;
}

} // namespace

LogWindow::LogWindow(Desktop& desktop, QWidget* parent, int capacity)
    : QWidget(parent, Qt::Window), desktop_(desktop) {
    giveWindowsTheirRole();
    setWindowTitle(u"日志"_s);

    model_ = new LogModel(this, capacity);
    list_ = new QTableView(this);
    list_->setObjectName(u"列表框日志"_s);
    list_->setAccessibleName(u"日志"_s);
    list_->setModel(model_);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setShowGrid(false);
    list_->setWordWrap(false);
    list_->verticalHeader()->hide();
    // Fixed row heights: appending thousands of rows never measures their texts.
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
    QHeaderView* header = list_->horizontalHeader();
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    list_->setColumnWidth(LogModel::TimeColumn, kTimeWidth);
    list_->setColumnWidth(LogModel::LabelColumn, kLabelWidth);
    list_->setColumnWidth(LogModel::MessageColumn, kMessageWidth);
    // Scroll bars coming and going change the room as much as the window's size does.
    list_->viewport()->installEventFilter(this);

    droppedNote_ = new QLabel(this);
    droppedNote_->setObjectName(u"标签舍弃行数"_s);
    droppedNote_->setWordWrap(true);
    droppedNote_->setContentsMargins(6, 3, 6, 3);
    droppedNote_->hide();
    connect(model_, &LogModel::rowsDropped, this, &LogWindow::showDropped);

    locateButton_ = makeNamedButton<QPushButton>(this, u"按钮定位日志"_s, noLogCaption());
    connect(locateButton_, &QPushButton::clicked, this, &LogWindow::locateLog);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(list_, 1);
    layout->addWidget(droppedNote_);
    layout->addWidget(locateButton_);

    resize(640, 420);
}

LogWindow::~LogWindow() = default;

void LogWindow::logOpened(const std::string& path) {
    logPath_ = path;
    model_->clear();
    droppedNote_->hide();
    labelsSeen_.clear();
    widestMessage_ = unmeasuredBound_ = 0;
    list_->setColumnWidth(LogModel::LabelColumn, kLabelWidth);
    fitMessageColumn();
    setLocateCaption(path.empty() ? noLogCaption()
                                  : u"点击定位日志文件："_s + fromGbk(fs::fileName(path)));
}

void LogWindow::appendRows(const std::vector<LogRow>& rows) {
    if (rows.empty()) return;
    const QScrollBar* bar = list_->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    model_->appendRows(rows);
    fitLabels(rows);
    fitMessages(rows);
    if (atEnd) list_->scrollToBottom();
}

int LogWindow::cellWidth(int textWidth) const {
    // The cell's own margins on both sides.
    return textWidth + 2 * list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 8;
}

void LogWindow::fitLabels(const std::vector<LogRow>& rows) {
    // A few labels repeat across thousands of rows: each is measured once.
    int widest = 0;
    for (const LogRow& row : rows)
        if (labelsSeen_.insert(row.label).second)
            widest = std::max(widest, list_->fontMetrics().horizontalAdvance(fromGbk(row.label)));
    const int needed = cellWidth(widest);
    if (needed > list_->columnWidth(LogModel::LabelColumn)) list_->setColumnWidth(LogModel::LabelColumn, needed);
}

int LogWindow::messageRoom() const {
    return list_->viewport()->width() - list_->columnWidth(LogModel::TimeColumn) -
           list_->columnWidth(LogModel::LabelColumn);
}

void LogWindow::fitMessages(const std::vector<LogRow>& rows) {
    // Measuring every row would cost the window thread more than the rows themselves.
    // A message whose bytes, each as wide as the widest, fit in the column as it is
    // needs no more; only the largest such bound is kept, in case the window is made
    // narrower.
    const QFontMetrics metrics = list_->fontMetrics();
    if (perByte_ == 0) perByte_ = widestPerByte(metrics);
    const int perByte = perByte_;
    const int fits = std::max(messageRoom(), widestMessage_);
    for (const LogRow& row : rows) {
        const int bound = cellWidth(static_cast<int>(row.message.size()) * perByte);
        if (bound <= fits) unmeasuredBound_ = std::max(unmeasuredBound_, bound);
        else widestMessage_ = std::max(widestMessage_, cellWidth(metrics.horizontalAdvance(fromGbk(row.message))));
    }
    fitMessageColumn();
}

void LogWindow::fitMessageColumn() {
    // The message column takes the room the other two leave, and more only for a wider row.
    const int room = messageRoom();
    if (unmeasuredBound_ > std::max(room, widestMessage_)) {
        // Narrower than a row not measured might need: measure them all, once.
        const QFontMetrics metrics = list_->fontMetrics();
        for (int r = 0; r < model_->rowCount(); ++r) {
            const QString message = model_->data(model_->index(r, LogModel::MessageColumn)).toString();
            widestMessage_ = std::max(widestMessage_, cellWidth(metrics.horizontalAdvance(message)));
        }
        unmeasuredBound_ = 0;
    }
    list_->setColumnWidth(LogModel::MessageColumn, std::max(room, widestMessage_));
}

void LogWindow::bringToFront() { ui::bringToFront(this); }

void LogWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
    emit hiddenByUser();
}

bool LogWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::Resize) fitMessageColumn();
    return QWidget::eventFilter(watched, event);
}

void LogWindow::showDropped(long long rows) {
    droppedNote_->setText(u"这里只列出本次更新最近的 %1 行，更早的 %2 行已不再列出；日志文件中保留全部。"_s
                              .arg(model_->capacity())
                              .arg(rows));
    droppedNote_->show();
}

void LogWindow::setLocateCaption(const QString& caption) { setCaption(*locateButton_, caption); }

void LogWindow::tellLogNotShown(const std::string& path) {
    showMessage(this, u"没有能显示日志文件的文件管理器，日志文件在：\n"_s + fromGbk(path));
}

void LogWindow::locateLog() {
    if (logPath_.empty() || !fs::exists(logPath_)) return;
    if (locator_.busy()) return;  // the last click's file manager is still on its way
    locator_.run(
        this, [desktop = &desktop_, path = logPath_](std::stop_token) { return desktop->showInFileManager(path); },
        [this, path = logPath_](bool shown) {
            if (!shown) tellLogNotShown(path);
        });
}

} // namespace vesk::ui
