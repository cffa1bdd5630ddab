#pragma once

#include <QWidget>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "ui/shared/background_work.h"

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
    // On the window thread: a piece of made lines to show.
    void linesMade(QString piece);
    void showSoon();
    void showSomeLines();
    void endJob();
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
    // Made lines not shown yet: a million lines take seconds to put into the box, so
    // the maker keeps only this many pieces ahead of it, and a stop waits for no more.
    static constexpr int kPieceLines = 2048;
    static constexpr int kPiecesAhead = 2;
    std::mutex aheadMutex_;
    std::condition_variable_any pieceShown_;
    int piecesAhead_ = 0;  // posted by the maker, not yet taken into the box
    std::deque<QString> pieces_;
    QString piece_;        // the piece going into the box, shown up to shownUpTo_
    qsizetype shownUpTo_ = 0;
    bool showQueued_ = false;
    bool stopShowing_ = false;
    // Last: it stops and joins the maker before what the maker waits on goes.
    BackgroundWork maker_;
};

} // namespace vesk::ui
