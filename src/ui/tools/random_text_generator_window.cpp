/*
 * Draws random lines on a worker thread and feeds them to a text box in short timed steps. A click
 * copies the options into a line-making function; the worker joins its lines into pieces, posts
 * each to the window thread, and showSomeLines inserts them slice by slice. Both threads touch
 * piecesAhead_, so it is read and changed under aheadMutex_; the other state of the job belongs to
 * the window thread. A job ends only through endJob, once the worker is no longer busy and its
 * text is all shown, or dropped because the window was closed.
 */
#include "ui/tools/random_text_generator_window.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QElapsedTimer>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>

#include "config/config_file.h"
#include "text/random_source.h"
#include "text/random_text.h"
#include "text/text_helpers.h"
#include "ui/shared/control_names.h"
#include "ui/shared/qt_text.h"
#include "ui/shared/widget_controls.h"

namespace vesk::ui {

using namespace Qt::StringLiterals;

namespace {

// A number box, saved under a key of its own rather than its control name.
QLineEdit* makeNumberBox(QWidget* parent, const QString& name, const QString& text, const QString& spokenName) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setAccessibleName(spokenName);
    setTag(*e, noSaveTag());
    return e;
}

// Same order as the numberBoxes arrays in the constructor and in saveOptions; a change of order in
// one place would swap the saved numbers.
const QString kNumberKeys[3] = {u"字数1"_s, u"字数2"_s, u"组数"_s};

} // namespace

QString RandomTextGeneratorWindow::section() { return u"随机文本生成器"_s; }
QString RandomTextGeneratorWindow::stopCaption() { return u"点我停止生成"_s; }
QString RandomTextGeneratorWindow::stoppingCaption() { return u"正在停止中"_s; }

RandomTextGeneratorWindow::RandomTextGeneratorWindow(ConfigFile& config, QWidget* parent)
    : QWidget(parent, Qt::Window), config_(config) {
    giveWindowsTheirRole();
    setWindowTitle(u"随机文本生成器"_s);

    digits_ = makeNamedButton<QCheckBox>(this, u"选择框有数字"_s, u"有数字"_s);
    lower_ = makeNamedButton<QCheckBox>(this, u"选择框有小字母"_s, u"有小字母"_s);
    upper_ = makeNamedButton<QCheckBox>(this, u"选择框有大字母"_s, u"有大字母"_s);
    fullWidth_ = makeNamedButton<QCheckBox>(this, u"选择框转为全角"_s, u"转为全角"_s);
    for (QCheckBox* box : {digits_, lower_, upper_}) box->setChecked(true);
    const QString tableNames[3] = {u"最常用"_s, u"一般常用"_s, u"次要常用"_s};
    for (int i = 0; i < 3; ++i)
        tables_[i] = makeNamedButton<QRadioButton>(this, u"单选框"_s + tableNames[i], tableNames[i]);
    // The three buttons share one parent, so Qt keeps them exclusive and checking one unchecks the
    // others.
    tables_[0]->setChecked(true);
    traditional_ = makeNamedButton<QCheckBox>(this, u"选择框转为繁体"_s, u"转为繁体"_s);

    auto* lengthLabel = new QLabel(u"每组字数："_s, this);
    auto* toLabel = new QLabel(u"到"_s, this);
    auto* linesLabel = new QLabel(u"生成组数："_s, this);
    shortest_ = makeNumberBox(this, u"编辑框字数1"_s, u"3"_s, leastName(lengthLabel->text()));
    longest_ = makeNumberBox(this, u"编辑框字数2"_s, u"5"_s, mostName(lengthLabel->text()));
    lines_ = makeNumberBox(this, u"编辑框组数"_s, u"100"_s, labelName(linesLabel->text()));
    lengthLabel->setBuddy(shortest_);
    linesLabel->setBuddy(lines_);

    lettersButton_ = makeNamedButton<QPushButton>(this, u"按钮生成数母"_s, u"生成随机数字字母"_s);
    hanziButton_ = makeNamedButton<QPushButton>(this, u"按钮生成汉字"_s, u"生成随机汉字"_s);
    auto* copy = makeNamedButton<QPushButton>(this, u"按钮复制结果"_s, u"复制结果"_s);
    result_ = new QPlainTextEdit(this);
    result_->setObjectName(u"编辑框结果"_s);
    result_->setAccessibleName(u"结果"_s);
    for (QWidget* w : std::initializer_list<QWidget*>{lettersButton_, hanziButton_, copy, result_})
        setTag(*w, noSaveTag());

    auto* grid = new QGridLayout(this);
    const auto row = [&](int at, QLabel* label, std::initializer_list<QWidget*> widgets) {
        auto* line = new QHBoxLayout;
        for (QWidget* w : widgets) line->addWidget(w);
        line->addStretch();
        grid->addWidget(label, at, 0);
        grid->addLayout(line, at, 1);
    };
    row(0, new QLabel(u"数母成分："_s, this), {digits_, lower_, upper_, fullWidth_});
    row(1, new QLabel(u"汉字类型："_s, this), {tables_[0], tables_[1], tables_[2], traditional_});
    for (QLineEdit* box : {shortest_, longest_, lines_}) box->setMaximumWidth(80);
    row(2, lengthLabel, {shortest_, toLabel, longest_, new QLabel(u"个"_s, this)});
    row(3, linesLabel, {lines_});
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lettersButton_);
    buttons->addWidget(hanziButton_);
    grid->addLayout(buttons, 4, 0, 1, 2);
    grid->addWidget(result_, 5, 0, 1, 2);
    grid->addWidget(copy, 6, 0, 1, 2, Qt::AlignRight);
    grid->setColumnStretch(1, 1);

    connect(lettersButton_, &QPushButton::clicked, this,
            [this] { generateOrStop(lettersButton_, u"生成随机数字字母"_s); });
    connect(hanziButton_, &QPushButton::clicked, this,
            [this] { generateOrStop(hanziButton_, u"生成随机汉字"_s); });
    // During a generation this copies only the lines already in the box.
    connect(copy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(result_->toPlainText()); });

    restoreWindowControls(config_, *this, section());
    // The number boxes are read by hand, so their section is chosen first. Each passes the text it
    // was built with, such as 3, 5 and 100, as the fallback.
    config_.setSection(toGbk(section()));
    QLineEdit* numberBoxes[3] = {shortest_, longest_, lines_};
    for (int i = 0; i < 3; ++i)
        numberBoxes[i]->setText(fromGbk(config_.readText(toGbk(kNumberKeys[i]), toGbk(numberBoxes[i]->text()))));
    resize(459, 467);
}

RandomTextGeneratorWindow::~RandomTextGeneratorWindow() = default;

void RandomTextGeneratorWindow::closeEvent(QCloseEvent* event) {
    // The maker's end still comes back and ends the job; nothing more is shown.
    stopShowing_ = true;
    // Also wakes a maker waiting in handOver, which would otherwise wait for a piece to be shown
    // that no longer will be.
    maker_.requestStop();
    saveOptions();
    QWidget::closeEvent(event);
}

void RandomTextGeneratorWindow::saveOptions() {
    ConfigFile::Batch batch(config_);
    saveWindowControls(config_, *this, section());
    config_.setSection(toGbk(section()));
    const QLineEdit* numberBoxes[3] = {shortest_, longest_, lines_};
    for (int i = 0; i < 3; ++i) config_.writeText(toGbk(kNumberKeys[i]), toGbk(numberBoxes[i]->text()));
}

// The returned function holds copies of the options and no widget, so it can run on the maker's
// thread, and ticking a box during a generation changes nothing until the next one.
RandomTextGeneratorWindow::LineMaker RandomTextGeneratorWindow::lineMaker(QPushButton* button) const {
    if (button == lettersButton_) {
        const bool full = fullWidth_->isChecked();
        // RandomLetters is told what to leave out, hence the negations: with only the digits
        // ticked it gets false, true, true.
        const bool noDigits = !digits_->isChecked(), noLower = !lower_->isChecked(), noUpper = !upper_->isChecked();
        return [=](int n) { return RandomLetters(n, full, noDigits, noLower, noUpper); };
    }
    int table = 0;
    for (int i = 0; i < 3; ++i)
        if (tables_[i]->isChecked()) table = i;
    const bool traditional = traditional_->isChecked();
    return [=](int n) { return RandomHanzi(n, table, traditional); };
}

// One button both starts and stops. The first click starts, a second asks for the stop, and
// further ones are ignored until endJob has run.
void RandomTextGeneratorWindow::generateOrStop(QPushButton* button, const QString& caption) {
    if (running_) {
        if (button != running_ || stopping_) return;
        // The lines made so far are kept: the few not shown yet follow within a step.
        stopping_ = true;
        setCaption(*button, stoppingCaption());
        maker_.requestStop();
        return;
    }

    stopShowing_ = false;
    pieces_.clear();
    piece_.clear();
    shownUpTo_ = 0;
    {
        // Closing the window drops pieces without counting them down. A count of 2 left from then
        // would hold the new maker at its first piece, with nothing on its way to lower it.
        std::lock_guard lock(aheadMutex_);
        piecesAhead_ = 0;
    }
    result_->clear();
    running_ = button;
    stopping_ = false;
    runningCaption_ = caption;
    setCaption(*button, stopCaption());
    (button == lettersButton_ ? hanziButton_ : lettersButton_)->setEnabled(false);

    const int shortest = std::max(0, TextToInt(toGbk(shortest_->text())));
    const int longest = std::max(0, TextToInt(toGbk(longest_->text())));
    // Zero or a negative number makes no lines; the completion still comes and gives the buttons
    // back.
    const int count = TextToInt(toGbk(lines_->text()));
    ReseedRandomFromClock();
    maker_.start(this, [this, make = lineMaker(button), shortest, longest,
                        count](std::stop_token stop, const BackgroundWork::Post& post) -> BackgroundWork::Completion {
        std::string text;
        const auto handOver = [&] {
            if (text.empty()) return;
            {
                // Never far ahead of the box: what is made but not shown is what a stop waits for.
                std::unique_lock lock(aheadMutex_);
                // A stop request ends the wait even when the count is still 2, so it can reach 3
                // for the last piece.
                pieceShown_.wait(lock, stop, [this] { return piecesAhead_ < kPiecesAhead; });
                ++piecesAhead_;
            }
            // The conversion runs here on the maker's thread; the window thread only receives the
            // finished QString.
            post([this, piece = plainTextFromGbk(text)]() mutable { linesMade(std::move(piece)); });
            text.clear();
        };
        // The break goes before each line but the first, so the text has none at its end and later
        // pieces begin with one. A count of 5000 gives pieces of 2048, 2048 and 904 lines, the
        // last from the handOver after the loop.
        for (int i = 1; i <= count && !stop.stop_requested(); ++i) {
            const int n = RandomBetween(shortest, longest);
            if (i > 1) text += "\r\n";
            // A length of 0 is an empty line; the makers would give their default length.
            if (n > 0) text += make(n);
            if (i % kPieceLines == 0) handOver();
        }
        handOver();
        // Needed even when all is shown: without this call a job with no lines, or one whose last
        // piece was shown while the maker was still busy, would never reach endJob.
        return [this] { showSoon(); };
    });
}

void RandomTextGeneratorWindow::linesMade(QString piece) {
    pieces_.push_back(std::move(piece));
    showSoon();
}

// Keeps at most one call queued. The zero timer returns to the event loop between steps, so clicks
// and repaints get their turn.
void RandomTextGeneratorWindow::showSoon() {
    if (showQueued_) return;
    showQueued_ = true;
    QTimer::singleShot(0, this, &RandomTextGeneratorWindow::showSomeLines);
}

void RandomTextGeneratorWindow::showSomeLines() {
    showQueued_ = false;
    // A call may still be queued when the job has ended.
    if (!running_) return;
    constexpr qint64 kStepMs = 15;
    constexpr qsizetype kSlice = 4 * 1024;
    QElapsedTimer step;
    step.start();
    // A cursor of its own, so the lines go to the end wherever the user has put the box's cursor.
    QTextCursor end(result_->document());
    end.movePosition(QTextCursor::End);
    while (!stopShowing_ && step.elapsed() < kStepMs) {
        if (shownUpTo_ >= piece_.size()) {
            if (pieces_.empty()) break;
            piece_ = std::move(pieces_.front());
            pieces_.pop_front();
            shownUpTo_ = 0;
            {
                std::lock_guard lock(aheadMutex_);
                // Counted down when the piece is taken, not when it is fully shown, so the maker
                // can prepare the next one meanwhile.
                --piecesAhead_;
            }
            pieceShown_.notify_one();
        }
        // A slice runs on to the next line break so that no line is split. With a break at 4100,
        // the first slice ends just before it and the next begins with it; without one, the rest
        // of the piece goes in at once.
        qsizetype cut = std::min(piece_.size(), shownUpTo_ + kSlice);
        if (cut < piece_.size()) {
            const qsizetype lineEnd = piece_.indexOf(u'\n', cut);
            cut = lineEnd < 0 ? piece_.size() : lineEnd;
        }
        end.insertText(piece_.mid(shownUpTo_, cut - shownUpTo_));
        shownUpTo_ = cut;
    }
    // Text can run out while the maker is still busy; then no step is queued here, and linesMade
    // or the completion asks for the next.
    const bool allShown = shownUpTo_ >= piece_.size() && pieces_.empty();
    // The maker is done once its completion has come (it asks for this call).
    if (!maker_.busy() && (allShown || stopShowing_)) return endJob();
    // Otherwise the rest now, or the maker's next piece when it comes.
    if (!allShown && !stopShowing_) showSoon();
}

void RandomTextGeneratorWindow::endJob() {
    pieces_.clear();
    piece_.clear();
    shownUpTo_ = 0;
    lettersButton_->setEnabled(true);
    hanziButton_->setEnabled(true);
    // The caption must go back before running_ is cleared, as running_ is what tells which button
    // had it.
    if (running_) setCaption(*running_, runningCaption_);
    running_ = nullptr;
    stopping_ = false;
}

} // namespace vesk::ui
