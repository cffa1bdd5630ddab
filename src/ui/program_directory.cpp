#include "ui/program_directory.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace vesk::ui {

using namespace Qt::StringLiterals;

namespace {

// Permission bits say too little (another owner, a read-only mount, an administrator
// who may write anywhere): a file actually made there is the answer.
bool canWriteIn(const QString& dir) {
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) return false;
    QTemporaryFile probe(QDir(dir).filePath(u".vesk-write-probe-XXXXXX"_s));
    return probe.open();
}

// An installed copy (its prefix holds the program's desktop entry) keeps its data in the
// user's folder: the system's folder of programs is no place for one user's
// configuration, even for an administrator who may write there.
bool installedIn(const QString& executableDir) {
    return QFileInfo::exists(QDir(executableDir).filePath(u"../share/applications/vesk-tessivane.desktop"_s));
}

} // namespace

QString programDirectory(const QString& executableDir, const QString& perUserDir) {
    if (!installedIn(executableDir) && canWriteIn(executableDir)) return QDir::cleanPath(executableDir);
    if (perUserDir.isEmpty() || !QDir().mkpath(perUserDir) || !canWriteIn(perUserDir)) return {};
    return QDir::cleanPath(perUserDir);
}

QString programDirectory() {
    return programDirectory(QCoreApplication::applicationDirPath(),
                            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString configurationPath(const QString& programDir) {
    return QDir(programDir).filePath(u"Vesk·Tessivane.ini"_s);
}

} // namespace vesk::ui
