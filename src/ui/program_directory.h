#pragma once

#include <QString>

namespace vesk::ui {

// Where the program keeps its configuration, run logs, login failure dump and side
// files: the executable's folder when the program may write there and is not installed
// (a bin folder whose prefix holds the desktop entry), otherwise the per-user data
// folder, created when missing. Empty when neither can be written.
QString programDirectory(const QString& executableDir, const QString& perUserDir);
// The same for this process: its executable's folder and the platform's data folder
// for this program (QStandardPaths::AppDataLocation).
QString programDirectory();

// "Vesk·Tessivane.ini" in the program directory.
QString configurationPath(const QString& programDir);

} // namespace vesk::ui
