#include "ui/main_window/log_window.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/desktop.h"
#include "platform/file_system.h"
#include "ui/main_window/log_model.h"
#include "ui/shared/bring_to_front.h"
#include "ui/shared/qt_text.h"
#include "ui/shared/widget_controls.h"

namespace vesk::ui {

using namespace Qt::StringLiterals;

namespace {

constexpr int kTimeWidth = 100;
constexpr int kLabelWidth = 150;
constexpr int kMessageWidth = 300;
// The message column is this much narrower than the window.
constexpr int kMessageMargin = 12;

QString noLogCaption() { return u"开始采集之后才有日志"_s; }

} // namespace

LogWindow::LogWindow(Desktop& desktop, QWidget* parent) : QWidget(parent, Qt::Window), desktop_(desktop) {
    setWindowTitle(u"日志"_s);

    model_ = new LogModel(this);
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

    locateButton_ = makeNamedButton<QPushButton>(this, u"按钮定位日志"_s, noLogCaption());
    connect(locateButton_, &QPushButton::clicked, this, &LogWindow::locateLog);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(list_, 1);
    layout->addWidget(locateButton_);

    resize(640, 420);
}

LogWindow::~LogWindow() = default;

void LogWindow::logOpened(const std::string& path) {
    logPath_ = path;
    model_->clear();
    labelsSeen_.clear();
    list_->setColumnWidth(LogModel::LabelColumn, kLabelWidth);
    setLocateCaption(path.empty() ? noLogCaption()
                                  : u"点击定位日志文件："_s + fromGbk(fs::fileName(path)));
}

void LogWindow::appendRows(const std::vector<LogRow>& rows) {
    if (rows.empty()) return;
    const QScrollBar* bar = list_->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    model_->appendRows(rows);
    fitLabels(rows);
    if (atEnd) list_->scrollToBottom();
}

void LogWindow::fitLabels(const std::vector<LogRow>& rows) {
    // A few labels repeat across thousands of rows: each is measured once.
    int widest = 0;
    for (const LogRow& row : rows)
        if (labelsSeen_.insert(row.label).second)
            widest = std::max(widest, list_->fontMetrics().horizontalAdvance(fromGbk(row.label)));
    // The cell's own margins on both sides.
    const int needed = widest + 2 * list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 8;
    if (needed > list_->columnWidth(LogModel::LabelColumn)) list_->setColumnWidth(LogModel::LabelColumn, needed);
}

void LogWindow::bringToFront() { ui::bringToFront(this); }

void LogWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
    emit hiddenByUser();
}

void LogWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    list_->setColumnWidth(LogModel::MessageColumn, event->size().width() - kMessageMargin);
}

void LogWindow::setLocateCaption(const QString& caption) {
    locateButton_->setText(caption);
    locateButton_->setAccessibleName(caption);
}

void LogWindow::locateLog() {
    if (logPath_.empty() || !fs::exists(logPath_)) return;
    if (locating_.exchange(true)) return;  // the last click's file manager is still on its way
    if (locator_.joinable()) locator_.join();
    locator_ = std::jthread([this, path = logPath_] {
        desktop_.showInFileManager(path);
        locating_ = false;
    });
}

} // namespace vesk::ui
