#include "ui/program_directory.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace vesk::ui {
namespace {

// Permission bits say too little (another owner, a read-only mount, an administrator
// who may write anywhere): a file actually made there is the answer.
bool canWriteIn(const QString& dir) {
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) return false;
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".vesk-write-probe-XXXXXX")));
    return probe.open();
}

} // namespace

QString programDirectory(const QString& executableDir, const QString& perUserDir) {
    if (canWriteIn(executableDir)) return QDir::cleanPath(executableDir);
    if (perUserDir.isEmpty() || !QDir().mkpath(perUserDir) || !canWriteIn(perUserDir)) return {};
    return QDir::cleanPath(perUserDir);
}

QString programDirectory() {
    return programDirectory(QCoreApplication::applicationDirPath(),
                            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString configurationPath(const QString& programDir) {
    return QDir(programDir).filePath(QStringLiteral("Vesk·Tessivane.ini"));
}

} // namespace vesk::ui
