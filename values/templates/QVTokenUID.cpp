/*
 * Renders an identifier for a name template: whole by default, or only its last six characters for
 * the "short" option. Nil gives an empty text.
 */
#include "values/templates/QVTokenUID.h"

#include "kit/Coercion.h"

QVariantList QVTokenUID::options() const
{
    return {
        optionEntry(QStringLiteral("long"), QStringLiteral("Long: %@")),
        optionEntry(QStringLiteral("short"), QStringLiteral("Short: %@")),
    };
}

QString QVTokenUID::stringForValue(const QVariant &value, const QString &option) const
{
    if (!value.isValid() || qv::isNullObject(value))
        return {};
    QString text = qv::toString(value);
    // right(6) returns the whole text when it has six characters or fewer.
    if (option == QLatin1String("short"))
        return text.right(6);
    return text;
}
