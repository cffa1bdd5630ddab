#pragma once

// A main window on a program directory of its own (a temporary folder) with a
// recording desktop: nothing reaches the machine. The window can be closed and opened
// again on the same configuration, as a restart does.

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/config_store.h"
#include "config/site_list.h"
#include "fake_backend/fake_backend.h"
#include "support/recording_desktop.h"
#include "ui/main_window/main_window.h"
#include "ui/program_directory.h"
#include "ui/shared/list_input_dialog.h"
#include "ui/shared/qt_text.h"
#include "ui_test_support.h"
#include "window_fixture.h"

namespace vesk::ui::test {

class MainWindowFixture {
public:
    QString programDir() const { return dir_.path(); }
    std::string configPath() const { return toGbk(configurationPath(dir_.path())); }

    // The configuration as a previous run of the program left it.
    void writeConfig(const std::vector<SiteConfig>& sites, int current = -1, const GlobalSettings* settings = nullptr) {
        ConfigFile file;
        QVERIFY(file.open(configPath()) == ConfigOpenResult::Opened);
        SiteList list(&file);
        for (const SiteConfig& s : sites) list.appendLoaded(s);
        list.setCurrentRow(current);
        QVERIFY(saveSiteList(file, list));
        if (settings) QVERIFY(saveGlobalSettings(file, *settings));
    }

    MainWindow& open() {
        config_ = std::make_unique<ConfigFile>();
        if (config_->open(configPath()) != ConfigOpenResult::Opened) qFatal("cannot open the test configuration");
        MainWindowSetup setup;
        setup.config = config_.get();
        setup.desktop = &desktop;
        setup.programDir = dir_.path();
        setup.endProcess = [this] { ++ended; };
        setup.trayIcon = trayIcon;
        window_ = std::make_unique<MainWindow>(std::move(setup));
        window_->show();
        return *window_;
    }

    // Window and store gone, as after the program ended.
    void close() {
        closeBoxes();
        window_.reset();
        config_.reset();
    }

    // The configuration file as it is on disk, read afresh.
    std::unique_ptr<ConfigFile> readBack() const {
        auto file = std::make_unique<ConfigFile>();
        if (file->open(configPath(), ConfigAccess::ReadOnly) != ConfigOpenResult::Opened) return nullptr;
        return file;
    }

    MainWindow& window() { return *window_; }
    ConfigFile& config() { return *config_; }

    template <class W>
    W* get(const char* name) {
        return control<W>(*window_, name);
    }
    void type(const char* name, const QString& text) { get<QLineEdit>(name)->setText(text); }

    // A click on a row of the site list, with the keys held down.
    void clickRow(int row, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        auto* view = get<QListView>("列表框");
        const QRect r = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, keys, r.center());
    }

    // Boxes and dialogs left open by a test.
    static void closeBoxes() {
        delete ListInputDialog::current();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(w) || qobject_cast<QDialog*>(w)) delete w;
        }
    }

    vesk::test::RecordingDesktop desktop;
    bool trayIcon = false;  // the next open() puts an icon in the notification area
    int ended = 0;  // calls of the close sequence's last step

private:
    QTemporaryDir dir_;
    std::unique_ptr<ConfigFile> config_;
    std::unique_ptr<MainWindow> window_;
};

// A record that passes validation.
inline SiteConfig namedSite(const std::string& domain, const std::string& user = "admin", bool ticked = true) {
    SiteConfig s;
    s.domain = domain;
    s.userName = user;
    s.password = "pw";
    s.enabled = ticked;
    return s;
}

// A fake back end with the account admin / secret and the demonstration columns,
// listening; nullptr when it could not start.
inline std::unique_ptr<fake::FakeBackend> startAdminBackend() {
    fake::Options o;
    fake::User admin;
    admin.name = "admin";
    admin.password = "secret";
    o.users = {admin};
    o.columns = fake::demoColumns();
    auto backend = std::make_unique<fake::FakeBackend>(o);
    if (backend->start() <= 0) return nullptr;
    return backend;
}

// The message box open now, its text; empty when none is open.
inline QString openBoxText() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box ? box->text() : QString();
}

} // namespace vesk::ui::test
