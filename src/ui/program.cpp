/*
 * Takes the program from startup to its exit code. start() checks the directory, opens the
 * configuration and then builds the main window on it; a failure on the way goes through refuse()
 * instead. Both ways finish in the ended() signal, sent after the message box or after the
 * window's close sequence.
 */
#include "ui/program.h"

#include <QApplication>
#include <QTimer>

#include "ui/main_window/main_window.h"
#include "ui/program_directory.h"
#include "ui/qt_translations.h"
#include "ui/shared/message_boxes.h"
#include "ui/shared/qt_text.h"

namespace vesk::ui {

void prepareApplication(QApplication& app) {
    QApplication::setApplicationName(MainWindow::programName());
    installQtTranslations(app);
    QApplication::setQuitOnLastWindowClosed(false);
}

using namespace Qt::StringLiterals;

Program::Program(QString programDir, Desktop& desktop, QObject* parent)
    : QObject(parent), programDir_(std::move(programDir)), desktop_(desktop) {}

// The window holds pointers to config_ and desktop_, so it goes while both are still there.
Program::~Program() { window_.reset(); }

void Program::refuse(const QString& message) {
    // The box may be closed after this object is gone, hence the QPointer instead of a plain this.
    showMessage(nullptr, message, [self = QPointer<Program>(this)] {
        if (self) emit self->ended(kExitCannotStart);
    });
}

bool Program::start() {
    if (programDir_.isEmpty()) {
        refuse(u"找不到可以写入的程序目录，无法保存配置。"_s);
        return false;
    }
    const std::string path = toGbk(configurationPath(programDir_));
    switch (config_.open(path)) {
    case ConfigOpenResult::Opened: break;
    case ConfigOpenResult::InUse: refuse(fromGbk(configInUseMessage(path))); return false;
    case ConfigOpenResult::Failed:
        refuse(u"无法打开配置文件："_s + fromGbk(path) + u"（"_s + fromGbk(config_.openFailure()) + u"）"_s);
        return false;
    }

    MainWindowSetup setup;
    setup.config = &config_;
    setup.desktop = &desktop_;
    setup.programDir = programDir_;
    // The window is inside its own close sequence here: it ends once that has returned.
    setup.endProcess = [self = QPointer<Program>(this)] {
        // A zero timer fires from the event loop, after the current call has returned; self is
        // tested again because the object may go in between.
        QTimer::singleShot(0, self, [self] {
            if (self) emit self->ended(kExitDone);
        });
    };
    window_ = std::make_unique<MainWindow>(std::move(setup));
    window_->show();
    return true;
}

} // namespace vesk::ui
