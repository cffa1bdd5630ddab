#pragma once

// The window's edge of the engine's text: engine strings are GBK (GB18030) bytes,
// Qt strings are UTF-16. Every widget text crosses here.

#include <QString>
#include <string>
#include <string_view>

#include "text/charset.h"

namespace vesk::ui {

inline QString fromGbk(std::string_view gbk) {
    const std::u16string u = GbkToUtf16(gbk);
    return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
}

inline std::string toGbk(const QString& text) { return Utf16ToGbk(text.toStdU16String()); }

} // namespace vesk::ui
