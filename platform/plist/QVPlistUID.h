#pragma once
// A property list's UID value: the object reference of keyed archives. Plain property lists never hold one.

#include <QMetaType>

struct QVPlistUID {
    quint64 value = 0;
    bool operator==(const QVPlistUID &other) const = default;
};
Q_DECLARE_METATYPE(QVPlistUID)
