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
#include "ui/shared/qt_text.h"
#include "ui/shared/widget_controls.h"

namespace vesk::ui {

using namespace Qt::StringLiterals;

namespace {

// A number box, saved under a key of its own rather than its control name.
QLineEdit* makeNumberBox(QWidget* parent, const QString& name, const QString& text, QLabel* label) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setAccessibleName(label->text().remove(u"："_s));
    label->setBuddy(e);
    setTag(*e, noSaveTag());
    return e;
}

const QString kNumberKeys[3] = {u"字数1"_s, u"字数2"_s, u"组数"_s};

} // namespace

QString RandomTextGeneratorWindow::section() { return u"随机文本生成器"_s; }
QString RandomTextGeneratorWindow::stopCaption() { return u"点我停止生成"_s; }
QString RandomTextGeneratorWindow::stoppingCaption() { return u"正在停止中"_s; }

RandomTextGeneratorWindow::RandomTextGeneratorWindow(ConfigFile& config, QWidget* parent)
    : QWidget(parent, Qt::Window), config_(config) {
    setWindowTitle(u"随机文本生成器"_s);

    digits_ = makeNamedButton<QCheckBox>(this, u"选择框有数字"_s, u"有数字"_s);
    lower_ = makeNamedButton<QCheckBox>(this, u"选择框有小字母"_s, u"有小字母"_s);
    upper_ = makeNamedButton<QCheckBox>(this, u"选择框有大字母"_s, u"有大字母"_s);
    fullWidth_ = makeNamedButton<QCheckBox>(this, u"选择框转为全角"_s, u"转为全角"_s);
    for (QCheckBox* box : {digits_, lower_, upper_}) box->setChecked(true);
    const QString tableNames[3] = {u"最常用"_s, u"一般常用"_s, u"次要常用"_s};
    for (int i = 0; i < 3; ++i)
        tables_[i] = makeNamedButton<QRadioButton>(this, u"单选框"_s + tableNames[i], tableNames[i]);
    tables_[0]->setChecked(true);
    traditional_ = makeNamedButton<QCheckBox>(this, u"选择框转为繁体"_s, u"转为繁体"_s);

    auto* lengthLabel = new QLabel(u"每组字数："_s, this);
    auto* toLabel = new QLabel(u"到"_s, this);
    auto* linesLabel = new QLabel(u"生成组数："_s, this);
    shortest_ = makeNumberBox(this, u"编辑框字数1"_s, u"3"_s, lengthLabel);
    longest_ = makeNumberBox(this, u"编辑框字数2"_s, u"5"_s, toLabel);
    lines_ = makeNumberBox(this, u"编辑框组数"_s, u"100"_s, linesLabel);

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
    connect(copy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(result_->toPlainText()); });

    restoreWindowControls(config_, *this, section());
    config_.setSection(toGbk(section()));
    QLineEdit* numberBoxes[3] = {shortest_, longest_, lines_};
    for (int i = 0; i < 3; ++i)
        numberBoxes[i]->setText(fromGbk(config_.readText(toGbk(kNumberKeys[i]), toGbk(numberBoxes[i]->text()))));
    resize(459, 467);
}

RandomTextGeneratorWindow::~RandomTextGeneratorWindow() { stopWorker(); }

void RandomTextGeneratorWindow::closeEvent(QCloseEvent* event) {
    stopShowing_ = true;
    stopWorker();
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

void RandomTextGeneratorWindow::stopWorker() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
}

RandomTextGeneratorWindow::LineMaker RandomTextGeneratorWindow::lineMaker(QPushButton* button) const {
    if (button == lettersButton_) {
        const bool full = fullWidth_->isChecked();
        const bool noDigits = !digits_->isChecked(), noLower = !lower_->isChecked(), noUpper = !upper_->isChecked();
        return [=](int n) { return RandomLetters(n, full, noDigits, noLower, noUpper); };
    }
    int table = 0;
    for (int i = 0; i < 3; ++i)
        if (tables_[i]->isChecked()) table = i;
    const bool traditional = traditional_->isChecked();
    return [=](int n) { return RandomHanzi(n, table, traditional); };
}

void RandomTextGeneratorWindow::generateOrStop(QPushButton* button, const QString& caption) {
    if (button->text() == stopCaption()) {
        button->setText(stoppingCaption());
        stop_ = true;
        // A stop while the lines are made keeps them all; one while they are shown ends
        // the showing.
        if (showing_) stopShowing_ = true;
        return;
    }
    if (button->text() != caption || running_) return;

    if (worker_.joinable()) worker_.join();  // the last one has handed over its text
    stop_ = false;
    stopShowing_ = false;
    running_ = button;
    runningCaption_ = caption;
    button->setText(stopCaption());
    (button == lettersButton_ ? hanziButton_ : lettersButton_)->setEnabled(false);

    const int shortest = std::max(0, TextToInt(toGbk(shortest_->text())));
    const int longest = std::max(0, TextToInt(toGbk(longest_->text())));
    const int count = TextToInt(toGbk(lines_->text()));
    ReseedRandomFromClock();
    worker_ = std::thread([this, make = lineMaker(button), shortest, longest, count] {
        std::string text;
        for (int i = 1; i <= count && !stop_; ++i) {
            const int n = RandomBetween(shortest, longest);
            if (i > 1) text += "\r\n";
            // A length of 0 is an empty line; the makers would give their default length.
            if (n > 0) text += make(n);
        }
        QString shown = plainTextFromGbk(text);
        QMetaObject::invokeMethod(this, [this, shown] { linesMade(shown); }, Qt::QueuedConnection);
    });
}

void RandomTextGeneratorWindow::linesMade(const QString& text) {
    showing_ = true;
    result_->clear();
    unshown_ = text;
    shownUpTo_ = 0;
    showSomeLines();
}

void RandomTextGeneratorWindow::showSomeLines() {
    constexpr qint64 kStepMs = 15;
    constexpr qsizetype kPiece = 4 * 1024;
    QElapsedTimer step;
    step.start();
    QTextCursor end(result_->document());
    end.movePosition(QTextCursor::End);
    while (shownUpTo_ < unshown_.size() && !stopShowing_ && step.elapsed() < kStepMs) {
        qsizetype cut = std::min(unshown_.size(), shownUpTo_ + kPiece);
        if (cut < unshown_.size()) {
            const qsizetype lineEnd = unshown_.indexOf(u'\n', cut);
            cut = lineEnd < 0 ? unshown_.size() : lineEnd;
        }
        end.insertText(unshown_.mid(shownUpTo_, cut - shownUpTo_));
        shownUpTo_ = cut;
    }
    if (shownUpTo_ < unshown_.size() && !stopShowing_) {
        QTimer::singleShot(0, this, &RandomTextGeneratorWindow::showSomeLines);
        return;
    }
    endJob();
}

void RandomTextGeneratorWindow::endJob() {
    showing_ = false;
    unshown_.clear();
    shownUpTo_ = 0;
    lettersButton_->setEnabled(true);
    hanziButton_->setEnabled(true);
    if (running_) running_->setText(runningCaption_);
    running_ = nullptr;
}

} // namespace vesk::ui
