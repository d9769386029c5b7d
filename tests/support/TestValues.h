#pragma once
// What many tests write: a QString in GoogleTest's messages as its quoted text, a decimal from its text.

#include "kit/QVDecimal.h"

#include <QString>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

inline QVDecimal dec(const char *text)
{
    return QVDecimal::fromString(QString::fromLatin1(text));
}
