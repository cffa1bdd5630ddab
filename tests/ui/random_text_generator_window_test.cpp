/*
 * Drives the random text window through its named controls: a test opens a configuration, fills
 * the boxes, clicks a generate button and checks the text that arrives in the result box.
 * Generation goes on after the click returns, and the button's caption is the one sign of its
 * state: idle, stop, stopping, idle again. The helpers therefore wait on that caption before they
 * read the result, while the stop and close tests act in the middle of a job. Options pass from
 * one window to the next through the configuration alone.
 */
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QElapsedTimer>
#include <QtTest>
#include <functional>

#include "config/config_file.h"
#include "text/random_text.h"
#include "ui/shared/qt_text.h"
#include "ui/tools/random_text_generator_window.h"
#include "window_fixture.h"

using namespace vesk;
using namespace vesk::ui;
using vesk::ui::test::control;

namespace {

// The name is compared by content, and a name other than the letters button's gets the caption of
// the Chinese one.
QString idleCaption(const char* button) {
    return QString::fromUtf8(button) == QStringLiteral("按钮生成数母") ? QStringLiteral("生成随机数字字母")
                                                                   : QStringLiteral("生成随机汉字");
}

// Clicks a generate button and waits until the generation has handed over its text.
QString generate(QWidget& window, const char* button) {
    auto* b = control<QPushButton>(window, button);
    b->click();
    // The click itself changes the caption, so finding the idle one again means the job has ended;
    // had the caption changed later, this wait would be over before the job began. On a timeout
    // the marker comes back as a single line, which fails the callers' line counts.
    if (!QTest::qWaitFor([&] { return b->text() == idleCaption(button); }, 20000)) return QStringLiteral("<still running>");
    return control<QPlainTextEdit>(window, "编辑框结果")->toPlainText();
}

// Splitting an empty text would give one empty line, so no text has to be told apart here. Nine
// line feeds and nothing else still count as ten empty lines.
QStringList linesOf(const QString& text) { return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n')); }

// An empty line passes, which the rows with a shortest length of 0 rely on.
bool allOf(const QString& line, const std::function<bool(QChar)>& ok) {
    return std::all_of(line.begin(), line.end(), ok);
}

// The bound of 128 is needed because isLetterOrNumber() also accepts Chinese characters and
// full-width letters.
bool asciiAlnum(QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); }

} // namespace

class RandomTextGeneratorWindowTest : public QObject {
    Q_OBJECT

    test::ConfigFolder folder_;

private slots:
    // Runs before each data row too, so the options one window stored do not become the starting
    // state of the next.
    void init() { folder_.clear(); }

    void lettersAndDigits_data() {
        // Lengths and line count are columns of text because they are typed into the boxes as they
        // stand, "-2" and "abc" included; the numbers expected from them have columns of their
        // own.
        QTest::addColumn<QStringList>("unticked");
        QTest::addColumn<bool>("fullWidth");
        QTest::addColumn<QString>("shortest");
        QTest::addColumn<QString>("longest");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<int>("expectLines");
        QTest::addColumn<int>("minLength");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<int>("charClass");  // 0 letters and digits, 1 digits, 2 upper case, 3 full width

        const QString digits = QStringLiteral("选择框有数字"), lower = QStringLiteral("选择框有小字母"),
                      upper = QStringLiteral("选择框有大字母");
        QTest::newRow("defaults") << QStringList{} << false << "3" << "5" << "100" << 100 << 3 << 5 << 0;
        QTest::newRow("digits only") << QStringList{lower, upper} << false << "3" << "5" << "100" << 100 << 3 << 5 << 1;
        // With no class ticked there would be nothing to draw from, and upper case letters are
        // expected to step in.
        QTest::newRow("none ticked: upper case") << QStringList{digits, lower, upper} << false << "3" << "5" << "100"
                                                 << 100 << 3 << 5 << 2;
        QTest::newRow("full width") << QStringList{} << true << "3" << "5" << "50" << 50 << 3 << 5 << 3;
        // Typed as 5 and 3, yet the lines must have 3 to 5 characters: the smaller number is the
        // lower bound whichever box holds it.
        QTest::newRow("bounds in either order") << QStringList{} << false << "5" << "3" << "100" << 100 << 3 << 5 << 0;
        // The range -2 to 2 becomes 0 to 2, so some lines may be empty.
        QTest::newRow("negative counts as 0") << QStringList{} << false << "-2" << "2" << "100" << 100 << 0 << 2 << 0;
        // Ten lines of length 0 are nine line feeds in the box, which linesOf() counts as 10.
        QTest::newRow("length 0 is an empty line") << QStringList{} << false << "0" << "0" << "10" << 10 << 0 << 0 << 0;
        // No lines means an empty box, not one empty line; the lengths and the class are then
        // never looked at.
        QTest::newRow("no lines") << QStringList{} << false << "3" << "5" << "0" << 0 << 0 << 0 << 0;
        QTest::newRow("not a number is 0") << QStringList{} << false << "3" << "5" << "abc" << 0 << 0 << 0 << 0;
    }

    void lettersAndDigits() {
        QFETCH(QStringList, unticked);
        QFETCH(bool, fullWidth);
        QFETCH(QString, shortest);
        QFETCH(QString, longest);
        QFETCH(QString, lines);
        QFETCH(int, expectLines);
        QFETCH(int, minLength);
        QFETCH(int, maxLength);
        QFETCH(int, charClass);
        auto config = folder_.open();
        QVERIFY(config);
        RandomTextGeneratorWindow window(*config);
        // Boxes not named by the row stay ticked, as a new window with an empty configuration has
        // them.
        for (const QString& name : unticked) control<QCheckBox>(window, name.toUtf8().constData())->setChecked(false);
        control<QCheckBox>(window, "选择框转为全角")->setChecked(fullWidth);
        control<QLineEdit>(window, "编辑框字数1")->setText(shortest);
        control<QLineEdit>(window, "编辑框字数2")->setText(longest);
        control<QLineEdit>(window, "编辑框组数")->setText(lines);

        const QString text = generate(window, "按钮生成数母");
        const QStringList got = linesOf(text);
        QCOMPARE(got.size(), expectLines);
        // With a shortest length of 0 the last line may itself be empty, and "ab" followed by an
        // empty line rightly ends in a line feed. The check therefore needs a length of at least
        // 1.
        if (minLength > 0) QVERIFY(!text.endsWith(QLatin1Char('\n')));  // lines joined, none after the last
        // Indexed by the charClass column, so the order here has to match the numbers given there.
        // The full-width range also holds punctuation, which the letter-or-number test shuts out.
        const std::function<bool(QChar)> classes[] = {
            asciiAlnum,
            [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); },
            [](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); },
            [](QChar c) { return c.unicode() >= 0xFF10 && c.unicode() <= 0xFF5A && c.isLetterOrNumber(); },
        };
        for (const QString& line : got) {
            QVERIFY2(line.size() >= minLength && line.size() <= maxLength, qPrintable(line));
            QVERIFY2(allOf(line, classes[charClass]), qPrintable(line));
            // Each full-width character takes two bytes in GBK: a line of 4 characters must give
            // 8.
            if (fullWidth) QCOMPARE(toGbk(line).size(), size_t(2 * line.size()));
        }
    }

    void chineseCharactersComeFromTheChosenTable_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("tableNumber");
        QTest::addColumn<bool>("traditional");
        QTest::newRow("most frequent") << QStringLiteral("单选框最常用") << 0 << false;
        QTest::newRow("common") << QStringLiteral("单选框一般常用") << 1 << false;
        // The one row with conversion on, so the converted and the plain table are both put to
        // use.
        QTest::newRow("second tier, traditional") << QStringLiteral("单选框次要常用") << 2 << true;
    }

    void chineseCharactersComeFromTheChosenTable() {
        QFETCH(QString, table);
        QFETCH(int, tableNumber);
        QFETCH(bool, traditional);
        auto config = folder_.open();
        QVERIFY(config);
        RandomTextGeneratorWindow window(*config);
        control<QRadioButton>(window, table.toUtf8().constData())->setChecked(true);
        control<QCheckBox>(window, "选择框转为繁体")->setChecked(traditional);
        // The tables are GBK bytes. They are decoded first so that a character of the result can
        // be looked up whole; in the raw bytes a match could straddle two characters.
        const QString simplified = fromGbk(HanziTable(tableNumber));
        const QString allowed = traditional ? fromGbk(ToTraditional(HanziTable(tableNumber))) : simplified;

        const QStringList got = linesOf(generate(window, "按钮生成汉字"));
        // The line count and the lengths were not typed here: 100 lines of 3 to 5 characters are
        // the defaults.
        QCOMPARE(got.size(), 100);
        bool someConverted = false;
        for (const QString& line : got) {
            QVERIFY(line.size() >= 3 && line.size() <= 5);
            for (QChar c : line) {
                QVERIFY2(allowed.contains(c), qPrintable(line));
                // Many characters look the same in both scripts, so a single line proves little.
                // Over at least 300 characters one or more must be missing from the simplified
                // table when conversion is on, and none when it is off.
                someConverted |= !simplified.contains(c);
            }
        }
        QCOMPARE(someConverted, traditional);
    }

    // Three million lines: the button answers at once, the other one waits its turn, and
    // a stop keeps the lines made so far and is through after a few thousand more at
    // most, however many were made before it.
    void stopKeepsTheLinesMadeSoFar_data() {
        QTest::addColumn<int>("runMs");  // how long the job runs at least
        QTest::addColumn<int>("shownBeforeStop");
        // The first row stops by time and asks for no lines at all; the second waits for 100000
        // lines, however long that takes within the timeout.
        QTest::newRow("while the first lines are made") << 300 << 0;
        QTest::newRow("after many lines are shown") << 0 << 100000;
    }
    void stopKeepsTheLinesMadeSoFar() {
        QFETCH(int, runMs);
        QFETCH(int, shownBeforeStop);
        auto config = folder_.open();
        QVERIFY(config);
        RandomTextGeneratorWindow window(*config);
        window.show();
        control<QLineEdit>(window, "编辑框组数")->setText(QStringLiteral("3000000"));
        auto* hanzi = control<QPushButton>(window, "按钮生成汉字");
        auto* letters = control<QPushButton>(window, "按钮生成数母");
        auto* result = control<QPlainTextEdit>(window, "编辑框结果");
        hanzi->click();
        QCOMPARE(hanzi->text(), RandomTextGeneratorWindow::stopCaption());
        QCOMPARE(hanzi->accessibleName(), hanzi->text());
        QVERIFY(!letters->isEnabled());
        // An empty document still has one block, so blockCount() alone would report a line before
        // the first has come.
        const auto shownLines = [result] { return result->document()->isEmpty() ? 0 : result->blockCount(); };
        QTest::qWait(runMs);  // the window's own events go on meanwhile
        QTRY_VERIFY_WITH_TIMEOUT(shownLines() >= shownBeforeStop, 60000);
        // The job must still be going at this point, or the click below would start a new one
        // instead of stopping it.
        QCOMPARE(hanzi->text(), RandomTextGeneratorWindow::stopCaption());
        letters->click();  // disabled: nothing happens
        // No events run between this count and the click, so it is exactly what the box held when
        // the stop was asked for.
        const int atStop = shownLines();
        QElapsedTimer answered;
        answered.start();
        QTest::mouseClick(hanzi, Qt::LeftButton);
        // Compared without waiting: the caption has to change within the click, before the job has
        // reacted to it.
        QCOMPARE(hanzi->text(), RandomTextGeneratorWindow::stoppingCaption());
        QCOMPARE(hanzi->accessibleName(), hanzi->text());
        // The idle caption marks the real end; until it is back, lines may still be added and the
        // counts below would not be final.
        QTRY_COMPARE_WITH_TIMEOUT(hanzi->text(), QStringLiteral("生成随机汉字"), 20000);
        qInfo("stopped after %d lines in %lld ms", atStop, answered.elapsed());
        QVERIFY(letters->isEnabled());
        QCOMPARE(letters->text(), QStringLiteral("生成随机数字字母"));
        const QStringList got = linesOf(result->toPlainText());
        // Lines already made when the stop came may still be shown, but their number is bounded:
        // with 100000 lines at the stop, 111999 pass and 112000 fail.
        QVERIFY2(got.size() - atStop < 12000, qPrintable(QStringLiteral("%1 lines shown after the stop").arg(got.size() - atStop)));
        // Lines once shown are not taken back by a stop.
        QVERIFY(got.size() >= atStop);
        // Checks the last line as well, so a stop must not leave one cut short or an empty one
        // after it.
        for (const QString& line : got) QVERIFY(line.size() >= 3 && line.size() <= 5);
    }

    // All of a long result reaches the box, in steps.
    void showsEveryLineOfALongResult() {
        auto config = folder_.open();
        QVERIFY(config);
        RandomTextGeneratorWindow window(*config);
        control<QLineEdit>(window, "编辑框组数")->setText(QStringLiteral("30000"));
        const QStringList got = linesOf(generate(window, "按钮生成数母"));
        // Compares the count after the caption is idle again, so the last step must have reached
        // the box by then.
        QCOMPARE(got.size(), 30000);
        for (const QString& line : got) QVERIFY(line.size() >= 3 && line.size() <= 5);
    }

    void copiesTheResult() {
        auto config = folder_.open();
        QVERIFY(config);
        RandomTextGeneratorWindow window(*config);
        // generate() returns the text of the box itself, so the clipboard is held against what the
        // user sees, line feeds included.
        const QString text = generate(window, "按钮生成数母");
        control<QPushButton>(window, "按钮复制结果")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    // Closing in the middle of a long job neither waits for it nor loses the options.
    void remembersItsOptionsEvenWhenClosedMidJob() {
        {
            // The inner block destroys the window and then its configuration, so the second window
            // below can know nothing but what was stored.
            auto config = folder_.open();
            QVERIFY(config);
            RandomTextGeneratorWindow window(*config);
            window.show();
            for (const char* name : {"选择框有数字", "选择框有小字母"}) control<QCheckBox>(window, name)->setChecked(false);
            for (const char* name : {"选择框转为全角", "选择框转为繁体"}) control<QCheckBox>(window, name)->setChecked(true);
            control<QRadioButton>(window, "单选框次要常用")->setChecked(true);
            control<QLineEdit>(window, "编辑框字数1")->setText(QStringLiteral("7"));
            control<QLineEdit>(window, "编辑框字数2")->setText(QStringLiteral("9"));
            control<QLineEdit>(window, "编辑框组数")->setText(QStringLiteral("1000000"));
            auto* hanzi = control<QPushButton>(window, "按钮生成汉字");
            hanzi->click();
            auto* result = control<QPlainTextEdit>(window, "编辑框结果");
            // Waits for a second block because an empty box already counts as one; after that the
            // job is known to be filling the box.
            QTRY_VERIFY(result->blockCount() > 1);
            QVERIFY(window.close());
            // Counted right after the close with no events in between. The window lives on the
            // stack, so its hidden controls can still be read.
            const int atClose = result->blockCount();
            // The job ends with the window instead of filling a box nobody sees.
            QTRY_COMPARE(hanzi->text(), QStringLiteral("生成随机汉字"));
            // Equal counts show that nothing more was added while the job wound down.
            QCOMPARE(result->blockCount(), atClose);
            config->setSection(toGbk(RandomTextGeneratorWindow::section()));
            QCOMPARE(fromGbk(config->readText(toGbk(QStringLiteral("字数1")))), QStringLiteral("7"));
            // The fallback comes back where the key is absent, which tells "not stored" from
            // "stored as an empty text": the result is not kept among the options.
            QCOMPARE(config->readText(toGbk(QStringLiteral("编辑框结果")), "<none>"), std::string("<none>"));
        }
        auto config = folder_.open();
        QVERIFY(config);
        RandomTextGeneratorWindow window(*config);
        // Lists what was left alone as well as what was changed. Of the three radio buttons one
        // must be on and the other two off.
        const std::pair<const char*, bool> ticks[] = {
            {"选择框有数字", false},  {"选择框有小字母", false}, {"选择框有大字母", true},
            {"选择框转为全角", true}, {"选择框转为繁体", true},  {"单选框最常用", false},
            {"单选框一般常用", false}, {"单选框次要常用", true},
        };
        // QAbstractButton is the common base of check boxes and radio buttons, so one loop reads
        // both; the name is printed when a state differs.
        for (const auto& [name, on] : ticks) QVERIFY2(control<QAbstractButton>(window, name)->isChecked() == on, name);
        QCOMPARE(control<QLineEdit>(window, "编辑框字数1")->text(), QStringLiteral("7"));
        QCOMPARE(control<QLineEdit>(window, "编辑框字数2")->text(), QStringLiteral("9"));
        QCOMPARE(control<QLineEdit>(window, "编辑框组数")->text(), QStringLiteral("1000000"));
        QCOMPARE(control<QPlainTextEdit>(window, "编辑框结果")->toPlainText(), QString());
    }
};

QTEST_MAIN(RandomTextGeneratorWindowTest)
#include "random_text_generator_window_test.moc"
