#pragma once
// A range of UTF-16 units in a text (location and length), with the text form "{location, length}" in
// which ranges are kept in dictionaries and lists.

#include <QString>
#include <QtGlobal>

struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool operator==(const TextRange &other) const = default;

    // Shares at least one unit with `other`.
    bool intersects(const TextRange &other) const
    {
        return qMin(end(), other.end()) - qMax(location, other.location) > 0;
    }

    QString toString() const { return QStringLiteral("{%1, %2}").arg(location).arg(length); }
    // Reads "{3, 4}"; a text that is no range answers {0, 0}.
    static TextRange fromString(const QString &text);
};
