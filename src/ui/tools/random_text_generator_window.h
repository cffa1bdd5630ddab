#pragma once

#include <QWidget>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace vesk {
class ConfigFile;
}

namespace vesk::ui {

// "随机文本生成器": a number of lines of random letters and digits or of Chinese
// characters, each line's length drawn between two numbers. The lines are made on a
// thread of their own and shown in short steps, so the window answers at once and the
// button that started a generation stops it. Its options live in the section
// 随机文本生成器.
class RandomTextGeneratorWindow : public QWidget {
    Q_OBJECT
public:
    explicit RandomTextGeneratorWindow(ConfigFile& config, QWidget* parent = nullptr);
    ~RandomTextGeneratorWindow() override;

    static QString section();
    static QString stopCaption();      // "点我停止生成"
    static QString stoppingCaption();  // "正在停止中"

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    using LineMaker = std::function<std::string(int length)>;

    void generateOrStop(QPushButton* button, const QString& caption);
    LineMaker lineMaker(QPushButton* button) const;
    void linesMade(const QString& text);
    void showSomeLines();
    void endJob();
    void stopWorker();
    void saveOptions();

    ConfigFile& config_;
    QCheckBox* digits_ = nullptr;
    QCheckBox* lower_ = nullptr;
    QCheckBox* upper_ = nullptr;
    QCheckBox* fullWidth_ = nullptr;
    QRadioButton* tables_[3] = {};
    QCheckBox* traditional_ = nullptr;
    QLineEdit* shortest_ = nullptr;
    QLineEdit* longest_ = nullptr;
    QLineEdit* lines_ = nullptr;
    QPushButton* lettersButton_ = nullptr;
    QPushButton* hanziButton_ = nullptr;
    QPlainTextEdit* result_ = nullptr;

    // The generation in progress: its button and the caption to give back.
    QPushButton* running_ = nullptr;
    QString runningCaption_;
    std::atomic<bool> stop_{false};  // shared by both buttons
    std::thread worker_;
    // Made lines not shown yet: a million lines take seconds to put into the box.
    QString unshown_;
    qsizetype shownUpTo_ = 0;
    bool showing_ = false;
    bool stopShowing_ = false;
};

} // namespace vesk::ui
