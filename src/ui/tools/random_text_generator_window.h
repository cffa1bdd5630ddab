#pragma once

#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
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
// thread of their own, a few thousand ahead of the box at most, and shown in short
// steps as they come, so the window answers at once and the button that started a
// generation stops it without a long wait for the lines already made. Its options live
// in the section 随机文本生成器.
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
    // On the worker: hands a piece of lines (text for the box) to the window, waiting
    // while it is enough pieces ahead.
    void handOver(QString piece, bool last);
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

    // The generation in progress: its button, whether it was asked to stop, and the
    // caption to give back.
    QPushButton* running_ = nullptr;
    bool stopping_ = false;
    QString runningCaption_;
    std::atomic<bool> stop_{false};  // shared by both buttons
    std::thread worker_;
    // Made lines not shown yet: a million lines take seconds to put into the box, so
    // the worker keeps only this many pieces ahead of it.
    static constexpr int kPieceLines = 2048;
    static constexpr size_t kPiecesAhead = 2;
    std::mutex madeMutex_;
    std::condition_variable roomMade_;
    std::deque<QString> made_;
    bool madeAll_ = false;
    std::atomic<bool> showPosted_{false};
    // The piece being put into the box, and how much of it is there.
    QString piece_;
    qsizetype shownUpTo_ = 0;
    bool stopShowing_ = false;
};

} // namespace vesk::ui
