/*
 * Converts Chinese text to pinyin in a window with an input box, a result box and options for
 * letter case and clean-up. The constructor builds the widgets, restores their saved state and
 * brings the dependent options into line; closing the window saves the state again. Converting
 * reads the input and the options, runs ToPinyin, filters the result if asked and shows it. The
 * text boxes, push buttons and the keep-breaks option carry the no-save tag.
 */
#include "ui/tools/pinyin_converter_window.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "config/config_file.h"
#include "text/pinyin.h"
#include "text/regex_helper.h"
#include "ui/shared/control_names.h"
#include "ui/shared/widget_controls.h"

namespace vesk::ui {

using namespace Qt::StringLiterals;

namespace {

QPlainTextEdit* makeEdit(QWidget* parent, const QString& name, const QString& accessibleName) {
    auto* e = new QPlainTextEdit(parent);
    e->setObjectName(name);
    e->setAccessibleName(accessibleName);
    setTag(*e, noSaveTag());
    return e;
}

} // namespace

QString PinyinConverterWindow::section() { return u"汉字拼音转换器"_s; }

PinyinConverterWindow::PinyinConverterWindow(ConfigFile& config, QWidget* parent)
    : QWidget(parent, Qt::Window), config_(config) {
    giveWindowsTheirRole();
    setWindowTitle(u"汉字拼音转换器"_s);

    auto* caseRow = new QHBoxLayout;
    const QString caseNames[4] = {u"首字母大写"_s, u"拼音首大写"_s,
                                  u"全部大写"_s, u"全部小写"_s};
    // The order matters: caseMode() turns the position in this array into the mode number. The
    // caption is also part of the object name under which the control-state store sees the button.
    for (int i = 0; i < 4; ++i) {
        cases_[i] = makeNamedButton<QRadioButton>(this, u"单选框"_s + caseNames[i], caseNames[i]);
        caseRow->addWidget(cases_[i]);
    }
    // The default is set before the restore below, so that a saved choice can replace it.
    cases_[1]->setChecked(true);
    caseRow->addStretch();

    auto* optionRow = new QHBoxLayout;
    initials_ = makeNamedButton<QCheckBox>(this, u"选择框首拼模式"_s, u"首拼模式"_s);
    clear_ = makeNamedButton<QCheckBox>(this, u"选择框清除非字母"_s, u"清除非字母"_s);
    keepSpaces_ = makeNamedButton<QCheckBox>(this, u"选择框保留空格"_s, u"保留空格"_s);
    keepBreaks_ = makeNamedButton<QCheckBox>(this, u"选择框保留换行"_s, u"保留换行"_s);
    setTag(*keepBreaks_, noSaveTag());
    for (QCheckBox* box : {initials_, clear_, keepSpaces_, keepBreaks_}) optionRow->addWidget(box);
    optionRow->addStretch();

    input_ = makeEdit(this, u"编辑框汉字"_s, u"汉字"_s);
    result_ = makeEdit(this, u"编辑框结果"_s, u"结果"_s);
    auto* paste = makeNamedButton<QPushButton>(this, u"按钮粘贴汉字"_s, u"粘贴\n汉字"_s);
    auto* convertButton = makeNamedButton<QPushButton>(this, u"按钮转换拼音"_s, u"转换拼音"_s);
    auto* copy = makeNamedButton<QPushButton>(this, u"按钮复制结果"_s, u"复制结果"_s);
    for (QPushButton* b : {paste, convertButton, copy}) {
        setTag(*b, noSaveTag());
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }

    auto* grid = new QGridLayout(this);
    grid->addLayout(caseRow, 0, 0, 1, 2);
    grid->addLayout(optionRow, 1, 0, 1, 2);
    grid->addWidget(input_, 2, 0);
    grid->addWidget(paste, 2, 1);
    auto* resultButtons = new QVBoxLayout;
    resultButtons->addWidget(convertButton);
    resultButtons->addWidget(copy);
    grid->addWidget(result_, 3, 0);
    grid->addLayout(resultButtons, 3, 1);

    connect(clear_, &QCheckBox::toggled, this, &PinyinConverterWindow::followClearOption);
    connect(convertButton, &QPushButton::clicked, this, &PinyinConverterWindow::convert);
    connect(paste, &QPushButton::clicked, this,
            [this] { input_->setPlainText(QGuiApplication::clipboard()->text()); });
    connect(copy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(result_->toPlainText()); });

    // This has to follow the creation and naming of the widgets, because the restore works on
    // those the window holds at that moment.
    restoreWindowControls(config_, *this, section());
    // Called directly as well, since toggled() does not fire when the restored state equals the
    // current one, and the two options would stay enabled with clearing off.
    followClearOption();
    resize(625, 286);
}

void PinyinConverterWindow::closeEvent(QCloseEvent* event) {
    saveWindowControls(config_, *this, section());
    QWidget::closeEvent(event);
}

void PinyinConverterWindow::followClearOption() {
    keepSpaces_->setEnabled(clear_->isChecked());
    keepBreaks_->setEnabled(clear_->isChecked());
}

int PinyinConverterWindow::caseMode() const {
    // The first ticked button gives its position plus one, so the second yields 2; 0 means that
    // none is ticked.
    for (int i = 0; i < 4; ++i)
        if (cases_[i]->isChecked()) return i + 1;
    return 0;
}

void PinyinConverterWindow::convert() {
    std::string result = ToPinyin(plainTextToGbk(input_->toPlainText()), caseMode(), initials_->isChecked(), " ");
    if (clear_->isChecked()) {
        // A negated class that matches whatever is not kept. With both options ticked it reads
        // [^a-zA-Z \r\n]; with neither, spaces and line breaks match too, including the " "
        // separator passed to ToPinyin.
        std::string pattern = "[^a-zA-Z";
        if (keepSpaces_->isChecked()) pattern += " ";
        // Both characters are listed because the result still has engine line ends here; they
        // become "\n" only when it is put in the box.
        if (keepBreaks_->isChecked()) pattern += "\\r\\n";
        pattern += "]";
        RegexHelper nonLetters;
        nonLetters.Create(pattern, true, true, true);
        nonLetters.ReplaceIn(result);
    }
    result_->setPlainText(plainTextFromGbk(result));
}

} // namespace vesk::ui
