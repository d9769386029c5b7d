#include "recognition/QVReceiptParserBank.h"

#include "kit/Log.h"
#include "kit/QVRegex.h"
#include "kit/String.h"

#include <QFile>
#include <QHash>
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

// The expression of each country's alternative, by upper-case country code. Searching with one expression of
// all 84 alternatives tried each at every position of a page; the scan below only asks the one country whose
// code stands at a position followed by a digit, with the same matches.
const QHash<QString, QVRegex> &countryExpressions()
{
    static const QHash<QString, QVRegex> expressions = [] {
        QHash<QString, QVRegex> map;
        for (const auto &[country, account] : kAlternatives)
            map.insert(QString::fromLatin1(country),
                       QVRegex(QVReceiptParserBank::alternativePattern(QString::fromLatin1(country),
                                                                       QString::fromLatin1(account)),
                               QVRegex::kDefaultOptions));
        return map;
    }();
    return expressions;
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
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

QString QVReceiptParserBank::alternativePattern(const QString &country, const QString &account)
{
    QStringList items = {country.mid(0, 1), country.mid(1, 1), QStringLiteral("\\d"), QStringLiteral("\\d")};
    for (const QString &part : account.split(QLatin1Char(' '))) {
        const int count = part.chopped(1).toInt();
        const QChar kind = part.back();
        const QString item = kind == QLatin1Char('n')   ? QStringLiteral("[0-9]")
                             : kind == QLatin1Char('a') ? QStringLiteral("[A-Z]")
                                                        : QStringLiteral("[0-9A-Za-z]");
        for (int i = 0; i < count; ++i)
            items.append(item);
    }
    QString pattern = QStringLiteral("(") + items.join(QLatin1Char('_')) + QStringLiteral(")");
    return pattern.replace(QLatin1Char('_'), QStringLiteral("\\s*"));
}

QString QVReceiptParserBank::ibanPattern()
{
    QStringList alternatives;
    for (const auto &[country, account] : kAlternatives)
        alternatives.append(alternativePattern(QString::fromLatin1(country), QString::fromLatin1(account)));
    return alternatives.join(QLatin1Char('|'));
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
    const QHash<QString, QVRegex> &expressions = countryExpressions();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i + 3 < size) {
        // A match starts with a country code, then (after any white space) a check digit; white space may
        // stand between any two characters.
        if (!isAsciiLetter(text.at(i))) {
            ++i;
            continue;
        }
        qsizetype second = i + 1;
        while (second < size && text.at(second).isSpace())
            ++second;
        if (second >= size || !isAsciiLetter(text.at(second))) {
            ++i;
            continue;
        }
        qsizetype next = second + 1;
        while (next < size && text.at(next).isSpace())
            ++next;
        // The digit first: it rules out most letter pairs without making their country code.
        if (next >= size || !text.at(next).isDigit()) {
            ++i;
            continue;
        }
        const QChar country[2] = {text.at(i).toUpper(), text.at(second).toUpper()};
        const auto expression = expressions.constFind(QString(country, 2));
        if (expression == expressions.constEnd()) {
            ++i;
            continue;
        }
        // The longest IBAN has 34 characters; white space between them may be long, so look well ahead.
        const QString window = text.mid(i, 34 * 16);
        QVRegexMatch match;
        expression->enumerateMatchesInString(window, QVRegex::Anchored, [&](const QVRegexMatch &m, bool *stop) {
            match = m;
            *stop = true;
        });
        const QVRegexMatch::Range whole = match.isValid() ? match.rangeAt(0) : QVRegexMatch::Range();
        if (!whole.isFound() || whole.start != 0 || whole.length == 0) {
            ++i;
            continue;
        }
        const TextRange range{i, whole.length};
        const QString iban = qv::stripAllBlanks(match.stringValue());
        if (block)
            block(text, range, iban);
        if (validateIBAN(iban)) {
            answer.append(QVariantMap{{QStringLiteral("iban"), iban},
                                      {QStringLiteral("account"), QString()},
                                      {QStringLiteral("bnc"), QString()},
                                      {QStringLiteral("valid"), 1},
                                      {QStringLiteral("range"), range.toString()}});
        }
        i = range.end();
    }
    return answer;
}
