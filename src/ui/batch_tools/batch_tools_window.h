#pragma once

// The batch tools window "批处理工具": deleting articles or columns by id range,
// creating columns, importing sites and reading column trees, over the current, the
// ticked or all sites of the main window, plus the two text tools. Every operation
// works on a copy of the sites in scope on a thread of its own and reports through its
// button's caption; a second click on that button stops it. List changes (imported
// rows, trees read) are made on the window thread, through the host.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cms/admin_site.h"
#include "cms/column_list.h"
#include "cms/progress_sink.h"
#include "config/site_form.h"
#include "config/site_import.h"
#include "config/site_list.h"
#include "ui/shared/background_work.h"

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace vesk::ui {

class BatchHost;
class PinyinConverterWindow;
class RandomTextGeneratorWindow;

class BatchToolsWindow : public QWidget {
    Q_OBJECT
public:
    // A top-level window of `owner`, its controls restored from section 批处理工具 of
    // the host's configuration. Closed, it saves them, emits closed() and deletes
    // itself (keep it in a QPointer). Closed while an operation runs it asks first; on
    // Yes it stops the operation and closes as soon as that has ended. `host` outlives
    // the window.
    BatchToolsWindow(BatchHost& host, QWidget* owner);
    // Stops a running operation and waits for its thread (a stop ends the request in
    // flight).
    ~BatchToolsWindow() override;

    static QString section();          // "批处理工具"
    static QString stoppingCaption();  // "正在停止中.."
    static QString closeQuestion();

    bool operationRunning() const { return running_ != Operation::None; }
    // The program is ending: an operation is stopped without a question (its request in
    // flight ends at once), the controls saved, the window closed.
    void closeForExit();

signals:
    // Controls saved and the window closed; it is deleted right after.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Operation { None, DeleteArticles, DeleteColumns, CreateColumns, ImportSites, ReadColumns };
    enum class Scope { Current, Ticked, All };

    // The sites an operation works on, copied when it starts, with their ids so that
    // results find their rows again.
    struct Sites {
        std::vector<SiteConfig> configs;
        std::vector<SiteId> ids;
        bool followRows = false;  // make each processed row the selected one
    };

    // The import between its lines: the lines go one at a time on the window thread,
    // each site's column read on the worker.
    struct Import {
        std::vector<std::string> lines;
        std::size_t next = 0;
        BatchSiteImport importer;
        SiteFormValues form;  // the line being finished
        SiteId site = SiteId::None;
        bool readColumns = false;
        bool tickAll = false;
        bool heldByRun = false;
    };

    class Sink;
    using Completion = BackgroundWork::Completion;
    // An operation's work: its progress goes to the sink, anything else for the window
    // through post.
    using Work = std::function<Completion(std::stop_token, ProgressSink&, const BackgroundWork::Post&)>;

    void buildControls();
    void followRules();
    void placeEdgeBox();
    QPushButton* buttonOf(Operation op) const;
    QString idleCaption(Operation op) const;

    Scope scope() const;
    QString scopeText() const;
    Sites sitesInScope() const;

    void pressed(Operation op);
    void askToDelete(Operation op);
    void askForColumnNames();
    void askForImportLines();
    void askToReadColumns();
    bool refusedDuringRun(const QString& what);

    void begin(Operation op);
    void runOnWorker(Work work);
    void requestStop();
    void finish();
    void showOutcome(const QString& text, const QString& caption = {}, std::function<void()> then = {});

    void startDeletion(Operation op);
    void startCreation(const std::string& nameList);
    void startColumnRead();
    void columnRead(SiteId id, const BatchColumnRead& read);
    void startImport(const std::string& text);
    void importNextLines();
    void importLineRead(const ColumnListRead& read);
    void finishImportLine();
    void endImport();

    // From the worker, queued.
    void siteStarted(std::size_t index);
    void progress(const BatchProgress& progress);

    void openTool(QPointer<QWidget>& tool, const std::function<QWidget*()>& make);

    BatchHost& host_;

    QRadioButton* scopeCurrent_ = nullptr;
    QRadioButton* scopeTicked_ = nullptr;
    QRadioButton* scopeAll_ = nullptr;
    QGroupBox* deleteGroup_ = nullptr;
    QPushButton* deleteArticles_ = nullptr;
    QLineEdit* articleStart_ = nullptr;
    QLineEdit* articleEnd_ = nullptr;
    QLineEdit* articleColumn_ = nullptr;
    QPushButton* deleteColumns_ = nullptr;
    QLineEdit* columnStart_ = nullptr;
    QLineEdit* columnEnd_ = nullptr;
    QPushButton* createColumns_ = nullptr;
    QLineEdit* parentId_ = nullptr;
    QPlainTextEdit* nameList_ = nullptr;
    QCheckBox* navigation_ = nullptr;
    QCheckBox* terminal_ = nullptr;
    QCheckBox* staticPages_ = nullptr;
    QCheckBox* articleModel_ = nullptr;
    QCheckBox* refresh_ = nullptr;
    QComboBox* creationMode_ = nullptr;
    QLineEdit* countMin_ = nullptr;
    QLineEdit* countMax_ = nullptr;
    QPushButton* importSites_ = nullptr;
    QCheckBox* importReadColumns_ = nullptr;
    QCheckBox* tickAllColumns_ = nullptr;
    QPlainTextEdit* siteLines_ = nullptr;
    QPushButton* readColumns_ = nullptr;
    QCheckBox* skipRead_ = nullptr;
    QPushButton* pinyinButton_ = nullptr;
    QPushButton* randomTextButton_ = nullptr;

    QPointer<QWidget> pinyinTool_;
    QPointer<QWidget> randomTextTool_;
    QPointer<QMessageBox> closeAsked_;

    Operation running_ = Operation::None;
    bool stopping_ = false;
    bool closeWhenDone_ = false;
    bool closed_ = false;
    Sites sites_;
    // A click while stopping: also ends the refresh that the first stop let run. The
    // work's own stop does not reach that refresh, so closing asks for this one too.
    std::stop_source secondStop_;
    bool listChanged_ = false;  // rows or trees changed: the list is saved at the end
    bool heldByRun_ = false;    // a run took the list while trees were being read
    std::unique_ptr<Import> import_;
    // Last, so that its thread is stopped and waited for before anything it may touch goes.
    BackgroundWork work_;
};

} // namespace vesk::ui
