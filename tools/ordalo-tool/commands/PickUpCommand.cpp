// pickup --library L --uid U (--amount A | --date YYYY-MM-DD) [--alt] [--shift] [--ctrl] [--focus KEY]: a click
// on the found amount (or date) of that value on the document's page, with those keys held (--focus: the key
// path's last part of the inspector field with the focus, "tax" being tax mode); then prints the document's
// gross, tax, tax lines ("line <rate>% <amount>") and date. Status 3 when the document has no such found value.
#include "ToolCommand.h"

#include "model/DocumentEntity.h"
#include "model/DocumentInfo.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVOrdaloSettings.h"
#include "model/TaxValueEntity.h"
#include "model/ValuePickUp.h"

#include "recognition/QVFoundDate.h"
#include "recognition/QVFoundNumber.h"

#include "platform/predicate/QVPredicate.h"

#include <algorithm>

namespace {
const QString kPickUpUsage = QStringLiteral(
    "pickup --library L --uid U (--amount A | --date YYYY-MM-DD) [--alt] [--shift] [--ctrl] [--focus KEY]");

// Prints "-" for a value that is not set.
QString text(const std::optional<QVDecimal> &value)
{
    return value ? value->stringValueWithPeriod() : QStringLiteral("-");
}

int runPickUp(const QStringList &args)
{
    QString library, uid, focus, amountText, dateText;
    Qt::KeyboardModifiers modifiers;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--library") && hasValue)
            library = args[++i];
        else if (arg == QLatin1String("--uid") && hasValue)
            uid = args[++i];
        else if (arg == QLatin1String("--amount") && hasValue)
            amountText = args[++i];
        else if (arg == QLatin1String("--date") && hasValue)
            dateText = args[++i];
        else if (arg == QLatin1String("--focus") && hasValue)
            focus = args[++i];
        else if (arg == QLatin1String("--alt"))
            modifiers |= Qt::AltModifier;
        else if (arg == QLatin1String("--shift"))
            modifiers |= Qt::ShiftModifier;
        else if (arg == QLatin1String("--ctrl"))
            modifiers |= Qt::ControlModifier;
        else
            return tool::usageError(kPickUpUsage);
    }
    // Both are parsed even when empty. The check requires exactly one of --amount or --date: equal
    // emptiness means both or neither were given.
    const QVDecimal amount = QVDecimal::fromString(amountText);
    const QDate day = QDate::fromString(dateText, Qt::ISODate);
    if (library.isEmpty() || uid.isEmpty() || amountText.isEmpty() == dateText.isEmpty() ||
        (!amountText.isEmpty() && amount.isNaN()) || (!dateText.isEmpty() && !day.isValid()))
        return tool::usageError(kPickUpUsage);
    return tool::withLibrary(library, [&](QVOrdaloLibrary &lib) {
        const auto found =
            qv::fetch(*lib.moc(), DocumentEntity::entityName(), QVPredicate::parse(QStringLiteral("uid == %@"), {uid}));
        if (!found || found->isEmpty()) {
            tool::err(QStringLiteral("no document %1 in %2").arg(uid, library));
            return 2;
        }
        auto &document = *static_cast<DocumentEntity *>(found->first());
        // The overlay that would be clicked: the first found value of that amount or day, as the page shows them.
        const QVariantMap info = DocumentInfo::infoObjectForKey(document, QStringLiteral("info")).toMap();
        QVFoundElementPtr element;
        QStringList offered;
        const QString listKey = amountText.isEmpty() ? QStringLiteral("dates") : QStringLiteral("numbers");
        // Every found value adds its text to offered, for the error message. Only the first one
        // equal to the asked amount or day is kept.
        for (const QVariant &value : info.value(listKey).toList()) {
            const QVFoundElementPtr candidate = qv::foundElement(value);
            if (const auto number = std::dynamic_pointer_cast<QVFoundNumber>(candidate)) {
                offered.append(number->decimalNumber().stringValueWithPeriod());
                if (!element && number->decimalNumber() == amount)
                    element = number;
            } else if (const auto date = std::dynamic_pointer_cast<QVFoundDate>(candidate)) {
                offered.append(date->date.date().toString(Qt::ISODate));
                if (!element && date->date.date() == day)
                    element = date;
            }
        }
        if (!element) {
            // The same value may be found several times, so duplicates are removed before listing.
            offered.removeDuplicates();
            tool::err(QStringLiteral("no found %1 %2 on document %3; found: %4")
                          .arg(amountText.isEmpty() ? QStringLiteral("date") : QStringLiteral("amount"),
                               amountText.isEmpty() ? dateText : amountText, uid,
                               offered.isEmpty() ? QStringLiteral("none") : offered.join(QStringLiteral(", "))));
            return 3;
        }
        const PickUpModes modes = PickUpModes::from(modifiers, focus);
        // With no library settings, the pick-up gets an empty list of tax rates.
        const QList<QVDecimal> rates = lib.settings() ? lib.settings()->taxRatesForAnalyze() : QList<QVDecimal>();
        ValuePickUp::apply(document, *element, modes, rates);
        tool::out(QStringLiteral("gross %1").arg(text(document.gross())));
        tool::out(QStringLiteral("tax %1").arg(text(document.tax())));
        QList<TaxValueEntity *> lines = document.taxValues();
        // Tax lines are sorted by rate, lowest first. A line without a rate sorts as a default
        // QVDecimal.
        std::sort(lines.begin(), lines.end(), [](const TaxValueEntity *a, const TaxValueEntity *b) {
            return a->percent().value_or(QVDecimal()) < b->percent().value_or(QVDecimal());
        });
        for (const TaxValueEntity *line : lines)
            tool::out(
                QStringLiteral("line %1% %2")
                    .arg(line->percent() ? line->percent()->toString() : QStringLiteral("-"), text(line->amount())));
        tool::out(QStringLiteral("date %1").arg(document.date().isValid() ? document.date().toString(Qt::ISODate)
                                                                          : QStringLiteral("-")));
        return 0;
    });
}
} // namespace

ORDALO_TOOL_COMMAND("pickup",
                    "pickup --library L --uid U (--amount A | --date YYYY-MM-DD) [--alt] [--shift] [--ctrl] "
                    "[--focus KEY]",
                    ToolApp::Core, runPickUp);
