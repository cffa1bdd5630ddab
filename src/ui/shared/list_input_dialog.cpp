/*
 * Shows a text list in a dialog for editing or, when the caller passes no result callback, for
 * reading only. EditTextList allows one such dialog at a time and returns at once; the answer
 * comes later through resultReady. Engine text (GBK, CR LF) becomes "\n" lines on the way into the
 * body and is turned back only for the callback. Controls are placed by hand: sizeButtons fixes
 * the button sizes, on which the requested size and layoutControls then depend. Closing goes
 * through done(), which sends out what confirmOk or closeUnaccepted has stored.
 */
#include "ui/shared/list_input_dialog.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <memory>

#include "http/text_decoding.h"
#include "ui/shared/control_names.h"
#include "ui/shared/message_boxes.h"
#include "ui/shared/qt_text.h"

namespace vesk::ui {

using namespace Qt::StringLiterals;

namespace {

constexpr int kDesignedWidth = 495;
constexpr int kDesignedHeight = 393;
constexpr int kDefaultMargin = 5;
// Room left below the screen for the task bar when centring.
constexpr int kTaskBarHeight = 30;

// The one open dialog. Being a QPointer it also empties itself when the dialog is destroyed with
// its owner without having been closed.
QPointer<ListInputDialog> openDialog;

// The body holds lines ended by "\n"; engine text ends them by CR LF.
QString toBodyLines(const QString& text) {
    QString lines = text;
    // CR LF pairs go first; replacing lone CRs first would make two line ends of each pair.
    // "a\r\nb\rc" becomes "a\nb\nc".
    lines.replace(u"\r\n"_s, u"\n"_s);
    lines.replace(u'\r', u'\n');
    return lines;
}

// Expects "\n" line ends only, as bodyQText gives them; a CR already there would be doubled.
std::string toEngineText(const QString& bodyLines) {
    QString text = bodyLines;
    text.replace(u'\n', u"\r\n"_s);
    return toGbk(text);
}

// "name|*.a;*.b|name|*.*" -> Qt's "name (*.a *.b)" entries.
QStringList nameFilters(const QString& windowsFilter) {
    const QStringList parts = windowsFilter.split(u'|');
    QStringList filters;
    // Parts are taken in pairs of name and patterns, so a last name without patterns is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            // Read as a plain wildcard, "*.*" would leave out names without a dot.
            if (p == u"*.*"_s) p = u"*"_s;
        }
        filters << parts[i] + u" ("_s + patterns.join(u' ') + u')';
    }
    return filters;
}

// Returns while the dialog is still open. `chosen` runs once files are accepted and not at all
// when the user cancels, so callers must not wait for an answer.
void chooseWithFileDialog(QWidget* parent, const QString& title, const QStringList& filters,
                          std::function<void(const QStringList&)> chosen) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters(filters);
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [chosen = std::move(chosen)](const QStringList& files) {
                         if (!files.isEmpty()) chosen(files);
                     });
    dialog->open();
}

// A file's text: decoded to GBK, cut at its first zero byte.
QString readFileText(const QString& path) {
    std::string text = decodeTextFile(toGbk(path), TextCharset::Detect).text;
    if (const size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    return fromGbk(text);
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption) {
    return makeNamedButton<QPushButton>(parent, name, caption);
}

// Each button just wide enough for its caption, all of one height.
void fitButton(QPushButton* button, int height) {
    // 24 pixels of padding and a floor of 56: a caption 20 pixels wide gives 56, one of 48 gives
    // 72.
    const int width = button->fontMetrics().horizontalAdvance(button->text()) + 24;
    button->resize(std::max(width, 56), height);
}

} // namespace

int ListInputDialog::hintHeight(int clientWidth) const {
    // Laid out as the box will show it (a copy: the box keeps its document at its
    // current width), so wrapped lines and the font's own line spacing are counted; an
    // empty hint still keeps one line.
    const std::unique_ptr<QTextDocument> hint(hintBox_->document()->clone());
    hint->setDefaultFont(hintBox_->font());
    // The same width layoutControls gives the box: a client width of 495 with margin 5 wraps the
    // hint at 485.
    hint->setTextWidth(std::max(1, clientWidth - 2 * margin_));
    const int laidOut = static_cast<int>(std::ceil(hint->size().height()));
    return std::max(laidOut, hintBox_->fontMetrics().lineSpacing());
}

// The order of steps matters: the body takes the hint and title prepared here, the buttons connect
// to the body, and sizing needs the final captions and button heights.
ListInputDialog::ListInputDialog(const TextListRequest& request, bool viewOnly, QWidget* parent)
    : QDialog(parent), request_(request), viewOnly_(viewOnly),
      margin_(request.margin > 0 ? request.margin : kDefaultMargin), chooseFiles_(chooseWithFileDialog) {
    setObjectName(u"ListInputDialog"_s);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // A request without a hint leaves the hint box blank, whereas a hint that is present but empty
    // gets a standard text.
    if (request.hint) {
        hint_ = fromGbk(*request.hint);
        if (hint_.isEmpty()) hint_ = viewOnly ? u"以下为信息详情："_s : u"请输入数据："_s;
    }
    QString title = fromGbk(request.title);
    if (title.isEmpty()) title = viewOnly ? u"信息："_s : u"输入："_s;
    setWindowTitle(title);

    buildHintBox();
    buildBody(title);
    buildButtons();
    // The hidden OK button and toolbar keep their sizes, because the layout and the requested
    // height still count them. Enter then closes the window through the default button.
    if (viewOnly) {
        okButton_->hide();
        toolbar_->hide();
        body_->setReadOnly(true);
        QPalette reading = body_->palette();
        reading.setColor(QPalette::Base, palette().color(QPalette::Window).lighter(104));
        body_->setPalette(reading);
        setCaption(*cancelButton_, u"关闭(&G)"_s);
        cancelButton_->setDefault(true);
    }
    sizeButtons();

    resize(kDesignedWidth, kDesignedHeight);
    applyRequestedSize();
    centreOnScreen();
    // Comes after sizing and centring, so that leaving the maximized state returns to that
    // geometry.
    if (request.maximised) setWindowState(windowState() | Qt::WindowMaximized);
    body_->setFocus();
}

void ListInputDialog::buildHintBox() {
    hintBox_ = new QTextEdit(this);
    hintBox_->setObjectName(u"编辑框提示"_s);
    // Its text is what it says; its name says what it is, also when it is empty.
    hintBox_->setAccessibleName(u"提示"_s);
    hintBox_->setReadOnly(true);
    // No frame, no scroll bars and a zero document margin leave the text the box's full width and
    // height, which hintHeight assumes when it measures.
    hintBox_->setFrameShape(QFrame::NoFrame);
    hintBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hintBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hintBox_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    hintBox_->document()->setDocumentMargin(0);
    hintBox_->viewport()->setAutoFillBackground(false);
    QFont font = hintBox_->font();
    font.setBold(viewOnly_);
    hintBox_->setFont(font);
    hintBox_->setPlainText(toBodyLines(hint_));
}

void ListInputDialog::buildBody(const QString& title) {
    body_ = new QPlainTextEdit(this);
    body_->setObjectName(u"编辑框正文"_s);
    body_->setAccessibleName(title);
    body_->setAccessibleDescription(hint_);
    body_->setPlainText(toBodyLines(fromGbk(request_.text)));
    // Read back, so an untouched body always equals it.
    initialText_ = bodyQText();
    if (request_.inputMode != 0) body_->setInputMethodHints(Qt::InputMethodHints(request_.inputMode));
    // Without wrapping, each line of the list stays on one row and long ones are reached by the
    // horizontal bar.
    if (request_.scrollBars) {
        body_->setLineWrapMode(QPlainTextEdit::NoWrap);
        body_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
}

void ListInputDialog::buildButtons() {
    toolbar_ = new QFrame(this);
    toolbar_->setObjectName(u"外形框"_s);
    restoreButton_ = makeButton(toolbar_, u"按钮恢复"_s, u"恢复"_s);
    clearButton_ = makeButton(toolbar_, u"按钮清空"_s, u"清空"_s);
    pasteButton_ = makeButton(toolbar_, u"按钮粘贴"_s, u"粘贴"_s);
    contentButton_ = makeButton(toolbar_, u"按钮文件"_s, u"内容"_s);
    fileNameButton_ = makeButton(toolbar_, u"按钮文件名"_s, u"文件名"_s);
    okButton_ = makeButton(this, u"按钮确定"_s, u"确定"_s);
    cancelButton_ = makeButton(this, u"按钮取消"_s, u"取消"_s);
    // Push buttons in a dialog are auto-default, so Enter could otherwise press one of these, such
    // as 清空.
    for (QPushButton* b : toolbarButtons()) b->setAutoDefault(false);

    connect(restoreButton_, &QPushButton::clicked, this, &ListInputDialog::restoreInitial);
    connect(clearButton_, &QPushButton::clicked, body_, &QPlainTextEdit::clear);
    connect(pasteButton_, &QPushButton::clicked, this, &ListInputDialog::paste);
    connect(contentButton_, &QPushButton::clicked, this, [this] { pickFiles(true); });
    connect(fileNameButton_, &QPushButton::clicked, this, [this] { pickFiles(false); });
    connect(okButton_, &QPushButton::clicked, this, &ListInputDialog::confirmOk);
    // Cancel closes without the question that reject() asks about changed text.
    connect(cancelButton_, &QPushButton::clicked, this, &ListInputDialog::closeUnaccepted);
}

// In the order they stand from left to right; sizeButtons places them by it.
std::array<QPushButton*, 5> ListInputDialog::toolbarButtons() const {
    return {restoreButton_, clearButton_, pasteButton_, contentButton_, fileNameButton_};
}

void ListInputDialog::sizeButtons() {
    // One height serves all buttons, and the toolbar height derived from it is what layoutControls
    // reserves below the body.
    const int buttonHeight = okButton_->sizeHint().height();
    int toolbarWidth = 0;
    for (QPushButton* b : toolbarButtons()) {
        fitButton(b, buttonHeight);
        b->move(toolbarWidth, 0);
        toolbarWidth += b->width();
    }
    fitButton(okButton_, buttonHeight);
    fitButton(cancelButton_, buttonHeight);
    // 1.5 margins above and below the buttons: with that, a requested body height is
    // exactly the body's height.
    toolbar_->resize(toolbarWidth, buttonHeight + 3 * margin_);
    // Never so small that the buttons overlap.
    setMinimumSize(toolbarWidth + okButton_->width() + cancelButton_->width() + 3 * margin_,
                   hintBox_->fontMetrics().lineSpacing() + 4 * margin_ + 2 * toolbar_->height());
}

// A reader still going stops at its next file.
ListInputDialog::~ListInputDialog() = default;

ListInputDialog* ListInputDialog::current() { return openDialog.data(); }

bool ListInputDialog::importing() const { return contentReader_.busy(); }

// Goes block by block because toPlainText() would turn non-breaking spaces into ordinary ones. A
// line separator, which Shift+Enter inserts inside a block, counts as a line end too. An empty
// last block keeps the trailing "\n".
QString ListInputDialog::bodyQText() const {
    QStringList lines;
    for (QTextBlock block = body_->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    QString text = lines.join(u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

std::string ListInputDialog::bodyText() const { return toEngineText(bodyQText()); }

bool ListInputDialog::bodyChanged() const { return bodyQText() != initialText_; }

void ListInputDialog::applyRequestedSize() {
    const int m = margin_;
    // The width is set first, since the hint's wrapping and so its height depend on it. The 5
    // margins are 2 around the hint and 3 in the toolbar: margin 5, hint 16, body 200 and buttons
    // 24 give 265, from which layoutControls takes 26 above and 39 below, leaving 200.
    if (request_.bodyWidth > 0) resize(request_.bodyWidth + 2 * m, height());
    if (request_.bodyHeight > 0)
        resize(width(), hintHeight(width()) + request_.bodyHeight + 5 * m + okButton_->height());
}

void ListInputDialog::centreOnScreen() {
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The whole screen's rectangle, whose origin need not be 0,0 with several screens. On a 1080
    // pixel high screen at 0, a 393 high dialog goes to 1050 / 2 - 196 = 329.
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - width()) / 2,
         area.y() + (area.height() - kTaskBarHeight) / 2 - height() / 2);
}

void ListInputDialog::layoutControls() {
    const int m = margin_;
    const int w = width();
    const int h = height();
    const int hintBoxHeight = hintHeight(w);
    hintBox_->setGeometry(m, m, w - 2 * m, hintBoxHeight);
    const int bodyTop = m + hintBoxHeight + m;
    // Whatever height remains goes to the body, and 0 when hint and toolbar use it all up, as a
    // long wrapped hint can.
    const int bodyHeight = std::max(0, h - bodyTop - toolbar_->height());
    body_->setGeometry(m, bodyTop, w - 2 * m, bodyHeight);
    const int toolbarTop = bodyTop + bodyHeight;
    toolbar_->move(m, toolbarTop);
    // Toolbar buttons are placed relative to the toolbar, but OK and Cancel belong to the dialog,
    // hence the added toolbarTop below. With margin 5 the offset is 15 / 2 = 7.
    const int buttonTop = (toolbar_->height() - okButton_->height()) / 2;
    for (QPushButton* b : toolbarButtons()) b->move(b->x(), buttonTop);
    cancelButton_->move(w - m - cancelButton_->width(), toolbarTop + buttonTop);
    okButton_->move(cancelButton_->x() - okButton_->width(), toolbarTop + buttonTop);
}

void ListInputDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutControls();
}

void ListInputDialog::restoreInitial() {
    // An empty start text is reported and the body left as it is; emptying it is the clear
    // button's job.
    if (initialText_.isEmpty()) {
        MessageStyle style;
        style.caption = veskCaption();
        showMessage(this, u"启动值为空！"_s, {}, style);
        return;
    }
    body_->setPlainText(initialText_);
}

// Replaces the whole body with the clipboard's text instead of inserting at the cursor.
void ListInputDialog::paste() { body_->setPlainText(toBodyLines(QGuiApplication::clipboard()->text())); }

void ListInputDialog::pickFiles(bool contents) {
    const QString title = u"选择多个文件，将导入其"_s +
                          (contents ? u"文件内容"_s : u"文件路径"_s);
    const QStringList filters =
        nameFilters(u"文本文本|*.txt;*.text;*.ini;*.htn;*.html|全部文件|*.*"_s);
    // The choice may arrive after this dialog has gone, so the callback checks a guarded pointer
    // before using it.
    QPointer<ListInputDialog> self(this);
    chooseFiles_(this, title, filters, [self, contents](const QStringList& paths) {
        if (!self || paths.isEmpty()) return;
        if (contents) {
            self->appendFileContents(paths);
        } else {
            for (const QString& path : paths) self->appendLine(QDir::toNativeSeparators(path));
        }
    });
}

void ListInputDialog::appendFileContents(const QStringList& paths) {
    // Starting again would cancel the running reader and drop the texts it had not yet delivered.
    if (importing()) return;
    contentButton_->setEnabled(false);
    fileNameButton_->setEnabled(false);
    // Read off the window thread: the files may be large; each text is appended as it
    // arrives, in the order the files were chosen.
    contentReader_.start(this, [this, paths](std::stop_token stop, const BackgroundWork::Post& post) {
        for (const QString& path : paths) {
            if (stop.stop_requested()) break;
            // The file is read here on the reader's thread; only the append runs on the window
            // thread. Capturing `this` relies on BackgroundWork dropping queued calls once the
            // dialog is gone.
            post([this, text = readFileText(path)] { appendLine(text); });
        }
        // Also returned after a stop; it runs behind the last posted text, so the buttons come
        // back only when those texts are in.
        return [this] {
            contentButton_->setEnabled(true);
            fileNameButton_->setEnabled(true);
        };
    });
}

void ListInputDialog::appendLine(const QString& line) {
    // A separate cursor appends at the end wherever the user is editing, and unlike setPlainText
    // it keeps the undo history.
    QTextCursor end(body_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(toBodyLines(line) + u'\n');
}

// Escape and the title bar's close button arrive here. Closing is immediate for a view, an
// unchanged body or a confirmed discard; otherwise the dialog stays open until the question is
// answered.
void ListInputDialog::reject() {
    if (viewOnly_ || discardConfirmed_ || !bodyChanged()) {
        closeUnaccepted();
        return;
    }
    // One question at a time: a further Escape while it is up changes nothing.
    if (question_) return;
    question_ = askYesNo(
        this, u"内容已被改动，是否要放弃？"_s,
        [this](bool discard) {
            if (!discard) return;
            discardConfirmed_ = true;
            closeUnaccepted();
        },
        {.caption = veskCaption(), .icon = QMessageBox::Information, .systemModal = true});
}

void ListInputDialog::done(int code) {
    // The base call emits finished, on which EditTextList frees its slot, and only then does the
    // result go out. Deletion on close is deferred, so the members can still be read afterwards.
    QDialog::done(code);
    emit resultReady(accepted_, acceptedText_);
}

void ListInputDialog::closeUnaccepted() {
    accepted_ = false;
    acceptedText_.clear();
    // Calls the base class directly, as this class's reject() could ask the question again.
    QDialog::reject();
}

void ListInputDialog::confirmOk() {
    // Stored before accept(), which reaches done() and sends the text out.
    acceptedText_ = bodyQText();
    accepted_ = true;
    QDialog::accept();
}

// False means another dialog is open and `result` will not be called. True only means the dialog
// was opened; a refusal later reaches `result` as false with an empty string.
bool EditTextList(QWidget* owner, const TextListRequest& request, TextListResult result) {
    if (openDialog) return false;
    const bool viewOnly = !result;
    QWidget* window = owner ? owner->window() : nullptr;
    auto* dialog = new ListInputDialog(request, viewOnly, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    openDialog = dialog;
    if (result) {
        QObject::connect(dialog, &ListInputDialog::resultReady, dialog,
                         [result = std::move(result)](bool accepted, const QString& text) {
                             result(accepted, accepted ? toEngineText(text) : std::string());
                         });
    }
    // Free before the result goes out: the next dialog may open from the callback.
    QObject::connect(dialog, &QDialog::finished, dialog, [] { openDialog.clear(); });
    if (window) {
        dialog->open();
    } else {
        // Window modality blocks only a dialog's parent windows, so without an owner the dialog
        // must block the whole application.
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
    }
    return true;
}

// Titles and hints are converted to GBK because a request carries engine text; the dialog converts
// them back for display.
TextListRequest mainListRequest(MainList list, std::string text) {
    TextListRequest request;
    request.text = std::move(text);
    switch (list) {
    case MainList::Authors:
        request.title = toGbk(u"输入作者列表（Users）："_s);
        request.hint = toGbk(u"一行一个作者，在更新文章时将读取随机的一个作者作为文章的作者选项"_s);
        break;
    case MainList::Keywords:
        request.title = toGbk(u"输入关键词列表（keywords）："_s);
        request.hint = toGbk(u"一行一个关键词，在更新文章时将读取随机的几个关键词作为文章的关键词选项。留空无关键词"_s);
        break;
    case MainList::Tags:
        request.title = toGbk(u"输入标签列表（Tags）："_s);
        request.hint = toGbk(
            u"一行一个标签，在更新文章时将读取随机的几个标签作为文章的标签选项。留空无标签"_s);
        break;
    }
    return request;
}

} // namespace vesk::ui
