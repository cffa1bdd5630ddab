/*
 * Fills a window with one control of each kind, saves it to a configuration section and restores
 * that section into a second window built the same way. SampleWindow's constructor gives the
 * starting state and choose() moves the controls away from it, so a value that comes back can only
 * have come from the store. The first test checks both the text in the file and the restored
 * controls; the others cover absent keys, radio buttons with none ticked, and the combo box
 * options. All of them open the same file, which init() removes before each test.
 */
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

#include "config/config_file.h"
#include "ui/shared/colour_picker.h"
#include "ui/shared/qt_text.h"
#include "ui/shared/widget_controls.h"
#include "window_fixture.h"

using namespace vesk;
using namespace vesk::ui;

namespace {

const QString kSection = QStringLiteral("测试窗口");

// One control of every kind, plus the ones the store must pass over.
struct SampleWindow {
    // Must stay the first member: the initialisers below run in declaration order and add()
    // parents each control to this window. It also owns them, so the raw pointers need no delete.
    QWidget window;
    QLineEdit* line = add<QLineEdit>("编辑框单行");
    QPlainTextEdit* plain = add<QPlainTextEdit>("编辑框多行");
    QTextEdit* rich = add<QTextEdit>("编辑框富文本");
    QLineEdit* bytes = add<QLineEdit>("编辑框长文");
    QLineEdit* noSave = add<QLineEdit>("编辑框不存");
    QCheckBox* check = add<QCheckBox>("选择框甲");
    // Both radio buttons share a parent, so Qt makes them exclusive: ticking one unticks the
    // other.
    QRadioButton* radioA = add<QRadioButton>("单选框甲");
    QRadioButton* radioB = add<QRadioButton>("单选框乙");
    QComboBox* combo = add<QComboBox>("组合框方式");
    QListWidget* list = add<QListWidget>("列表框站点");
    // Stays empty until choose(), unlike the list above, so a restore has to bring back the items
    // as well as their state.
    QListWidget* checks = add<QListWidget>("选择列表框栏目");
    ColourPicker* colour = add<ColourPicker>("颜色选择器颜色");
    QPushButton* button = add<QPushButton>("按钮开始");
    // Named like an edit box but a label, so a match on the name alone would wrongly store it.
    QLabel* wrongClass = add<QLabel>("编辑框标签");
    // A window of its own inside this one keeps its controls to itself.
    QWidget* owned = new QWidget(&window, Qt::Window);
    // Built without add(), which would make it a child of the outer window and defeat the case.
    QCheckBox* ownedCheck = new QCheckBox(owned);

    SampleWindow() {
        // Starts on the button that choose() leaves unticked, so a restore has to move the tick
        // from the first to the second.
        radioA->setChecked(true);
        combo->addItems({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        list->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // Without this mode, selecting row 2 in choose() would drop row 0, and "0,2" could not be
        // stored.
        list->setSelectionMode(QAbstractItemView::MultiSelection);
        // The tags decide how these two edits are stored, so they are set here, where the saved
        // and the restored window both get them.
        setTag(*bytes, QStringLiteral("字节集方式"));
        setTag(*noSave, noSaveTag());
        ownedCheck->setObjectName(QStringLiteral("选择框子窗口"));
    }

    // Every control away from its default.
    void choose() {
        line->setText(QStringLiteral("单行"));
        plain->setPlainText(QStringLiteral("一\n二"));
        rich->setPlainText(QStringLiteral("三\n四"));
        bytes->setText(QStringLiteral("很长的文本"));
        noSave->setText(QStringLiteral("不要存"));
        check->setChecked(true);
        radioB->setChecked(true);
        combo->setCurrentIndex(2);
        list->item(0)->setSelected(true);
        list->item(2)->setSelected(true);
        checks->addItems({QStringLiteral("新闻"), QStringLiteral("体育")});
        for (int i = 0; i < checks->count(); ++i) checks->item(i)->setFlags(checks->item(i)->flags() | Qt::ItemIsUserCheckable);
        // Set explicitly because an item with no check state at all shows no box, which differs
        // from an unticked one.
        checks->item(0)->setCheckState(Qt::Unchecked);
        checks->item(1)->setCheckState(Qt::Checked);
        // In this single-selection list the current row also becomes the selected one. Row 0 is
        // selected while row 1 is ticked, so a mix-up of the two states would show.
        checks->setCurrentRow(0);
        colour->setColour(0x0000FF);
        setTag(*button, QStringLiteral("运行中"));
        wrongClass->setText(QStringLiteral("标签文字"));
        ownedCheck->setChecked(true);
    }

    // Runs while the struct is still being constructed, so it may rely on nothing but the window
    // member.
    template <class W>
    W* add(const char* name) {
        auto* w = new W(&window);
        w->setObjectName(QString::fromUtf8(name));
        return w;
    }
};

QStringList texts(const QListWidget& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) out << list.item(i)->text();
    return out;
}

// Gives the ticked rows or the selected rows. After choose(), the plain list gives {0, 2} for
// selected and the check list gives {1} for ticked.
QList<int> rows(const QListWidget& list, bool ticked) {
    QList<int> out;
    for (int i = 0; i < list.count(); ++i)
        if (ticked ? list.item(i)->checkState() == Qt::Checked : list.item(i)->isSelected()) out << i;
    return out;
}

} // namespace

class WidgetControlsTest : public QObject {
    Q_OBJECT

    test::ConfigFolder folder_;
    // The text of one key of the sample section, as the file holds it.
    static QString stored(const ConfigFile& file, const char* key) {
        const std::string gbkKey = toGbk(QString::fromUtf8(key));
        std::string fileText = file.text();
        const std::string header = "[" + toGbk(kSection) + "]";
        // Checks only that the section exists; the key is then searched in the whole text. That is
        // enough while the tests write a single section.
        if (fileText.find(header) == std::string::npos) return QStringLiteral("<no section>");
        // The line break before and the equals sign after keep a key from matching inside a longer
        // one, such as the same name followed by ".选中".
        const size_t at = fileText.find("\r\n" + gbkKey + "=");
        if (at == std::string::npos) return QStringLiteral("<none>");
        // Skips the two bytes of the line break, the key and the equals sign.
        const size_t from = at + 3 + gbkKey.size();
        // If the value ends the file with no line break, find() gives npos and the length becomes
        // larger than what is left, so substr() takes the rest.
        return fromGbk(fileText.substr(from, fileText.find("\r\n", from) - from));
    }

private slots:
    void init() { folder_.clear(); }

    void everyKindSurvivesAReopenedFile() {
        {
            // This store and window go out of scope before the file is opened again, so the second
            // half can't read values left in memory.
            auto file = folder_.open();
            QVERIFY(file);
            SampleWindow before;
            before.choose();
            saveWindowControls(*file, before.window, kSection);

            // The encodings the other windows and older files agree on.
            const std::pair<const char*, QString> keys[] = {
                {"编辑框单行", QStringLiteral("单行")},
                {"编辑框多行", QStringLiteral("一┊*┊二")},
                {"编辑框富文本", QStringLiteral("三┊*┊四")},
                {"编辑框长文", QStringLiteral("<none>")},  // a side file instead
                {"编辑框不存", QStringLiteral("<none>")},
                {"编辑框标签", QStringLiteral("<none>")},
                {"选择框子窗口", QStringLiteral("<none>")},
                {"选择框甲", QStringLiteral("真")},
                {"单选框甲", QStringLiteral("假")},
                {"单选框乙", QStringLiteral("真")},
                {"组合框方式", QStringLiteral("2")},
                {"列表框站点.选中", QStringLiteral("0,2")},
                {"选择列表框栏目.选中", QStringLiteral("0")},
                {"选择列表框栏目.打勾", QStringLiteral("1")},
                {"颜色选择器颜色", QStringLiteral("255")},
                {"按钮开始.标记", QStringLiteral("运行中")},
            };
            // Line breaks inside a text become a marker, so each value stays on one line of the
            // file.
            for (const auto& [key, value] : keys) QCOMPARE(stored(*file, key), value);
            // readBytes() is given only a key, so the section has to be selected first.
            file->setSection(toGbk(kSection));
            QCOMPARE(fromGbk(file->readBytes(toGbk(QStringLiteral("编辑框长文")))), QStringLiteral("很长的文本"));
            // The check list's items are kept as one text, one row per line, apart from the keys
            // for its selection and ticks.
            QCOMPARE(fromGbk(file->readBytes(toGbk(QStringLiteral("选择列表框栏目")))), QStringLiteral("新闻\r\n体育"));
        }

        auto file = folder_.open();
        QVERIFY(file);
        SampleWindow after;
        restoreWindowControls(*file, after.window, kSection);
        QCOMPARE(after.line->text(), QStringLiteral("单行"));
        QCOMPARE(after.plain->toPlainText(), QStringLiteral("一\n二"));
        QCOMPARE(after.rich->toPlainText(), QStringLiteral("三\n四"));
        QCOMPARE(after.bytes->text(), QStringLiteral("很长的文本"));
        QCOMPARE(after.noSave->text(), QString());
        QVERIFY(after.check->isChecked());
        QVERIFY(!after.radioA->isChecked());
        QVERIFY(after.radioB->isChecked());
        QCOMPARE(after.combo->currentIndex(), 2);
        // Only row numbers were stored for this list; they apply to the three items the
        // constructor added.
        QCOMPARE(rows(*after.list, false), QList<int>({0, 2}));
        QCOMPARE(texts(*after.checks), QStringList({QStringLiteral("新闻"), QStringLiteral("体育")}));
        QCOMPARE(after.checks->currentRow(), 0);
        QCOMPARE(rows(*after.checks, true), QList<int>({1}));
        QVERIFY(after.checks->item(0)->flags() & Qt::ItemIsUserCheckable);
        QCOMPARE(after.colour->colour(), 0x0000FF);
        QCOMPARE(tagOf(*after.button), QStringLiteral("运行中"));
        QCOMPARE(after.wrongClass->text(), QString());
        QVERIFY(!after.ownedCheck->isChecked());
    }

    void missingKeysKeepWhatTheWindowShows() {
        auto file = folder_.open();
        QVERIFY(file);
        SampleWindow window;
        window.choose();
        // The folder was just emptied, so no key exists. A missing key must not be read as false,
        // 0 or an empty text.
        restoreWindowControls(*file, window.window, kSection);
        QCOMPARE(window.plain->toPlainText(), QStringLiteral("一\n二"));
        QVERIFY(window.radioB->isChecked());
        QCOMPARE(window.combo->currentIndex(), 2);
        QCOMPARE(rows(*window.checks, true), QList<int>({1}));
        QCOMPARE(window.colour->colour(), 0x0000FF);
    }

    // Exclusive buttons refuse to untick themselves; a saved state with none ticked must
    // still come back as none ticked, whether the buttons are grouped by their parent or
    // by a QButtonGroup, and the group stays exclusive afterwards.
    void radiosCanComeBackWithNoneTicked() {
        auto file = folder_.open();
        QVERIFY(file);
        file->setSection(toGbk(kSection));
        // Written straight to the store, so the test doesn't depend on how a window with none
        // ticked is saved.
        file->writeBool(toGbk(QStringLiteral("单选框甲")), false);
        file->writeBool(toGbk(QStringLiteral("单选框乙")), false);
        for (bool buttonGroup : {false, true}) {
            SampleWindow window;
            QButtonGroup group;
            if (buttonGroup) {
                group.addButton(window.radioA);
                group.addButton(window.radioB);
            }
            restoreWindowControls(*file, window.window, kSection);
            QVERIFY(!window.radioA->isChecked());
            QVERIFY(!window.radioB->isChecked());
            // Ticking the second button clears the first only if the restore left exclusivity
            // switched on.
            window.radioA->setChecked(true);
            window.radioB->setChecked(true);
            QVERIFY(!window.radioA->isChecked());
        }
    }

    // A drop-down's edit text comes back only when asked for; otherwise the restored
    // index brings its own item's text.
    void comboTextFollowsTheFlags() {
        auto file = folder_.open();
        QVERIFY(file);
        ControlStoreOptions withText;
        withText.withComboText = true;
        withText.withComboLists = true;
        {
            SampleWindow window;
            window.combo->setEditable(true);
            // A fourth item that a new window lacks, so index 3 is valid only once the saved list
            // is restored too.
            window.combo->addItem(QStringLiteral("丁"));
            window.combo->setCurrentIndex(3);
            // Changes the text but not the index, which stays at 3, so the saved text matches no
            // item.
            window.combo->setEditText(QStringLiteral("自己写的"));
            saveWindowControls(*file, window.window, kSection, withText);
        }
        for (bool asked : {true, false}) {
            SampleWindow window;
            window.combo->setEditable(true);
            restoreWindowControls(*file, window.window, kSection, asked ? withText : ControlStoreOptions{});
            QCOMPARE(window.combo->count(), asked ? 4 : 3);
            // Without the options the window keeps its own three items, rows 0 to 2. The saved
            // index 3 then selects nothing, which gives -1 and an empty text.
            QCOMPARE(window.combo->currentIndex(), asked ? 3 : -1);
            QCOMPARE(window.combo->currentText(), asked ? QStringLiteral("自己写的") : QString());
        }
    }
};

// Widgets need the QApplication this macro creates. The moc include after it is required because
// the Q_OBJECT class is declared in a source file.
QTEST_MAIN(WidgetControlsTest)
#include "widget_controls_test.moc"
