// tax-check --gross G --total T [--detail RATE:AMOUNT ...] --rates R,R...: the inspector's tax plausibility
// check on those figures; prints "plausible", or the hint that the tax pane shows (status 1), as the pane shows it:
// in the program's language, its numbers as the user's locale writes them. The figures given are read with a point.
#include "ToolCommand.h"

#include "window/inspector/TaxPlausibility.h"

namespace {
const QString kTaxCheckUsage = QStringLiteral(
    "tax-check [--gross G] [--total T] [--detail RATE:AMOUNT ...] --rates R,R... (decimals with a point)");

bool readDecimal(const QString &text, QVDecimal &into)
{
    into = QVDecimal::fromString(text);
    return !into.isNaN();
}

int runTaxCheck(const QStringList &args)
{
    TaxPlausibility check;
    bool rates = false;
    if (args.size() % 2 != 0)
        return tool::usageError(kTaxCheckUsage);
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        const QString &arg = args[i];
        const QString &value = args[i + 1];
        QVDecimal number;
        if (arg == QLatin1String("--gross") && readDecimal(value, number)) {
            check.gross = number;
        } else if (arg == QLatin1String("--total") && readDecimal(value, number)) {
            check.total = number;
        } else if (arg == QLatin1String("--detail")) {
            const QStringList parts = value.split(u':');
            QVDecimal rate, amount;
            if (parts.size() != 2 || !readDecimal(parts.at(0), rate) || !readDecimal(parts.at(1), amount))
                return tool::usageError(kTaxCheckUsage);
            check.details.append({amount, rate});
        } else if (arg == QLatin1String("--rates")) {
            rates = true;
            for (const QString &part : value.split(u',', Qt::SkipEmptyParts)) {
                if (!readDecimal(part, number))
                    return tool::usageError(kTaxCheckUsage);
                check.rates.append(number);
            }
        } else {
            return tool::usageError(kTaxCheckUsage);
        }
    }
    if (!rates)
        return tool::usageError(kTaxCheckUsage);
    const QString hint = check.hint();
    tool::out(hint.isNull() ? QStringLiteral("plausible") : hint);
    return hint.isNull() ? 0 : 1;
}
} // namespace

ORDALO_TOOL_COMMAND("tax-check", "tax-check [--gross G] [--total T] [--detail RATE:AMOUNT ...] --rates R,R...",
                    ToolApp::Core, runTaxCheck);
