#include <QtTest>

#include "ui/main_window.h"

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void titleNamesProgramAndVersion() {
        vesk::ui::MainWindow window({});
        QVERIFY(window.windowTitle().startsWith(QStringLiteral("Vesk·Tessivane v1.6.4.0 - ")));
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
