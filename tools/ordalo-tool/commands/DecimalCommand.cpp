// decimal OPERATION ARGS...: runs one operation of the kit's decimal and prints the result as plain text
// ("nil" where the operation answers none). Arguments are decimal texts; "NaN" passes not-a-number.
#include "ToolCommand.h"

#include "kit/DecimalSum.h"
#include "kit/QVDecimal.h"

#include <functional>
#include <map>
#include <optional>

namespace {

// Printed for an unknown operation or a wrong argument count; round and from-cents are listed
// apart because their later arguments are not decimals.
const QString kDecimalUsage =
    QStringLiteral("decimal add|sum|sub|mul|div|compare A B | round VALUE PLACES [plain|down|up|bankers] | "
                   "two-digits|text-period|text-comma|key|cents|integer|is-true|parse VALUE | from-cents CENTS | "
                   "tax-from-gross|net-from-gross GROSS RATE | tax-from-net|gross-from-net NET RATE | "
                   "rate-from-gross GROSS TAX | net-from-tax TAX RATE");

using Args = QList<QVDecimal>;

// Used by the operations whose kit call returns an optional, so an absent answer prints as "nil"
// rather than failing.
QString orNil(const std::optional<QVDecimal> &value)
{
    return value ? value->toString() : QStringLiteral("nil");
}

// arity counts the decimal arguments after the operation name; runDecimal demands exactly arity +
// 1 words, so "add 1" (two words) is a usage error.
struct Operation {
    int arity;
    std::function<QString(const Args &)> run;
};

// A function-local static builds the table once, on first use; round and from-cents are handled
// before the lookup because their arguments are not all decimals.
const std::map<QString, Operation> &operations()
{
    static const std::map<QString, Operation> s_operations{
        {QStringLiteral("add"), {2, [](const Args &a) { return (a[0] + a[1]).toString(); }}},
        // The sums the program shows: every digit, where "add" rounds to the decimal's 38.
        {QStringLiteral("sum"), {2, [](const Args &a) { return (DecimalSum(a[0]) + a[1]).toString(); }}},
        {QStringLiteral("sub"), {2, [](const Args &a) { return (a[0] - a[1]).toString(); }}},
        {QStringLiteral("mul"), {2, [](const Args &a) { return (a[0] * a[1]).toString(); }}},
        {QStringLiteral("div"), {2, [](const Args &a) { return (a[0] / a[1]).toString(); }}},
        {QStringLiteral("compare"), {2, [](const Args &a) { return QString::number(a[0].compare(a[1])); }}},
        {QStringLiteral("parse"), {1, [](const Args &a) { return a[0].toString(); }}},
        {QStringLiteral("two-digits"), {1, [](const Args &a) { return a[0].twoDigits().toString(); }}},
        {QStringLiteral("text-period"), {1, [](const Args &a) { return a[0].stringValueWithPeriod(); }}},
        {QStringLiteral("text-comma"), {1, [](const Args &a) { return a[0].stringValueWithComma(); }}},
        {QStringLiteral("key"), {1, [](const Args &a) { return a[0].key(); }}},
        {QStringLiteral("cents"), {1, [](const Args &a) { return QString::number(a[0].amountIntegerValue()); }}},
        {QStringLiteral("integer"), {1, [](const Args &a) { return QString::number(a[0].integerValue()); }}},
        {QStringLiteral("is-true"),
         {1, [](const Args &a) { return a[0].isTrue() ? QStringLiteral("YES") : QStringLiteral("NO"); }}},
        {QStringLiteral("tax-from-gross"), {2, [](const Args &a) { return orNil(a[0].taxFromGrossWithRate(a[1])); }}},
        {QStringLiteral("net-from-gross"), {2, [](const Args &a) { return orNil(a[0].netFromGrossWithRate(a[1])); }}},
        {QStringLiteral("tax-from-net"), {2, [](const Args &a) { return a[0].taxFromNetWithRate(a[1]).toString(); }}},
        {QStringLiteral("gross-from-net"),
         {2, [](const Args &a) { return a[0].grossFromNetWithRate(a[1]).toString(); }}},
        {QStringLiteral("rate-from-gross"),
         {2, [](const Args &a) { return a[0].rateFromGrossWithTax(a[1]).toString(); }}},
        {QStringLiteral("net-from-tax"), {2, [](const Args &a) { return orNil(a[0].netFromTaxWithRate(a[1])); }}},
    };
    return s_operations;
}

// Takes either a number or a name in any case; both map onto plain 0, down 1, up 2 and bankers 3,
// cast straight to the enum. For example, "Up" gives 2, "3" gives bankers, and "7" or "-1" give
// nullopt.
std::optional<QVDecimal::RoundingMode> roundingMode(const QString &name)
{
    static const QStringList s_names{QStringLiteral("plain"), QStringLiteral("down"), QStringLiteral("up"),
                                     QStringLiteral("bankers")};
    bool isNumber = false;
    int index = name.toInt(&isNumber);
    if (!isNumber)
        index = int(s_names.indexOf(name.toLower()));
    if (index < 0 || index > 3)
        return std::nullopt;
    return static_cast<QVDecimal::RoundingMode>(index);
}

// fromString yields NaN for unreadable text, so NaN is kept only when the trimmed text itself says
// NaN in any case: " nan " passes not-a-number, while "abc" prints an error and yields nullopt.
std::optional<QVDecimal> readDecimal(const QString &text)
{
    const QVDecimal value = QVDecimal::fromString(text);
    if (value.isNaN() && text.trimmed().compare(QStringLiteral("NaN"), Qt::CaseInsensitive) != 0) {
        tool::err(QStringLiteral("decimal: not a number: \"%1\"").arg(text));
        return std::nullopt;
    }
    return value;
}

int runDecimal(const QStringList &args)
{
    if (args.isEmpty())
        return tool::usageError(kDecimalUsage);
    const QString &name = args.at(0);
    if (name == QStringLiteral("round")) {
        bool placesOk = false;
        // Places and mode are checked before the value is read, so a bad shape is a usage error,
        // while a bad VALUE gives status 1. With three words the mode is Plain; a fourth must name
        // a valid mode.
        const int places = args.size() >= 3 ? args.at(2).toInt(&placesOk) : 0;
        const auto mode = args.size() == 4 ? roundingMode(args.at(3)) : QVDecimal::RoundingMode::Plain;
        if (args.size() < 3 || args.size() > 4 || !placesOk || !mode)
            return tool::usageError(kDecimalUsage);
        const std::optional<QVDecimal> value = readDecimal(args.at(1));
        if (!value)
            return 1;
        tool::out(value->roundedToDecimalPlaces(places, *mode).toString());
        return 0;
    }
    if (name == QStringLiteral("from-cents")) {
        bool ok = false;
        // Cents must be a whole 64-bit number and the only argument; ok stays false for any other
        // word count, which makes it a usage error.
        const qint64 cents = args.size() == 2 ? args.at(1).toLongLong(&ok) : 0;
        if (!ok)
            return tool::usageError(kDecimalUsage);
        tool::out(QVDecimal::fromAmountInteger(cents).toString());
        return 0;
    }
    // An unknown name and a wrong word count both give the usage text, and the table's arity
    // decides the count.
    const auto found = operations().find(name);
    if (found == operations().end() || args.size() != found->second.arity + 1)
        return tool::usageError(kDecimalUsage);
    Args values;
    // Arguments are parsed in order, and the first unreadable one stops the run with status 1
    // after its own message, so run() always gets exactly arity values.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const std::optional<QVDecimal> value = readDecimal(args.at(i));
        if (!value)
            return 1;
        values.append(*value);
    }
    tool::out(found->second.run(values));
    return 0;
}

} // namespace

ORDALO_TOOL_COMMAND("decimal",
                    "decimal OPERATION ARGS...  (add sub mul div compare round two-digits text-period "
                    "text-comma key cents integer from-cents is-true parse tax-from-gross net-from-gross "
                    "tax-from-net gross-from-net rate-from-gross net-from-tax)",
                    ToolApp::Core, runDecimal);
