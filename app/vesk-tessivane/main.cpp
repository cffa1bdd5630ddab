#include <QApplication>

#include "platform/desktop.h"
#include "ui/main_window/main_window.h"
#include "ui/program.h"
#include "ui/program_directory.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(vesk::ui::MainWindow::programName());
    // The window hides to the notification area; only its close sequence ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    const std::unique_ptr<vesk::Desktop> desktop = vesk::makeSystemDesktop();
    vesk::ui::Program program(vesk::ui::programDirectory(), *desktop);
    QObject::connect(&program, &vesk::ui::Program::ended, &app, &QCoreApplication::exit);
    program.start();
    return QApplication::exec();
}
