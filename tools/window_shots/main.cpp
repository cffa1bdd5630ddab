// Opens the program on a program directory under a real X server and saves the README's
// pictures of it: the main window idle, the main window while a run posts articles, the
// log window with the run's rows, the batch tools window with its batch import, and the
// help text in the text-list dialog. Each is the window's own image taken from the
// screen; the windows are kept apart so that none covers another. The program directory's sites must be reachable (scripts/screenshots.sh
// starts fake ones on loopback).
//
// Usage: vesk-window-shots PROGRAM-DIR OUT-DIR
// A Qt-layer program: its literals are UTF-8, as in src/ui.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/desktop.h"
#include "ui/batch_tools/batch_tools_window.h"
#include "ui/main_window/log_model.h"
#include "ui/main_window/log_window.h"
#include "ui/main_window/main_window.h"
#include "ui/program.h"
#include "ui/shared/list_input_dialog.h"
#include "ui/shared/qt_text.h"

using namespace Qt::StringLiterals;

namespace {

using vesk::ui::MainWindow;

// Nothing the window asks of the desktop may reach the machine while it is staged.
class NoDesktop final : public vesk::Desktop {
public:
    vesk::ShutdownResult shutDown() override { return {false, "screenshots"}; }
    bool showInFileManager(const std::string&) override { return false; }
    bool openFolder(const std::string&) override { return false; }
    bool openUrl(const std::string&) override { return false; }
    bool startProgram(const std::string&) override { return false; }
};

// One step: wait until `ready`, then `act`; false from `act` ends the driver in failure.
struct Step {
    const char* what;
    std::function<bool()> ready;
    std::function<bool()> act;
};

constexpr int kPollMs = 50;
constexpr int kSettleMs = 400;      // a moved or newly shown window has repainted by then
constexpr int kDeadlineMs = 90000;  // the whole sequence; a stuck step ends the driver

template <class W = QWidget>
W* named(QWidget* root, const char* name) {
    return root ? root->findChild<W*>(QString::fromUtf8(name)) : nullptr;
}

bool shown(QWidget* w) { return w && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed(); }

int rowsSaying(MainWindow* w, const char* text) {
    int n = 0;
    for (const vesk::LogRow& r : w->logWindow()->model()->rows())
        if (vesk::ui::fromGbk(r.message).contains(QString::fromUtf8(text))) ++n;
    return n;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: vesk-window-shots PROGRAM-DIR OUT-DIR\n");
        return 2;
    }
    // A real screen: an X server, or Windows' own (under Wine on one).
    const QString platform = QGuiApplication::platformName();
    if (platform != u"xcb"_s && platform != u"windows"_s) {
        std::fprintf(stderr, "vesk-window-shots: needs an X server (run it under xvfb-run)\n");
        return 2;
    }
    vesk::ui::prepareApplication(app);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "vesk-window-shots: cannot create %s\n", argv[2]);
        return 2;
    }

    NoDesktop desktop;
    vesk::ui::Program program(QDir(QString::fromLocal8Bit(argv[1])).absolutePath(), desktop);
    QObject::connect(&program, &vesk::ui::Program::ended, &app, &QCoreApplication::exit);
    if (!program.start()) {
        std::fprintf(stderr, "vesk-window-shots: the program did not start on %s\n", argv[1]);
        return 1;
    }
    MainWindow* w = program.window();
    w->move(20, 20);

    auto grab = [&](QWidget* window, const char* file) {
        // Under Wine the screen's copy of a second top-level window comes back black; the
        // window's own rendering is the same picture (the client area, as Windows grabs it).
        const QPixmap shot =
            platform == u"windows"_s ? window->grab() : window->screen()->grabWindow(window->winId());
        const QString path = out.filePath(QString::fromUtf8(file));
        if (shot.isNull() || !shot.save(path, "PNG", 0)) {
            std::fprintf(stderr, "vesk-window-shots: could not save %s\n", qPrintable(path));
            return false;
        }
        std::printf("%s (%dx%d)\n", qPrintable(path), shot.width(), shot.height());
        return true;
    };
    // `ready` once `ms` have passed since the previous step ended.
    QElapsedTimer sinceStep;
    auto after = [&](int ms) { return [&sinceStep, ms] { return sinceStep.elapsed() >= ms; }; };
    auto nothing = [] { return true; };
    QTreeView* tree = named<QTreeView>(w, "树型框");
    QAbstractButton* start = named<QAbstractButton>(w, "按钮开始更新");
    QAbstractButton* help = named<QAbstractButton>(w, "按钮疑点说明");
    QAbstractButton* read = named<QAbstractButton>(w, "按钮读取栏目列表");
    if (!tree || !start || !help || !read) {
        std::fprintf(stderr, "vesk-window-shots: the main window lacks a control it expects\n");
        return 1;
    }
    const QString readCaption = read->text();
    QMessageBox* endBox = nullptr;

    const std::vector<Step> steps{
        {"the main window on the screen", [&] { return shown(w); },
         [&] {
             read->click();
             return true;
         }},
        // The selected site's columns, read from its back end; its column is ticked.
        {"the column tree", [&] { return tree->model()->rowCount() > 0; },
         [&] {
             const QModelIndexList hit = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole,
                                                              u"国内新闻[2]"_s, 1,
                                                              Qt::MatchExactly | Qt::MatchRecursive);
             if (!hit.isEmpty()) tree->setCurrentIndex(hit.first());
             return !hit.isEmpty();
         }},
        // The read button's "done" caption goes back to its own.
        {"the end of the read", [&] { return read->isEnabled() && read->text() == readCaption; }, nothing},
        {"the idle window to settle", after(kSettleMs), [&] { return grab(w, "main-window.png"); }},
        {"nothing", nothing, [&] { start->click(); return true; }},
        // The log window comes up beside the main window rather than over it.
        {"the log window", [&] { return shown(w->logWindow()); },
         [&] {
             w->logWindow()->move(w->frameGeometry().right() + 20, w->y());
             return true;
         }},
        {"articles going out", [&] { return rowsSaying(w, "已成功更新") >= 2 && sinceStep.elapsed() >= kSettleMs; },
         [&] {
             if (!w->runGoingOn()) {
                 std::fprintf(stderr, "vesk-window-shots: the run ended before it could be shown\n");
                 return false;
             }
             return grab(w, "main-window-run.png");
         }},
        {"the end of the run", [&] { return (endBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())); },
         [&] {
             endBox->accept();
             return !w->runGoingOn();
         }},
        {"the log window to settle", after(kSettleMs), [&] { return grab(w->logWindow(), "log-window.png"); }},
        // The batch import's dialog, whose long hint wraps over several lines.
        {"nothing", nothing,
         [&] {
             named<QAbstractButton>(w, "按钮批处理工具")->click();
             return true;
         }},
        {"the batch tools window", [&] { return shown(w->batchToolsWindow()) && sinceStep.elapsed() >= kSettleMs; },
         [&] {
             if (!grab(w->batchToolsWindow(), "batch-tools.png")) return false;
             auto* import = named<QAbstractButton>(w->batchToolsWindow(), "按钮批量导入");
             if (import) import->click();
             return import != nullptr;
         }},
        {"the batch import dialog",
         [&] { return shown(vesk::ui::ListInputDialog::current()) && sinceStep.elapsed() >= kSettleMs; },
         [&] { return grab(vesk::ui::ListInputDialog::current(), "batch-import-dialog.png"); }},
        {"nothing", nothing,
         [&] {
             vesk::ui::ListInputDialog::current()->reject();
             return true;
         }},
        {"the batch import dialog to close", [&] { return !vesk::ui::ListInputDialog::current(); },
         [&] {
             w->batchToolsWindow()->close();
             help->click();
             return true;
         }},
        {"the help dialog", [&] { return shown(vesk::ui::ListInputDialog::current()) && sinceStep.elapsed() >= kSettleMs; },
         [&] { return grab(vesk::ui::ListInputDialog::current(), "text-dialog.png"); }},
        {"nothing", nothing,
         [&] {
             vesk::ui::ListInputDialog::current()->reject();
             return true;
         }},
        {"the dialog to close", [&] { return !vesk::ui::ListInputDialog::current(); },
         [&] {
             w->requestClose();
             return true;
         }},
    };

    size_t next = 0;
    QElapsedTimer total;
    total.start();
    sinceStep.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (next == steps.size()) return;
        if (total.elapsed() > kDeadlineMs) {
            std::fprintf(stderr, "vesk-window-shots: gave up waiting for %s\n", steps[next].what);
            poll.stop();
            app.exit(1);
            return;
        }
        if (!steps[next].ready()) return;
        if (!steps[next].act()) {
            poll.stop();
            app.exit(1);
            return;
        }
        ++next;
        sinceStep.restart();
    });
    poll.start(kPollMs);
    return QApplication::exec();
}
