#pragma once

#include <QWidget>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace vesk {
class ConfigFile;
}

namespace vesk::ui {

// "汉字拼音转换器": Chinese text to pinyin in one of four letter cases, optionally
// initials only and with everything but letters removed. Its options live in the
// section 汉字拼音转换器 of the program's configuration, restored when the window is
// made and saved when it closes.
class PinyinConverterWindow : public QWidget {
    Q_OBJECT
public:
    explicit PinyinConverterWindow(ConfigFile& config, QWidget* parent = nullptr);

    static QString section();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void convert();
    void followClearOption();
    int caseMode() const;

    ConfigFile& config_;
    QRadioButton* cases_[4] = {};
    QCheckBox* initials_ = nullptr;
    QCheckBox* clear_ = nullptr;
    QCheckBox* keepSpaces_ = nullptr;
    QCheckBox* keepBreaks_ = nullptr;
    QPlainTextEdit* input_ = nullptr;
    QPlainTextEdit* result_ = nullptr;
};

} // namespace vesk::ui
