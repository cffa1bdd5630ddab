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
#include "ui/shared/widget_controls.h"

namespace vesk::ui {
namespace {

QPlainTextEdit* makeEdit(QWidget* parent, const QString& name, const QString& accessibleName) {
    auto* e = new QPlainTextEdit(parent);
    e->setObjectName(name);
    e->setAccessibleName(accessibleName);
    setTag(*e, noSaveTag());
    return e;
}

} // namespace

QString PinyinConverterWindow::section() { return QStringLiteral("汉字拼音转换器"); }

PinyinConverterWindow::PinyinConverterWindow(ConfigFile& config, QWidget* parent)
    : QWidget(parent, Qt::Window), config_(config) {
    setWindowTitle(QStringLiteral("汉字拼音转换器"));

    auto* caseRow = new QHBoxLayout;
    const QString caseNames[4] = {QStringLiteral("首字母大写"), QStringLiteral("拼音首大写"),
                                  QStringLiteral("全部大写"), QStringLiteral("全部小写")};
    for (int i = 0; i < 4; ++i) {
        cases_[i] = makeNamedButton<QRadioButton>(this, QStringLiteral("单选框") + caseNames[i], caseNames[i]);
        caseRow->addWidget(cases_[i]);
    }
    cases_[1]->setChecked(true);
    caseRow->addStretch();

    auto* optionRow = new QHBoxLayout;
    initials_ = makeNamedButton<QCheckBox>(this, QStringLiteral("选择框首拼模式"), QStringLiteral("首拼模式"));
    clear_ = makeNamedButton<QCheckBox>(this, QStringLiteral("选择框清除非字母"), QStringLiteral("清除非字母"));
    keepSpaces_ = makeNamedButton<QCheckBox>(this, QStringLiteral("选择框保留空格"), QStringLiteral("保留空格"));
    keepBreaks_ = makeNamedButton<QCheckBox>(this, QStringLiteral("选择框保留换行"), QStringLiteral("保留换行"));
    setTag(*keepBreaks_, noSaveTag());
    for (QCheckBox* box : {initials_, clear_, keepSpaces_, keepBreaks_}) optionRow->addWidget(box);
    optionRow->addStretch();

    input_ = makeEdit(this, QStringLiteral("编辑框汉字"), QStringLiteral("汉字"));
    result_ = makeEdit(this, QStringLiteral("编辑框结果"), QStringLiteral("结果"));
    auto* paste = makeNamedButton<QPushButton>(this, QStringLiteral("按钮粘贴汉字"), QStringLiteral("粘贴\n汉字"));
    auto* convertButton = makeNamedButton<QPushButton>(this, QStringLiteral("按钮转换拼音"), QStringLiteral("转换拼音"));
    auto* copy = makeNamedButton<QPushButton>(this, QStringLiteral("按钮复制结果"), QStringLiteral("复制结果"));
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

    restoreWindowControls(config_, *this, section());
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
    for (int i = 0; i < 4; ++i)
        if (cases_[i]->isChecked()) return i + 1;
    return 0;
}

void PinyinConverterWindow::convert() {
    std::string result = ToPinyin(plainTextToGbk(input_->toPlainText()), caseMode(), initials_->isChecked(), " ");
    if (clear_->isChecked()) {
        std::string pattern = "[^a-zA-Z";
        if (keepSpaces_->isChecked()) pattern += " ";
        if (keepBreaks_->isChecked()) pattern += "\\r\\n";
        pattern += "]";
        RegexHelper nonLetters;
        nonLetters.Create(pattern, true, true, true);
        nonLetters.ReplaceIn(result);
    }
    result_->setPlainText(plainTextFromGbk(result));
}

} // namespace vesk::ui
