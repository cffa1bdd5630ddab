#pragma once

class QCoreApplication;

namespace vesk::ui {

// Puts Qt's own texts (file dialogs, the folder picker, the colour dialog, standard
// buttons) into Chinese: the system's Chinese when its language is Chinese
// (traditional on a Taiwan system), simplified Chinese otherwise, since every text of
// the program itself is Chinese. False when no translation file was found; Qt's texts
// then stay English.
bool installQtTranslations(QCoreApplication& app);

} // namespace vesk::ui
