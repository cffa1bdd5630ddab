#pragma once

// The program from its start to its end, on one program directory: the configuration
// file opened (and held against a second instance), the main window shown, and the
// end once the window's close sequence is through.

#include <QObject>
#include <QString>
#include <memory>

#include "config/config_file.h"

namespace vesk {
class Desktop;
}

class QApplication;

namespace vesk::ui {

class MainWindow;

// The application as the window program runs it: its name, Qt's own texts in Chinese,
// and no end when the last window closes (the main window hides to the notification
// area; only its close sequence ends the program).
void prepareApplication(QApplication& app);

class Program : public QObject {
    Q_OBJECT
public:
    static constexpr int kExitDone = 0;
    static constexpr int kExitCannotStart = 1;

    // `desktop` outlives the program.
    Program(QString programDir, Desktop& desktop, QObject* parent = nullptr);
    ~Program() override;

    // Opens the configuration and shows the main window. False when the program cannot
    // run: the reason is shown in a message box, and ended() follows once it is closed.
    bool start();

    MainWindow* window() const { return window_.get(); }
    ConfigFile& config() { return config_; }

signals:
    // The program is done; the application ends with this code.
    void ended(int exitCode);

private:
    void refuse(const QString& message);

    QString programDir_;
    Desktop& desktop_;
    ConfigFile config_;
    std::unique_ptr<MainWindow> window_;  // gone before the configuration closes
};

} // namespace vesk::ui
