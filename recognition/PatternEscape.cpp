/*
 * Prefixes a backslash to each character that is not a letter, digit or underscore; reserving
 * twice the length covers the case where every character is escaped.
 */
#include "recognition/PatternEscape.h"

namespace qv {

QString escapedPatternForString(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

} // namespace qv
