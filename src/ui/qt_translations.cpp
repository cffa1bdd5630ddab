/*
 * Finds a qtbase translation by trying locales in order of preference, each in both folders, and
 * installs the first that loads.
 */
#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vesk::ui {

using namespace Qt::StringLiterals;

bool installQtTranslations(QCoreApplication& app) {
    // Qt's own folder (Debian's qt6-translations-l10n), or one beside the program for a
    // copy that brings its own.
    const QString folders[] = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                               QCoreApplication::applicationDirPath() + u"/translations"_s};
    const QLocale simplified(QLocale::Chinese, QLocale::China);
    const QLocale system = QLocale::system();
    const QLocale chosen = system.language() == QLocale::Chinese ? system : simplified;
    auto* translator = new QTranslator(&app);
    // The locale is the outer loop, so the system's own Chinese is looked for in both folders
    // before simplified Chinese is tried in either.
    for (const QLocale& locale : {chosen, simplified}) {
        for (const QString& folder : folders) {
            if (translator->load(locale, u"qtbase"_s, u"_"_s, folder)) {
                app.installTranslator(translator);
                return true;
            }
        }
    }
    // The application is the translator's parent and would otherwise keep the unused object until
    // it ends.
    delete translator;
    return false;
}

} // namespace vesk::ui
