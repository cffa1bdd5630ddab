// What assistive technology reads in every window of the program: each button by its
// caption as shown now (without a mnemonic's '&'), every other control by a name of
// its own that no other control of its window shares, every group by its own title,
// and the secondary windows as windows.

#include <QAbstractItemView>
#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QtTest>
#include <functional>
#include <memory>

#include "fake_batch_host.h"
#include "main_window_fixture.h"
#include "support/recording_desktop.h"
#include "ui/batch_tools/batch_tools_window.h"
#include "ui/main_window/log_window.h"
#include "ui/main_window/shutdown_countdown.h"
#include "ui/scheduled_tasks/scheduled_tasks_window.h"
#include "ui/shared/colour_picker.h"
#include "ui/shared/control_names.h"
#include "ui/tools/pinyin_converter_window.h"
#include "ui/tools/random_text_generator_window.h"
#include "ui_test_support.h"
#include "window_fixture.h"

using namespace vesk;
using namespace vesk::ui;
using namespace vesk::ui::test;
using namespace Qt::StringLiterals;

namespace {

struct IdleHost : ScheduleHost {
    bool runGoingOn() const override { return false; }
    void startScheduledRun() override {}
};

// The widgets that belong to `window` itself, not to a window it owns.
template <class W>
QList<W*> ownWidgets(QWidget* window) {
    QList<W*> out;
    for (W* w : window->findChildren<W*>())
        if (w->window() == window && !w->objectName().startsWith(u"qt_")) out << w;
    return out;
}

// Everything the window gets wrong, one line each; empty when all is well.
QStringList namingFaults(QWidget* window) {
    QStringList faults;
    for (QAbstractButton* b : ownWidgets<QAbstractButton>(window)) {
        // A part of another control, or a colour shown as a button's text.
        if (b->objectName().isEmpty() || qobject_cast<ColourPicker*>(b)) continue;
        if (b->text().isEmpty()) {
            if (b->accessibleName().isEmpty()) faults << u"button %1 has no name"_s.arg(b->objectName());
        } else if (b->accessibleName() != spokenCaption(b->text())) {
            faults << u"button %1 reads \"%2\" but shows \"%3\""_s.arg(b->objectName(), b->accessibleName(), b->text());
        }
    }
    // Boxes, drop-downs, lists and trees: named, and by a name of their own.
    QHash<QString, QString> owners;
    QList<QWidget*> inputs;
    for (QWidget* w : ownWidgets<QWidget>(window))
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
            qobject_cast<QTextEdit*>(w) || qobject_cast<QAbstractItemView*>(w) || qobject_cast<ColourPicker*>(w))
            inputs << w;
    for (QWidget* w : inputs) {
        if (w->objectName().isEmpty()) continue;  // a part of another control
        const QString name = w->accessibleName();
        if (name.isEmpty()) faults << u"%1 has no name"_s.arg(w->objectName());
        else if (name.contains(u'&')) faults << u"%1 reads a mnemonic: %2"_s.arg(w->objectName(), name);
        else if (owners.contains(name))
            faults << u"%1 and %2 are both \"%3\""_s.arg(owners[name], w->objectName(), name);
        else owners.insert(name, w->objectName());
    }
    for (QGroupBox* g : ownWidgets<QGroupBox>(window))
        if (!g->title().isEmpty() && g->accessibleName() != spokenCaption(g->title()))
            faults << u"group %1 reads \"%2\""_s.arg(g->objectName(), g->accessibleName());
    return faults;
}

QAccessible::Role roleOf(QWidget* window) { return QAccessible::queryAccessibleInterface(window)->role(); }

} // namespace

class AccessibleNamesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    ConfigFolder folder_;
    std::unique_ptr<ConfigFile> config_;
    vesk::test::RecordingDesktop desktop_;
    IdleHost scheduleHost_;

    void expectWellNamed(QWidget* window, QAccessible::Role role) {
        window->show();
        const QStringList faults = namingFaults(window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        QCOMPARE(roleOf(window), role);
    }

private slots:
    void init() {
        folder_.clear();
        config_ = folder_.open();
        QVERIFY(config_);
    }
    void cleanup() {
        MainWindowFixture::closeBoxes();
        config_.reset();
    }

    void mainWindow() {
        MainWindowFixture f;
        f.writeConfig({namedSite("a.com")}, 0);
        expectWellNamed(&f.open(), QAccessible::Window);
        // The names that the design's shared labels would blur.
        QCOMPARE(f.get<QLineEdit>("编辑框关键词数1")->accessibleName(), QStringLiteral("关键词数最小"));
        QCOMPARE(f.get<QLineEdit>("编辑框关键词数2")->accessibleName(), QStringLiteral("关键词数最大"));
        QCOMPARE(f.get<QComboBox>("组合框头条")->accessibleName(), QStringLiteral("排序属性头条"));
        QCOMPARE(f.get<QGroupBox>("分组框发帖选项1")->accessibleName(), QStringLiteral("后台选项"));
        QCOMPARE(f.get<QGroupBox>("分组框3")->accessibleName(), f.get<QGroupBox>("分组框3")->title());
        f.close();
    }

    void batchToolsWindow() {
        FakeBatchHost host(*config_, toGbk(dir_.path()));
        BatchToolsWindow window(host, nullptr);
        expectWellNamed(&window, QAccessible::Window);
        QCOMPARE(findNamed(&window, u"编辑框起始ID1"_s)->accessibleName(), QStringLiteral("栏目起始ID"));
    }

    void scheduledTasksWindow() {
        ScheduledTasksWindow window(toGbk(dir_.path()), *config_, scheduleHost_);
        expectWellNamed(&window, QAccessible::Window);
    }

    void logWindow() {
        LogWindow window(desktop_, nullptr);
        expectWellNamed(&window, QAccessible::Window);
    }

    void tools() {
        PinyinConverterWindow pinyin(*config_);
        expectWellNamed(&pinyin, QAccessible::Window);
        RandomTextGeneratorWindow random(*config_);
        expectWellNamed(&random, QAccessible::Window);
    }

    void dialogs() {
        ShutdownCountdown countdown(desktop_);
        expectWellNamed(&countdown, QAccessible::Dialog);
        TextListRequest request;
        request.text = "x";
        QVERIFY(EditTextList(nullptr, request));  // read-only, without a hint
        expectWellNamed(ListInputDialog::current(), QAccessible::Dialog);
        delete ListInputDialog::current();
        QVERIFY(EditTextList(nullptr, request, [](bool, const std::string&) {}));
        expectWellNamed(ListInputDialog::current(), QAccessible::Dialog);
    }
};

QTEST_MAIN(AccessibleNamesTest)
#include "accessible_names_test.moc"
