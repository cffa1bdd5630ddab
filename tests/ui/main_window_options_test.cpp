// The rules that enable the option controls of the main window, after the events that
// trigger them and after a site is shown.

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "main_window_fixture.h"

using namespace vesk;
using namespace vesk::ui;
using namespace vesk::ui::test;

namespace {

// Checks which option controls are enabled after a drop-down changes, a box or radio button is
// clicked, or another site is selected. Expected states are strings with one digit per control, in
// the order of the names given, and enabledOf() builds the actual string from the live window, so
// a failed comparison shows which control differs. The names are Qt object names and must exist in
// the window. Every test starts on one site with default options, already selected.
QString enabledOf(MainWindowFixture& f, const QStringList& names) {
    QString out;
    for (const QString& n : names) out += f.window().findChild<QWidget*>(n)->isEnabled() ? '1' : '0';
    return out;
}

} // namespace

class MainWindowOptionsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> f_;

private slots:
    // The configuration has to be on disk before open(), and row 0 has to be current, for the form
    // to show a site at once.
    void init() {
        f_ = std::make_unique<MainWindowFixture>();
        f_->writeConfig({namedSite("a.com")}, 0);
        f_->open();
    }
    void cleanup() { f_->close(); f_.reset(); }

    // Each drop-down choice, and what it leaves enabled, as a string of 1 and 0 over
    // the controls named.
    void dropDownsEnableTheirControls_data() {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("controls");
        QTest::addColumn<QString>("enabled");
        const QStringList timed{"编辑框定时值", "选择框首篇立即显示", "编辑框当天时间"};
        // The digits follow the order of the list above: "110" enables the timer value and the
        // first-article box but leaves the time of day off, which only the day unit turns on.
        QTest::newRow("无定时") << "组合框定时类型" << 0 << timed << "000";
        QTest::newRow("秒") << "组合框定时类型" << 1 << timed << "110";
        QTest::newRow("小时") << "组合框定时类型" << 3 << timed << "110";
        QTest::newRow("天") << "组合框定时类型" << 4 << timed << "111";
        const QStringList keywords{"按钮输入关键词组", "编辑框关键词数1", "编辑框关键词数2"};
        QTest::newRow("关键词 随机词组") << "组合框关键词方式" << 0 << keywords << "111";
        // Automatic word splitting needs no word list, so the button is off while both count boxes
        // stay on.
        QTest::newRow("关键词 自动分词") << "组合框关键词方式" << 1 << keywords << "011";
        QTest::newRow("关键词 使用标题") << "组合框关键词方式" << 2 << keywords << "000";
        QTest::newRow("关键词 留空内容") << "组合框关键词方式" << 3 << keywords << "000";
        const QStringList tags{"按钮输入标签组", "编辑框标签数1", "编辑框标签数2"};
        QTest::newRow("标签 随机词组") << "组合框标签方式" << 0 << tags << "111";
        QTest::newRow("标签 自动分词") << "组合框标签方式" << 1 << tags << "011";
        QTest::newRow("标签 使用标题") << "组合框标签方式" << 2 << tags << "000";
    }
    void dropDownsEnableTheirControls() {
        QFETCH(QString, combo);
        QFETCH(int, index);
        QFETCH(QStringList, controls);
        QFETCH(QString, enabled);
        auto* box = f_->window().findChild<QComboBox*>(combo);
        // From another choice, so that the change is a change.
        box->setCurrentIndex(index == 0 ? 1 : 0);
        // Qt emits currentIndexChanged only when the index differs. A row for 0 therefore goes to
        // 1 and back, and a row for 4 passes through 0.
        box->setCurrentIndex(index);
        QCOMPARE(enabledOf(*f_, controls), enabled);
    }

    void clickedBoxesEnableTheirControls() {
        const QStringList letters{"编辑框字母数1", "编辑框字母数2"};
        QCOMPARE(enabledOf(*f_, letters), QStringLiteral("00"));
        QTest::mouseClick(f_->get<QRadioButton>("单选框随机字母"), Qt::LeftButton);
        QCOMPARE(enabledOf(*f_, letters), QStringLiteral("11"));
        // Choosing the other radio button unchecks the first, which must turn the letter counts
        // off again.
        QTest::mouseClick(f_->get<QRadioButton>("单选框标题首拼"), Qt::LeftButton);
        QCOMPARE(enabledOf(*f_, letters), QStringLiteral("00"));

        QCOMPARE(enabledOf(*f_, {"编辑框分页字节数"}), QStringLiteral("0"));
        QTest::mouseClick(f_->get<QCheckBox>("选择框字节分页"), Qt::LeftButton);
        QCOMPARE(enabledOf(*f_, {"编辑框分页字节数"}), QStringLiteral("1"));

        QCOMPARE(enabledOf(*f_, {"编辑框全局更新数量"}), QStringLiteral("0"));
        QTest::mouseClick(f_->get<QCheckBox>("选择框全局更新数量"), Qt::LeftButton);
        QCOMPARE(enabledOf(*f_, {"编辑框全局更新数量"}), QStringLiteral("1"));
        QTest::mouseClick(f_->get<QCheckBox>("选择框全局更新数量"), Qt::LeftButton);
        QCOMPARE(enabledOf(*f_, {"编辑框全局更新数量"}), QStringLiteral("0"));
    }

    // Selecting a site shows its record and applies the rules to what it shows.
    void shownRecordsBringTheirRules() {
        SiteConfig s = namedSite("b.com");
        s.scheduleUnit = 4;
        s.keywordMode = WordMode::RandomLines;
        s.tagMode = WordMode::Title;
        s.urlNameMode = PageNameMode::RandomLetters;
        s.bytePaging = true;
        // init() has already opened a window on a single site. This test needs two, so it closes
        // that one and starts on a new folder.
        f_->close();
        f_ = std::make_unique<MainWindowFixture>();
        f_->writeConfig({namedSite("a.com"), s}, 0);
        f_->open();
        const QStringList all{"编辑框定时值", "编辑框当天时间", "按钮输入关键词组", "编辑框关键词数1",
                              "按钮输入标签组",  "编辑框标签数1",   "编辑框字母数1",   "编辑框分页字节数"};
        // The single 1 is the first tag count: a default record has tags on automatic splitting,
        // while its timer, keyword, letter and paging controls are off.
        QCOMPARE(enabledOf(*f_, all), QStringLiteral("00000100"));
        f_->clickRow(1);
        // Read in pairs: 11 for the day unit, 11 for random keyword lines, 00 for tags taken from
        // the title, 11 for random letters and byte paging.
        QCOMPARE(enabledOf(*f_, all), QStringLiteral("11110011"));
        // Going back proves that showing a record also turns controls off, not just on.
        f_->clickRow(0);
        QCOMPARE(enabledOf(*f_, all), QStringLiteral("00000100"));
    }
};

QTEST_MAIN(MainWindowOptionsTest)
#include "main_window_options_test.moc"
