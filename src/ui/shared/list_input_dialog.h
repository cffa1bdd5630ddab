#pragma once

// The multi-line text dialog: edits the author, keyword and tag lists, the batch name
// and site lists, and shows long read-only texts. It never blocks its caller: it opens
// window-modal and hands its result to a callback.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "ui/shared/background_work.h"

class QFrame;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;

namespace vesk::ui {

// What the caller hands to the dialog. Texts are engine text (GBK, lines ended by CR LF).
struct TextListRequest {
    std::string text;                 // the body's initial text; also what "恢复" restores
    std::optional<std::string> hint;  // absent: the hint box stays empty; empty: the mode's default
    std::string title;                // empty: the mode's default caption
    int inputMode = 0;                // the body's input-method hints; 0 none
    int bodyWidth = 0;                // requested body size in pixels; 0 keeps the designed size
    int bodyHeight = 0;
    bool scrollBars = false;          // both scroll bars on the body, no line wrapping
    int margin = 0;                   // gap between controls; 5 when 0 or less
    bool maximised = false;
};

// accepted is true only when "确定" was pressed; text is then the body (GBK, CR LF).
using TextListResult = std::function<void(bool accepted, const std::string& text)>;

// Opens the dialog owned by `owner` (modal to its window; to the whole program when
// there is none) and returns at once. With a result callback the dialog edits; without
// one it only shows the text. The callback runs once, after the dialog has closed,
// unless the owner is destroyed first. Returns false, opening nothing, while a dialog
// opened this way is still open.
bool EditTextList(QWidget* owner, const TextListRequest& request, TextListResult result = {});

// The requests of the main window's three lists, with their fixed titles and hints.
enum class MainList { Authors, Keywords, Tags };
TextListRequest mainListRequest(MainList list, std::string text);

// The dialog itself; EditTextList is the way to open it.
class ListInputDialog : public QDialog {
    Q_OBJECT
public:
    // Shows the multiple-file selection and calls `chosen` with the picked paths in
    // the order the selection gives them (never with an empty list).
    using FileChooser = std::function<void(QWidget* parent, const QString& title, const QStringList& filters,
                                           std::function<void(const QStringList&)> chosen)>;

    ListInputDialog(const TextListRequest& request, bool viewOnly, QWidget* parent = nullptr);
    ~ListInputDialog() override;

    // The dialog opened by EditTextList, if one is open.
    static ListInputDialog* current();

    bool viewOnly() const { return viewOnly_; }
    // The body as engine text (GBK, CR LF).
    std::string bodyText() const;
    // Replaces the file selection (tests pick their files through this).
    void setFileChooser(FileChooser chooser) { chooseFiles_ = std::move(chooser); }
    // True while files picked with "内容" are still being read and appended.
    bool importing() const;

    void reject() override;
    void done(int code) override;

signals:
    // Emitted after the dialog has closed; text is empty unless accepted.
    void resultReady(bool accepted, const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildHintBox();
    void buildBody(const QString& title);
    void buildButtons();
    void sizeButtons();
    // Height of the hint box for a client width: the hint wrapped in the box's font.
    int hintHeight(int clientWidth) const;
    std::array<QPushButton*, 5> toolbarButtons() const;
    QString bodyQText() const;
    bool bodyChanged() const;
    void layoutControls();
    void applyRequestedSize();
    void centreOnScreen();
    void restoreInitial();
    void paste();
    void pickFiles(bool contents);
    void appendFileContents(const QStringList& paths);
    void appendLine(const QString& line);
    void closeUnaccepted();
    void confirmOk();

    TextListRequest request_;
    bool viewOnly_;
    int margin_;
    QString initialText_;  // as the body holds it: lines ended by "\n"
    QString hint_;
    bool accepted_ = false;
    QString acceptedText_;
    bool discardConfirmed_ = false;
    QPointer<QWidget> question_;
    FileChooser chooseFiles_;
    BackgroundWork contentReader_;

    QTextEdit* hintBox_ = nullptr;
    QPlainTextEdit* body_ = nullptr;
    QFrame* toolbar_ = nullptr;
    QPushButton* restoreButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* pasteButton_ = nullptr;
    QPushButton* contentButton_ = nullptr;
    QPushButton* fileNameButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

} // namespace vesk::ui
