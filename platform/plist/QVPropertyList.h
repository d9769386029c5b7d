#pragma once
// Property lists in XML and binary form, read from and written to QVariant trees: dictionaries
// (QVariantMap), arrays (QVariantList), texts, integers, reals, booleans, dates (QDateTime, UTC) and
// bytes (QByteArray). Values a property list cannot hold (nil, the null object, other types) and
// dates outside its range are refused with an error, never written half or changed.

#include "kit/QVError.h"

#include <QByteArray>
#include <QVariant>

class QVPropertyList {
public:
    enum class Format { Xml, Binary };

    // The encoded list; empty with `error` set on failure.
    static QByteArray serialize(const QVariant &value, Format format, QVError *error = nullptr);
    // Whether serialize would take the value (its types, dates in range, texts it can keep); false with `error`.
    static bool canHold(const QVariant &value, Format format, QVError *error = nullptr);
    // The value of XML or binary data (the form is detected); invalid with `error` set on failure.
    static QVariant parse(const QByteArray &data, QVError *error = nullptr, Format *format = nullptr);

    // Writes atomically: the old file stays whole when anything fails.
    static bool writeFile(const QString &path, const QVariant &value, Format format, QVError *error = nullptr);
    // Reads a regular file of at most kMaxFileBytes (links followed); a FIFO, a device or a larger file is an error.
    static QVariant readFile(const QString &path, QVError *error = nullptr, Format *format = nullptr);
    static constexpr qint64 kMaxFileBytes = qint64(64) * 1024 * 1024;
};
