#pragma once

// What the window tests share: controls found by their names, and a configuration
// file in a temporary folder of its own that a test can close and open again.

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <QtGlobal>
#include <memory>

#include "config/config_file.h"
#include "ui/shared/qt_text.h"

namespace vesk::ui::test {

template <class W>
W* control(QWidget& window, const char* name) {
    auto* w = window.findChild<W*>(QString::fromUtf8(name));
    if (!w) qFatal("no control %s", name);
    return w;
}

class ConfigFolder {
public:
    // A store on the same file each time; nullptr when it cannot be opened.
    std::unique_ptr<ConfigFile> open() const {
        auto file = std::make_unique<ConfigFile>();
        if (file->open(toGbk(dir_.filePath(QStringLiteral("test.ini")))) != ConfigOpenResult::Opened) return nullptr;
        return file;
    }
    // Removes the file and its side files.
    void clear() const {
        QFile::remove(dir_.filePath(QStringLiteral("test.ini")));
        QDir(dir_.filePath(QStringLiteral("inibin"))).removeRecursively();
    }

private:
    QTemporaryDir dir_;
};

} // namespace vesk::ui::test
