#include <CLI/CLI.hpp>
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "ui/program.h"
#include "ui/program_directory.h"

namespace {

// Qt ends the program (qFatal, then abort) when it cannot open a display. Until the
// application stands, Qt's messages are held back, so that such an end is one line
// of ours instead of Qt's page about platform plugins and a core dump.
struct HeldMessage {
    QtMsgType type;
    QString text;
    const char* file;
    int line;
    const char* function;
    const char* category;
};
bool startingUp = true;
std::vector<HeldMessage> held;
QtMessageHandler qtHandler = nullptr;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!startingUp) return qtHandler(type, context, text);
    if (type == QtFatalMsg) {
        std::fputs("vesk-tessivane: the window needs a graphical display (X11 or Wayland) and could not open one; "
                   "without a display, vesk-tessivane-cli does the same work\n",
                   stderr);
        std::_Exit(vesk::ui::Program::kExitCannotStart);
    }
    held.push_back({type, text, context.file, context.line, context.function, context.category});
}

void startedUp() {
    startingUp = false;
    for (const HeldMessage& m : held) qtHandler(m.type, QMessageLogContext(m.file, m.line, m.function, m.category), m.text);
    held.clear();
}

} // namespace

int main(int argc, char** argv) {
    // --help and --version answer without a display. Anything else is left to Qt,
    // which has options of its own (-platform, -display, -style).
    CLI::App options{"Vesk·Tessivane: the window that feeds articles to a group of EmpireCMS sites. It needs a "
                     "graphical display (X11 or Wayland); vesk-tessivane-cli does the same work without one.",
                     "vesk-tessivane"};
    options.set_version_flag("--version", std::string(VESK_VERSION));
    options.allow_extras();
    try {
        options.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return options.exit(e);
    }

    qtHandler = qInstallMessageHandler(onQtMessage);
    QApplication app(argc, argv);
    startedUp();
    vesk::ui::prepareApplication(app);

    const std::unique_ptr<vesk::Desktop> desktop = vesk::makeSystemDesktop();
    vesk::ui::Program program(vesk::ui::programDirectory(), *desktop);
    QObject::connect(&program, &vesk::ui::Program::ended, &app, &QCoreApplication::exit);
    program.start();
    return QApplication::exec();
}
