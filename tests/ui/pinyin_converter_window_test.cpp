/*
 * Drives the pinyin converter window through its named controls: text goes into the input box,
 * options are ticked, the convert button is pressed and the result box is read. Other tests cover
 * the clipboard buttons, the link between the options, and what survives closing the window. Each
 * test opens a config from the shared folder and builds the window on it, declaring the config
 * first so that it is destroyed last. The folder is cleared before each run, so the window starts
 * from its defaults unless a test writes settings beforehand.
 */
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "config/config_file.h"
#include "ui/shared/qt_text.h"
#include "ui/tools/pinyin_converter_window.h"
#include "window_fixture.h"

using namespace vesk;
using namespace vesk::ui;
using vesk::ui::test::control;

namespace {

// QAbstractButton is the common base of check boxes and radio buttons, so one helper serves both.
// setChecked() emits toggled but not clicked, so only what hangs on toggled reacts.
void tick(QWidget& window, const char* name, bool on) { control<QAbstractButton>(window, name)->setChecked(on); }

} // namespace

class PinyinConverterWindowTest : public QObject {
    Q_OBJECT

    test::ConfigFolder folder_;

private slots:
    // Options saved by one test or data row would otherwise be loaded by the next window and
    // change its result.
    void init() { folder_.clear(); }

    void converts_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("caseMode");
        // Names the check boxes to tick; the ones left out keep their default state.
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QString>("expected");
        const QString capitals = QStringLiteral("单选框拼音首大写");
        const QString lower = QStringLiteral("单选框全部小写");
        const QString clear = QStringLiteral("选择框清除非字母");
        const QString spaces = QStringLiteral("选择框保留空格");
        const QString breaks = QStringLiteral("选择框保留换行");
        QTest::newRow("every syllable capitalised") << QStringLiteral("中国人") << capitals << QStringList{}
                                                    << QStringLiteral("Zhong Guo Ren");
        QTest::newRow("initials") << QStringLiteral("中国人") << capitals << QStringList{QStringLiteral("选择框首拼模式")}
                                  << QStringLiteral("Z G R");
        // Compared with the row above, clearing non-letters also takes out the spaces between the
        // initials, so Z G R becomes ZGR.
        QTest::newRow("initials, letters only")
            << QStringLiteral("中国人") << capitals << QStringList{QStringLiteral("选择框首拼模式"), clear}
            << QStringLiteral("ZGR");
        // The comma goes, but a space still parts guo from abc, because keep-spaces is ticked as
        // well.
        QTest::newRow("full-width comma removed, spaces kept")
            << QStringLiteral("中国，abc") << lower << QStringList{clear, spaces} << QStringLiteral("zhong guo abc");
        QTest::newRow("first letter of the text only")
            << QStringLiteral("中国人") << QStringLiteral("单选框首字母大写") << QStringList{}
            << QStringLiteral("Zhong guo ren");
        QTest::newRow("upper case") << QStringLiteral("中国人") << QStringLiteral("单选框全部大写") << QStringList{}
                                    << QStringLiteral("ZHONG GUO REN");
        // The line break counts as a non-letter and nothing takes its place, so guo and ren run
        // together. The next row adds keep-breaks and gets two lines.
        QTest::newRow("lines joined without keep-breaks")
            << QStringLiteral("中国\n人民") << lower << QStringList{clear, spaces} << QStringLiteral("zhong guoren min");
        QTest::newRow("lines kept") << QStringLiteral("中国\n人民") << lower << QStringList{clear, spaces, breaks}
                                    << QStringLiteral("zhong guo\nren min");
        // Keep-spaces means nothing unless non-letters are removed.
        QTest::newRow("keep options alone change nothing")
            << QStringLiteral("中，国") << lower << QStringList{spaces, breaks} << QStringLiteral("zhong ， guo");
    }

    void converts() {
        QFETCH(QString, input);
        QFETCH(QString, caseMode);
        QFETCH(QStringList, ticked);
        QFETCH(QString, expected);
        auto config = folder_.open();
        QVERIFY(config);
        PinyinConverterWindow window(*config);
        // Ticking one radio button unticks the default one, so the case mode needs no resetting
        // first.
        control<QRadioButton>(window, caseMode.toUtf8().constData())->setChecked(true);
        for (const QString& name : ticked) tick(window, name.toUtf8().constData(), true);
        control<QPlainTextEdit>(window, "编辑框汉字")->setPlainText(input);
        control<QPushButton>(window, "按钮转换拼音")->click();
        QCOMPARE(control<QPlainTextEdit>(window, "编辑框结果")->toPlainText(), expected);
    }

    void pastesAndCopiesThroughTheClipboard() {
        auto config = folder_.open();
        QVERIFY(config);
        PinyinConverterWindow window(*config);
        // The clipboard is filled before the paste button is pressed. It is shared by the whole
        // process, so the copy at the end replaces this text.
        QGuiApplication::clipboard()->setText(QStringLiteral("人民"));
        control<QPushButton>(window, "按钮粘贴汉字")->click();
        QCOMPARE(control<QPlainTextEdit>(window, "编辑框汉字")->toPlainText(), QStringLiteral("人民"));
        control<QPushButton>(window, "按钮转换拼音")->click();
        control<QPushButton>(window, "按钮复制结果")->click();
        // No option was ticked here, so the result also shows the default case mode: each syllable
        // capitalised, with spaces between.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Ren Min"));
    }

    void keepOptionsFollowTheClearOption() {
        auto config = folder_.open();
        QVERIFY(config);
        PinyinConverterWindow window(*config);
        auto* spaces = control<QCheckBox>(window, "选择框保留空格");
        auto* breaks = control<QCheckBox>(window, "选择框保留换行");
        // Clearing is off in a new window, and the two keep options are disabled with it, since
        // they have no effect alone.
        QVERIFY(!spaces->isEnabled() && !breaks->isEnabled());
        tick(window, "选择框清除非字母", true);
        QVERIFY(spaces->isEnabled() && breaks->isEnabled());
        tick(window, "选择框清除非字母", false);
        QVERIFY(!spaces->isEnabled() && !breaks->isEnabled());
    }

    // Everything but keep-breaks comes back after a close, from the file as it is on disk.
    void remembersItsOptions() {
        {
            // The inner scope destroys the first window and its config before the file is opened
            // again, so nothing can be carried over in memory.
            auto config = folder_.open();
            QVERIFY(config);
            PinyinConverterWindow window(*config);
            window.show();
            tick(window, "单选框全部大写", true);
            for (const char* name : {"选择框首拼模式", "选择框清除非字母", "选择框保留空格", "选择框保留换行"})
                tick(window, name, true);
            control<QPlainTextEdit>(window, "编辑框汉字")->setPlainText(QStringLiteral("不存"));
            // Closing the window is what stores the options; no save button is involved.
            QVERIFY(window.close());
            config->setSection(toGbk(PinyinConverterWindow::section()));
            // The default text tells a missing key from one stored as empty or false. Keep-breaks
            // was ticked, yet neither it nor the typed text may leave a key behind.
            QCOMPARE(config->readText(toGbk(QStringLiteral("选择框保留换行")), "<none>"), std::string("<none>"));
            QCOMPARE(config->readText(toGbk(QStringLiteral("编辑框汉字")), "<none>"), std::string("<none>"));
        }
        auto config = folder_.open();
        QVERIFY(config);
        PinyinConverterWindow window(*config);
        QVERIFY(control<QRadioButton>(window, "单选框全部大写")->isChecked());
        // The default radio button has to give way to the stored one, not merely be joined by it.
        QVERIFY(!control<QRadioButton>(window, "单选框拼音首大写")->isChecked());
        for (const char* name : {"选择框首拼模式", "选择框清除非字母", "选择框保留空格"})
            QVERIFY2(control<QCheckBox>(window, name)->isChecked(), name);
        QVERIFY(!control<QCheckBox>(window, "选择框保留换行")->isChecked());
        // The enabled state is not just a matter of ticks: restoring the clear option must also
        // enable the options that depend on it.
        QVERIFY(control<QCheckBox>(window, "选择框保留空格")->isEnabled());
        QCOMPARE(control<QPlainTextEdit>(window, "编辑框汉字")->toPlainText(), QString());
    }

    // A file that has no case ticked gives an empty result, as the engine's mode 0 does.
    void noCaseTickedGivesNothing() {
        auto config = folder_.open();
        QVERIFY(config);
        config->setSection(toGbk(PinyinConverterWindow::section()));
        // All four keys are written as false before the window is built, because it reads them
        // while being constructed. Leaving them out would not do: without stored keys the default
        // case mode is ticked.
        for (const char* name : {"单选框首字母大写", "单选框拼音首大写", "单选框全部大写", "单选框全部小写"})
            config->writeBool(toGbk(QString::fromUtf8(name)), false);
        PinyinConverterWindow window(*config);
        control<QPlainTextEdit>(window, "编辑框汉字")->setPlainText(QStringLiteral("中国人"));
        control<QPushButton>(window, "按钮转换拼音")->click();
        QCOMPARE(control<QPlainTextEdit>(window, "编辑框结果")->toPlainText(), QString());
    }
};

QTEST_MAIN(PinyinConverterWindowTest)
#include "pinyin_converter_window_test.moc"
