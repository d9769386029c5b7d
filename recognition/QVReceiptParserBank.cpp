#include "recognition/QVReceiptParserBank.h"

#include "kit/QVLog.h"
#include "kit/QVRegularExpression.h"
#include "kit/QVString.h"

#include <QFile>
#include <QJSEngine>
#include <QThreadStorage>

namespace {

// Country → account part in items: n digit, a letter, c letter or digit, each with its count. Costa Rica
// and Burundi follow the IBAN registry's current lengths (22 and 27 characters).
const QList<QPair<const char *, const char *>> kAlternatives = {
    {"AD", "8n 12c"},    {"AE", "19n"},        {"AL", "8n 16c"},     {"AT", "16n"},        {"AZ", "4a 20c"},
    {"BA", "16n"},       {"BE", "12n"},        {"BG", "4a 6n 8c"},   {"BH", "4a 14c"},     {"BR", "23n 1a 1c"},
    {"CH", "5n 12c"},    {"CR", "18n"},        {"CY", "8n 16c"},     {"CZ", "20n"},        {"DE", "18n"},
    {"DK", "14n"},       {"DO", "4a 20n"},     {"EE", "16n"},        {"ES", "20n"},        {"FI", "14n"},
    {"FO", "14n"},       {"FR", "10n 11c 2n"}, {"GB", "4a 14n"},     {"GE", "2a 16n"},     {"GI", "4a 15c"},
    {"GL", "14n"},       {"GR", "7n 16c"},     {"GT", "24c"},        {"HR", "17n"},        {"HU", "24n"},
    {"IE", "4a 14n"},    {"IL", "19n"},        {"IS", "22n"},        {"IT", "1a 10n 12c"}, {"KW", "4a 22c"},
    {"KZ", "3n 13c"},    {"LB", "4n 20c"},     {"LC", "4a 24n"},     {"LI", "5n 12c"},     {"LT", "16n"},
    {"LU", "3n 13c"},    {"LV", "4a 13c"},     {"MC", "10n 11c 2n"}, {"MD", "2a 18c"},     {"ME", "18n"},
    {"MK", "3n 10c 2n"}, {"MR", "23n"},        {"MT", "4a 5n 18c"},  {"MU", "4a 19n 3a"},  {"NL", "4a 10n"},
    {"NO", "11n"},       {"PK", "4a 16c"},     {"PL", "24n"},        {"PS", "4a 21c"},     {"PT", "21n"},
    {"RO", "4a 16c"},    {"RS", "18n"},        {"SA", "2n 18c"},     {"SE", "20n"},        {"SI", "15n"},
    {"SK", "20n"},       {"SM", "1a 10n 12c"}, {"ST", "21n"},        {"TL", "19n"},        {"TN", "20n"},
    {"TR", "6n 16c"},    {"VG", "4a 16n"},     {"XK", "16n"},        {"AO", "21n"},        {"BF", "23n"},
    {"BI", "23n"},       {"BJ", "24n"},        {"CI", "1a 23n"},     {"CM", "23n"},        {"CV", "21n"},
    {"DZ", "20n"},       {"IR", "22n"},        {"JO", "4a 4n 18c"},  {"MG", "23n"},        {"ML", "1a 23n"},
    {"MZ", "21n"},       {"QA", "4a 21c"},     {"SN", "1a 23n"},     {"UA", "25n"},
};

const QVRegex &ibanExpression()
{
    static const QVRegex rx(QVReceiptParserBank::ibanPattern(), QVRegex::kDefaultOptions);
    return rx;
}

// One engine per thread: QJSEngine is not thread-safe. QThreadStorage deletes it when the thread ends.
struct IbanEngine {
    QJSEngine engine;
    QJSValue check; // function(text) → boolean, catching anything the script throws
};

QThreadStorage<IbanEngine *> s_engines;

IbanEngine *engineForThisThread()
{
    if (!s_engines.hasLocalData()) {
        auto *holder = new IbanEngine;
        QFile file(QStringLiteral(":/recognition/resources/iban.js"));
        if (file.open(QIODevice::ReadOnly)) {
            const QString source = QString::fromUtf8(file.readAll());
            QStringList trace;
            const QJSValue result = holder->engine.evaluate(source, QStringLiteral("iban.js"), 1, &trace);
            if (result.isError() || !trace.isEmpty())
                QVLogError(QStringLiteral("The IBAN check script failed to load: %1").arg(result.toString()));
            holder->check = holder->engine.evaluate(
                QStringLiteral("(function (text) { try { return typeof IBAN === 'object' && !!IBAN.isValid(text); } "
                               "catch (e) { return false; } })"));
        } else {
            QVLogError(QStringLiteral("The IBAN check script cannot be read"));
        }
        s_engines.setLocalData(holder);
    }
    return s_engines.localData();
}

} // namespace

QString QVReceiptParserBank::ibanPattern()
{
    QStringList alternatives;
    for (const auto &[country, account] : kAlternatives) {
        QStringList items = {QString(QLatin1Char(country[0])), QString(QLatin1Char(country[1])), QStringLiteral("\\d"),
                             QStringLiteral("\\d")};
        for (const QString &part : QString::fromLatin1(account).split(QLatin1Char(' '))) {
            const int count = part.chopped(1).toInt();
            const QChar kind = part.back();
            const QString item = kind == QLatin1Char('n')   ? QStringLiteral("[0-9]")
                                 : kind == QLatin1Char('a') ? QStringLiteral("[A-Z]")
                                                            : QStringLiteral("[0-9A-Za-z]");
            for (int i = 0; i < count; ++i)
                items.append(item);
        }
        alternatives.append(QStringLiteral("(") + items.join(QLatin1Char('_')) + QStringLiteral(")"));
    }
    return alternatives.join(QLatin1Char('|')).replace(QLatin1Char('_'), QStringLiteral("\\s*"));
}

bool QVReceiptParserBank::validateIBAN(const QString &text)
{
    IbanEngine *holder = engineForThisThread();
    if (!holder->check.isCallable())
        return false;
    const QJSValue result = holder->check.call({QJSValue(text)});
    return !result.isError() && result.toBool();
}

QVariantList QVReceiptParserBank::findBankInfoInText(const QString &text, const Block &block) const
{
    QVariantList answer;
    ibanExpression().enumerateMatchesInString(text, [&](const QVRegexMatch &match, bool *) {
        const QVRegexMatch::Range whole = match.rangeAt(0);
        const QVTextRange range{whole.start, whole.length};
        const QString iban = qv::stripAllBlanks(match.stringValue());
        if (block)
            block(text, range, iban);
        if (!validateIBAN(iban))
            return;
        answer.append(QVariantMap{{QStringLiteral("iban"), iban},
                                  {QStringLiteral("account"), QString()},
                                  {QStringLiteral("bnc"), QString()},
                                  {QStringLiteral("valid"), 1},
                                  {QStringLiteral("range"), range.toString()}});
    });
    return answer;
}
