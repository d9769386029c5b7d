#pragma once
// Reads keyed archives written by QVKeyedArchiver or by the platform's keyed archiver. Only the
// built-in classes and those of ArchiveClassRegistry are made; an archive naming any other class,
// with references out of range, cycles or a broken layout is refused with an error.

#include "kit/QVError.h"

#include <QByteArray>
#include <QHash>
#include <QRectF>
#include <QSet>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class QVKeyedUnarchiver {
public:
    // The root object; invalid with `error` set when the data is no readable archive.
    static QVariant unarchivedObject(const QByteArray &data, QVError *error = nullptr);
    // The same, making only objects of the listed classes: an archive naming any other class, even a built-in
    // one, is refused before that object is read. Texts, numbers and bytes standing as themselves pass.
    static QVariant unarchivedObject(const QByteArray &data, const QSet<QString> &allowedClasses,
                                     QVError *error = nullptr);

    // For decoders: the keys of the object being read.
    bool containsValue(const QString &key) const;
    QVariant decodeObject(const QString &key); // nil (invalid) for "$null" or a missing key
    // A real that is no whole number in the 64-bit range fails the archive (0).
    qint64 decodeInteger(const QString &key);
    QRectF decodeRect(const QString &key) const;
    QString className() const { return m_currentClass; }
    void failWithError(const QVError &error);

private:
    QVKeyedUnarchiver() = default;
    static QVariant unarchive(const QByteArray &data, const std::optional<QSet<QString>> &allowedClasses,
                              QVError *error);
    QVariant decodeReference(const QVariant &reference, int depth);
    QVariant decodeIndex(quint64 index, int depth);
    QVariant decodeBuiltIn(const QString &className, const QVariantMap &object, int depth, bool *handled);
    QVariantList decodeReferences(const QVariant &references, int depth);

    QVariantList m_objects;
    // Decoded objects with their expanded size: shared references are counted each time they are met, so
    // that an archive whose objects point twice to the next one is refused instead of growing without end.
    QHash<quint64, QPair<QVariant, quint64>> m_done;
    quint64 m_expanded = 0;
    QSet<quint64> m_inProgress;
    const QVariantMap *m_current = nullptr;
    QString m_currentClass;
    std::optional<QSet<QString>> m_allowedClasses;
    int m_depth = 0;
    QVError m_error;
};
