/*
 * Turns a variant into display text. Booleans become 1 or 0, numbers take their shortest exact
 * form (0.1 stays 0.1) and date-times are shown in UTC. Lists become (a, b) and maps become {k =
 * v; } in key order, with nested values described the same way.
 */
#include "print/PrintValueDescription_p.h"

#include "print/PrintAttributedString.h"

#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>

namespace pagewell {

QString valueDescription(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
        // The value is converted to UTC first, so the literal +0000 in the format is true.
        return value.toDateTime().toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList parts;
        const QVariantList list = value.toList();
        for (const QVariant &item : list)
            parts.append(valueDescription(item));
        return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    case QMetaType::QVariantMap: {
        QString text = QStringLiteral("{");
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            text += it.key() + QStringLiteral(" = ") + valueDescription(it.value()) + QStringLiteral("; ");
        return text + QStringLiteral("}");
    }
    default:
        break;
    }
    // Custom types get here past the switch: attributed strings give their bare text, other
    // convertible types their string form, and the rest their QDebug output without quotes or
    // spaces.
    if (value.typeId() == qMetaTypeId<PrintAttributedString>())
        return value.value<PrintAttributedString>().text();
    if (value.canConvert<QString>())
        return value.toString();
    QString text;
    QDebug(&text).nospace().noquote() << value;
    return text;
}

} // namespace pagewell
