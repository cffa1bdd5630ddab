#pragma once

// What Qt needs to carry engine types in signals. Qt makes a metatype of every signal
// argument and gives it stream operators when it finds some; its generic one for
// enumerations does not compile for SiteId's 64-bit underlying type, so SiteId gets
// its own (ADL finds them in namespace vesk).

#include <QDataStream>

#include "config/site_list.h"

namespace vesk {

inline QDataStream& operator<<(QDataStream& out, SiteId id) { return out << quint64(id); }

inline QDataStream& operator>>(QDataStream& in, SiteId& id) {
    quint64 value = 0;
    in >> value;
    id = SiteId(value);
    return in;
}

} // namespace vesk
