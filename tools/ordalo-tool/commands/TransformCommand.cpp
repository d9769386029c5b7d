// transform [--locale NAME] CLASS forward|reverse VALUE: runs one value transformer, found by its class name, in
// a chosen locale ("de_CH"; the program's default otherwise). Forward values are read by the transformer's kind:
// decimals for the number kinds, ISO or free-text dates for the date kinds, comma-separated rates for tax rates,
// text otherwise. Results print as text; decimals plainly, dates in ISO 8601 (UTC), lists one item a line,
// "nil" for none.
#include "ToolCommand.h"

#include "values/QVDecimalTransformer.h"
#include "values/QVRelativeDateTransformer.h"
#include "values/QVShortDateTransformer.h"
#include "values/QVTaxRatesTransformer.h"
#include "values/QVValueTransformer.h"

#include "kit/Coercion.h"
#include "kit/Date.h"

#include <QLocale>

namespace {

const QString s_transformUsage = QStringLiteral("transform [--locale NAME] CLASS forward|reverse VALUE");

// Chooses how to read VALUE from the transformer's dynamic type. Date kinds try ISO 8601 first and
// fall back to human-readable text. For tax rates, "7.7, 2.5" becomes two decimals, 7.7 and 2.5;
// parts are trimmed and empty parts skipped. Other kinds get the text unchanged.
QVariant forwardArgument(const QVValueTransformer *transformer, const QString &text)
{
    if (dynamic_cast<const QVDecimalTransformer *>(transformer))
        return QVariant::fromValue(QVDecimal::fromString(text));
    if (dynamic_cast<const QVShortDateTransformer *>(transformer) ||
        dynamic_cast<const QVRelativeDateTransformer *>(transformer)) {
        const QDateTime iso = qv::dateFromISO8601String(text);
        return iso.isValid() ? iso : qv::dateFromHumanString(text);
    }
    if (dynamic_cast<const QVTaxRatesTransformer *>(transformer)) {
        QVariantList rates;
        const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &part : parts)
            rates.append(QVariant::fromValue(QVDecimal::fromString(part.trimmed())));
        return rates;
    }
    return text;
}

// Turns a result into output lines. Nil gives "nil", a date gives its ISO string, a map gives one
// "key: value" line per entry in the map's sorted key order, and a list gives one line per item.
// An empty list or map prints nothing.
QStringList transformPrintable(const QVariant &value)
{
    if (qv::isNil(value))
        return {QStringLiteral("nil")};
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return {qv::iso8601String(value.toDateTime())};
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        QStringList lines;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            lines.append(it.key() + QStringLiteral(": ") + qv::toString(it.value()));
        return lines;
    }
    if (value.metaType() == QMetaType::fromType<QVariantList>() ||
        value.metaType() == QMetaType::fromType<QStringList>()) {
        QStringList lines;
        const QVariantList list = value.toList();
        for (const QVariant &item : list)
            lines.append(qv::toString(item));
        return lines;
    }
    return {qv::toString(value)};
}

int runTransform(QStringList args)
{
    // --locale is recognised only as the first argument. It sets the process-wide default locale
    // before the lookup, so it applies to both directions.
    if (args.size() >= 2 && args.first() == QLatin1String("--locale")) {
        QLocale::setDefault(QLocale(args.at(1)));
        args = args.mid(2);
    }
    if (args.size() != 3)
        return tool::usageError(s_transformUsage);
    // An unknown class name prints the known names and returns status 2.
    QVValueTransformer *transformer = QVValueTransformer::valueTransformerForName(args.at(0));
    if (!transformer) {
        tool::err(QStringLiteral("unknown transformer %1; known: %2")
                      .arg(args.at(0), QVValueTransformer::classNames().join(QStringLiteral(", "))));
        return 2;
    }
    QVariant result;
    if (args.at(1) == QLatin1String("forward")) {
        result = transformer->transformedValue(forwardArgument(transformer, args.at(2)));
    } else if (args.at(1) == QLatin1String("reverse")) {
        // Reverse gets the raw text, with none of the forward reading by kind. Transformers that
        // do not allow reversing give status 1.
        if (!transformer->allowsReverseTransformation()) {
            tool::err(QStringLiteral("%1 does not read values back").arg(args.at(0)));
            return 1;
        }
        result = transformer->reverseTransformedValue(args.at(2));
    } else {
        return tool::usageError(s_transformUsage);
    }
    const QStringList lines = transformPrintable(result);
    for (const QString &line : lines)
        tool::out(line);
    return 0;
}

} // namespace

ORDALO_TOOL_COMMAND("transform", "transform [--locale NAME] CLASS forward|reverse VALUE", ToolApp::Core,
                    [](const QStringList &args) { return runTransform(args); });
