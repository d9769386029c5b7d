/*
 * Parses the "{location, length}" form with one static pattern that allows spaces but only digits,
 * so signs or any surrounding text give {0, 0}.
 */
#include "recognition/TextRange.h"

#include <QRegularExpression>

TextRange TextRange::fromString(const QString &text)
{
    static const QRegularExpression rx(QStringLiteral("^\\s*\\{\\s*(\\d+)\\s*,\\s*(\\d+)\\s*\\}\\s*$"));
    const QRegularExpressionMatch match = rx.match(text);
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toLongLong(), match.captured(2).toLongLong()};
}
