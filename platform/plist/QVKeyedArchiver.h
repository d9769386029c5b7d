#pragma once
// Writes an object graph as a keyed archive: a binary property list with "$archiver"
// ("NSKeyedArchiver"), "$version" (100000), "$top" ({"root": UID}) and "$objects" (index 0 is "$null"),
// each object a dictionary of its coder keys plus "$class", a UID of {"$classname", "$classes"}.
// Texts, numbers and bytes stand in "$objects" as themselves; maps, lists, dates, decimals, URLs and
// the null object use the platform's class names and keys (NSDictionary "NS.keys"/"NS.objects",
// NSArray "NS.objects", NSDate "NS.time", NSDecimalNumber, NSURL, NSNull); other values go through
// the encoders of ArchiveClassRegistry.

#include "kit/QVError.h"

#include <QByteArray>
#include <QHash>
#include <QRectF>
#include <QVariant>
#include <QVariantMap>

class QVKeyedArchiver {
public:
    // The archive of `rootObject`; empty with `error` set when any value cannot be archived.
    static QByteArray archivedData(const QVariant &rootObject, QVError *error = nullptr);

    // For encoders: the keys of the object being written.
    void encodeObject(const QVariant &value, const QString &key); // nil is written as the "$null" reference
    void encodeInteger(qint64 value, const QString &key);
    // As the platform writes rectangles: the text "{{x, y}, {w, h}}".
    void encodeRect(const QRectF &rect, const QString &key);
    void failWithError(const QVError &error);

private:
    QVKeyedArchiver() = default;
    quint64 encodeValue(const QVariant &value, int depth);
    quint64 classReference(const QString &className, const QStringList &chain);
    quint64 reserve();

    QVariantList m_objects;
    QHash<QString, quint64> m_strings;
    QHash<QString, quint64> m_classes;
    QVariantMap *m_current = nullptr; // keys of the object an encoder is writing
    int m_depth = 0;
    QVError m_error;
};
