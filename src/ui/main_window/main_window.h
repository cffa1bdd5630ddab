#pragma once

// The program's main window: the site list with the login fields of the selected site,
// the site's publishing options, the article options, the run controls and the header
// strip that opens the other windows. Closing it ends the program.

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <atomic>
#include <functional>
#include <memory>

#include "cms/admin_site.h"
#include "config/config_file.h"
#include "config/site_config.h"
#include "config/site_list.h"
#include "engine/run_options.h"
#include "ui/batch_tools/batch_host.h"
#include "ui/scheduled_tasks/schedule_host.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QMessageBox;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;

namespace vesk {
class Desktop;
class RunLog;
class UpdateRunController;
enum class StartTrigger;
enum class RunState;
enum class SitePhase;
struct LogRow;
struct RunEnd;
struct SiteCounts;
}

namespace vesk::ui {

class BatchToolsWindow;
class ColumnTreePanel;
class LogWindow;
class RightClickButton;
class RunHost;
class ScheduledTasksWindow;
class SiteFormControls;
class SiteListModel;

// What the window works with, all owned by the caller and outliving the window.
struct MainWindowSetup {
    ConfigFile* config = nullptr;  // open on the program's configuration file
    Desktop* desktop = nullptr;    // shutdown, file manager, browser, programs
    QString programDir;            // run logs, the login failure dump
    // The last step of the close sequence; unset ends the application's event loop.
    std::function<void()> endProcess;
    // Puts an icon in the notification area when the desktop has one.
    bool trayIcon = true;
};

class MainWindow : public QMainWindow, public ScheduleHost, public BatchHost {
    Q_OBJECT
public:
    // Reads the global settings into the controls, loads the site list and shows the
    // site saved as current.
    explicit MainWindow(MainWindowSetup setup, QWidget* parent = nullptr);
    ~MainWindow() override;

    static QString programName();
    static QString versionText();

    SiteListModel& siteListModel() { return *model_; }
    // The global settings as the controls show them now.
    GlobalSettings shownGlobalSettings() const;
    QSystemTrayIcon* trayIcon() const { return tray_; }
    // The scheduled-tasks window while it exists (it may be hidden while its task runs).
    ScheduledTasksWindow* scheduledTasksWindow() const;
    BatchToolsWindow* batchToolsWindow() const;
    LogWindow* logWindow() const { return logWindow_; }

    // The close box's sequence: the question during a run, then hide, save, clean up and
    // end. Also what OK in the tray's quit question runs.
    void requestClose();
    // True once the close sequence has ended the program.
    bool closed() const { return closed_; }

    // The notification-area icon's clicks: Trigger toggles the window, Context asks
    // whether to quit.
    void trayActivated(QSystemTrayIcon::ActivationReason reason);

    // What the scheduled task asks of the window.
    bool runGoingOn() const override;
    void startScheduledRun() override;

    // What the batch tools reach in the window.
    SiteList& siteList() override { return sites_; }
    ConfigFile& configFile() override { return *setup_.config; }
    AdminContext adminContext() const override;
    void selectSiteRow(int row) override;
    SiteConfig shownSite() const override;
    SiteFormValues formValues() const override;
    void showFormValues(const SiteFormValues& values) override;
    void setSiteGroupEnabled(bool enabled) override;
    bool saveSiteList() override;
    void holdListView() override;
    void releaseListView() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class StoreReporter;

    // Building the controls, area by area.
    QWidget* buildHeader();
    QGroupBox* buildSiteGroup();
    QWidget* buildSiteColumn();
    QGroupBox* buildBackendOptions();
    QGroupBox* buildArticleOptions();
    QWidget* buildRunArea();
    void connectControls();

    // Start-up.
    void restoreGlobalSettings();
    void loadSites();

    // The site list (list, buttons, clicks).
    void addSite();
    void modifySite();
    void deleteSite();
    void clearSites();
    void moveSite(int delta);
    void rowClicked(int row);
    void selectRow(int row, KeyState keys);
    void followCurrentRow(int row);
    void showSelected(const SelectResult& result);
    void showDuplicate(const SiteOpResult& result);
    void refreshSiteCaption();
    bool ctrlHeld() const;
    KeyState keysHeld() const;

    // Option controls.
    void applyOptionRules();
    void applyGlobalCountRule();
    void pushRunOptions();

    // The other controls.
    void editList(int list);
    void chooseArticleDir();
    void openArticleDir();
    void importSites();
    void exportSites();
    void showHelp();
    void globalSaveClicked();
    bool globalSave();
    void finishClose();
    void toggleVisible();
    void firstActivated();

    // The run: the start and stop buttons, and what the run reports.
    void pressStart(StartTrigger trigger);
    void stopSelectedSite();
    void toggleLog();
    void runStateChanged(RunState state);
    void logOpened(const std::string& path);
    void siteStateChanged(SiteId site, SitePhase phase, SiteCounts counts);
    void runFinished(const RunEnd& end);
    void lockForRun(bool locked);
    ScheduledTasksWindow* openScheduledTasks();


    MainWindowSetup setup_;
    std::unique_ptr<StoreReporter> reporter_;
    SiteList sites_;
    SiteListModel* model_ = nullptr;
    std::unique_ptr<SiteFormControls> form_;
    bool followingList_ = false;  // the view is being moved to the list's current row
    int viewHeld_ = 0;            // holdListView() calls not yet released
    bool viewBehind_ = false;     // the list's current row moved while the view was held
    bool pressingRow_ = false;    // a mouse press on the list is being handled
    bool activatedOnce_ = false;
    bool closing_ = false;
    bool closed_ = false;
    GlobalSettings loadedSettings_;
    SettingsRunOptions runOptions_;
    // The access-mode choice for back-end work off the window thread, which may outlive
    // the window.
    std::shared_ptr<std::atomic<int>> accessModeIndex_ = std::make_shared<std::atomic<int>>(0);
    QPointer<QMessageBox> closeQuestion_;
    QPointer<QMessageBox> quitQuestion_;
    QString importPath_;
    QString exportPath_;

    // Header strip.
    QWidget* header_ = nullptr;
    QToolButton* helpLink_ = nullptr;
    QToolButton* saveLink_ = nullptr;
    QToolButton* batchLink_ = nullptr;
    QToolButton* scheduleLink_ = nullptr;

    // Site list group.
    QGroupBox* siteGroup_ = nullptr;
    QComboBox* accessMode_ = nullptr;
    QListView* siteView_ = nullptr;
    QPushButton* upButton_ = nullptr;
    QPushButton* downButton_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* tickAllButton_ = nullptr;
    QPushButton* tickNoneButton_ = nullptr;
    QPushButton* invertButton_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* modifyButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* stopSiteButton_ = nullptr;
    QTimer* modifiedCaption_ = nullptr;

    // Back-end and article options that the rules and buttons touch.
    QPushButton* keywordsButton_ = nullptr;
    QPushButton* tagsButton_ = nullptr;
    QPushButton* authorsButton_ = nullptr;
    QLineEdit* authors_ = nullptr;
    QComboBox* keywordMode_ = nullptr;
    QComboBox* tagMode_ = nullptr;
    QComboBox* scheduleUnit_ = nullptr;
    QCheckBox* bytePaging_ = nullptr;
    QButtonGroup* urlModes_ = nullptr;
    QRadioButton* urlRandom_ = nullptr;
    ColumnTreePanel* columnPanel_ = nullptr;
    QLineEdit* articleDir_ = nullptr;
    RightClickButton* chooseDirButton_ = nullptr;
    QPointer<QFileDialog> dirDialog_;

    // Run area.
    QRadioButton* syncLoop_ = nullptr;
    QRadioButton* sequential_ = nullptr;
    QLineEdit* loopInterval_ = nullptr;
    QLineEdit* parallelSites_ = nullptr;
    QCheckBox* globalCountBox_ = nullptr;
    QLineEdit* globalCount_ = nullptr;
    QPushButton* logButton_ = nullptr;
    RightClickButton* startButton_ = nullptr;
    QCheckBox* retryBox_ = nullptr;
    QCheckBox* shutdownBox_ = nullptr;
    QCheckBox* readOrderBox_ = nullptr;

    QSystemTrayIcon* tray_ = nullptr;
    QPointer<ScheduledTasksWindow> scheduleWindow_;
    QPointer<BatchToolsWindow> batchWindow_;
    LogWindow* logWindow_ = nullptr;

    // The run's reports reach the window through the host; the controller, which
    // reports to it from its threads, goes first.
    std::unique_ptr<RunHost> runHost_;
    std::unique_ptr<RunLog> runLog_;
    std::unique_ptr<UpdateRunController> controller_;
};

} // namespace vesk::ui
