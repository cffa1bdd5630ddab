#pragma once

// The program's main window: the site list with the login fields of the selected site,
// the site's publishing options, the article options, the run controls and the header
// strip that opens the other windows. Closing it ends the program.

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

#include "cms/admin_site.h"
#include "config/config_file.h"
#include "config/site_config.h"
#include "config/site_list.h"
#include "engine/run_options.h"
#include "engine/run_observer.h"
#include "ui/batch_tools/batch_host.h"
#include "ui/main_window/main_window_controls.h"
#include "ui/main_window/site_form_controls.h"
#include "ui/scheduled_tasks/schedule_host.h"

class QFileDialog;
class QMessageBox;
class QTimer;

namespace vesk {
class Desktop;
class RunLog;
class UpdateRunController;
enum class StartTrigger;
}

namespace vesk::ui {

class BatchToolsWindow;
class LogWindow;
class RunHost;
class ScheduledTasksWindow;
class SiteListModel;
enum class MainList;

// What the window works with, all owned by the caller and outliving the window.
struct MainWindowSetup {
    ConfigFile* config = nullptr;  // open on the program's configuration file
    Desktop* desktop = nullptr;    // shutdown, file manager, browser, programs
    QString programDir;            // run logs, the login failure dump
    // The last step of the close sequence; unset ends the application's event loop.
    std::function<void()> endProcess;
    // Puts an icon in the notification area, now or when the desktop gets one.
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
    void editList(MainList list);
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
    void setLogShown(bool shown);
    void runStateChanged(RunState state);
    void logOpened(const std::string& path);
    void siteStateChanged(SiteId site, SitePhase phase, SiteCounts counts);
    void runFinished(const RunEnd& end);
    void lockForRun(bool locked);
    void updateStopSiteButton();
    ScheduledTasksWindow* openScheduledTasks();

    MainWindowSetup setup_;
    std::unique_ptr<StoreReporter> reporter_;
    SiteList sites_;
    SiteListModel* model_ = nullptr;
    SiteFormControls form_;
    bool followingList_ = false;  // the view is being moved to the list's current row
    int viewHeld_ = 0;            // holdListView() calls not yet released
    bool viewBehind_ = false;     // the list's current row moved while the view was held
    bool pressingRow_ = false;    // a mouse press on the list is being handled
    bool activatedOnce_ = false;
    bool closing_ = false;
    bool closed_ = false;
    // What the window shows follows these; the captions are never read back.
    RunState runState_ = RunState::Idle;
    bool logShown_ = false;
    GlobalSettings loadedSettings_;
    // Shared with back-end work off the window thread, which reads the access mode from it.
    std::shared_ptr<SettingsRunOptions> runOptions_ = std::make_shared<SettingsRunOptions>();
    QPointer<QMessageBox> closeQuestion_;
    QPointer<QMessageBox> quitQuestion_;
    QString importPath_;
    QString exportPath_;

    HeaderControls header_;
    SiteGroupControls siteGroup_;
    RunAreaControls run_;
    QTimer* modifiedCaption_ = nullptr;
    QPointer<QFileDialog> dirDialog_;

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
