// Qt's own dialogs speak Chinese once the program has installed Qt's translations.

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <functional>

#include "ui/qt_translations.h"

using namespace vesk::ui;

namespace {

// True as soon as one UTF-16 unit falls in 0x4E00 to 0x9FFF, so a mixed text such as "确定(&O)"
// passes. An empty text, plain ASCII or Chinese punctuation alone gives false.
bool hasChinese(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
    return false;
}

} // namespace

class QtTranslationsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once, ahead of the data rows. The dialogs look up their texts while they
    // are built, so the translations have to be installed before the first one exists.
    void initTestCase() {
        // The test runs with no Chinese locale: Chinese is the program's default all the same.
        QVERIFY2(installQtTranslations(*QCoreApplication::instance()),
                 "qtbase_zh_CN.qm not found (Debian: qt6-translations-l10n)");
    }

    void qtDialogsAreInChinese_data() {
        QTest::addColumn<QString>("english");
        // A function instead of a finished text: each dialog is built when its own row runs and is
        // gone again before its text is compared.
        QTest::addColumn<std::function<QString()>>("shown");
        QTest::newRow("file dialog") << QStringLiteral("Look in:") << std::function<QString()>([] {
            QFileDialog dialog;
            // The label looked for below is a child of Qt's own dialog; a platform dialog has no
            // such widget to find.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            auto* label = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
            return label ? label->text() : QString();
        });
        QTest::newRow("colour dialog") << QStringLiteral("Select Color") << std::function<QString()>([] {
            QColorDialog dialog;
            dialog.setOption(QColorDialog::DontUseNativeDialog);
            return dialog.windowTitle();
        });
        QTest::newRow("standard button") << QStringLiteral("OK") << std::function<QString()>([] {
            QDialogButtonBox box(QDialogButtonBox::Ok);
            return box.button(QDialogButtonBox::Ok)->text();
        });
    }
    void qtDialogsAreInChinese() {
        QFETCH(QString, english);
        QFETCH(std::function<QString()>, shown);
        const QString text = shown();
        QVERIFY2(!text.isEmpty(), "the control was not found");
        // Both halves count: a text still holding the English words fails even with Chinese beside
        // them.
        QVERIFY2(!text.contains(english) && hasChinese(text), qPrintable(text));
    }
};

QTEST_MAIN(QtTranslationsTest)
#include "qt_translations_test.moc"
