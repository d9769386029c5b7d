/*
 * Finds currency mentions with one cached expression built from the alias list, trying it only
 * where a quick character test allows a mention to start. Each match is turned into a code: a lone
 * "$" takes the caller's default currency when that currency writes dollars, otherwise the alias
 * table decides. A count per code picks the most frequent one, which is stored for currencyCode().
 * Each mention goes to the optional block and is appended as a dictionary.
 */
#include "recognition/QVReceiptParserCurrency.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"
#include "kit/QVRegex.h"
#include "kit/RegexProbe.h"
#include "recognition/PatternEscape.h"

#include <QHash>
#include <QSet>

namespace {

// Currencies for which a plain "$" means the library's default currency.
const QSet<QString> &dollarCodes()
{
    // Consulted only for a mention that is exactly "$"; a default outside this set leaves "$" to
    // the alias table, which gives USD.
    static const QSet<QString> codes = {
        QStringLiteral("ARS"), QStringLiteral("AUD"), QStringLiteral("BBD"), QStringLiteral("BMD"),
        QStringLiteral("BND"), QStringLiteral("BRL"), QStringLiteral("BSD"), QStringLiteral("BZD"),
        QStringLiteral("CAD"), QStringLiteral("CLP"), QStringLiteral("COP"), QStringLiteral("CUC"),
        QStringLiteral("CUP"), QStringLiteral("DOP"), QStringLiteral("FJD"), QStringLiteral("GYD"),
        QStringLiteral("HKD"), QStringLiteral("JMD"), QStringLiteral("KID"), QStringLiteral("KYD"),
        QStringLiteral("LRD"), QStringLiteral("MXN"), QStringLiteral("NAD"), QStringLiteral("NIO"),
        QStringLiteral("NZD"), QStringLiteral("SBD"), QStringLiteral("SGD"), QStringLiteral("SRD"),
        QStringLiteral("TTD"), QStringLiteral("TVD"), QStringLiteral("TWD"), QStringLiteral("USD"),
        QStringLiteral("UYU"), QStringLiteral("XCD"), QStringLiteral("ZWL")};
    return codes;
}

// Alias (lower case) → code, in the order the expression lists them.
const QList<QPair<QString, QString>> &aliases()
{
    // Both the expression and the lookup table are built from this list, so an alias added here is
    // found and mapped at once.
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("eur"), QStringLiteral("EUR")},     {QStringLiteral("euro"), QStringLiteral("EUR")},
        {QStringLiteral("euros"), QStringLiteral("EUR")},   {QStringLiteral("\u20AC"), QStringLiteral("EUR")},
        {QStringLiteral("usd"), QStringLiteral("USD")},     {QStringLiteral("$"), QStringLiteral("USD")},
        {QStringLiteral("us$"), QStringLiteral("USD")},     {QStringLiteral("chf"), QStringLiteral("CHF")},
        {QStringLiteral("sfr"), QStringLiteral("CHF")},     {QStringLiteral("gbp"), QStringLiteral("GBP")},
        {QStringLiteral("\u00A3"), QStringLiteral("GBP")},  {QStringLiteral("aud"), QStringLiteral("AUD")},
        {QStringLiteral("a$"), QStringLiteral("AUD")},      {QStringLiteral("au$"), QStringLiteral("AUD")},
        {QStringLiteral("\u00A5$a"), QStringLiteral("AUD")}};
    return list;
}

const QVRegex &currencyExpression()
{
    // Signs stand alone; a longer alias must not touch a letter on either side. The free-standing test is
    // made once for all words rather than once per word: at any one place only words that begin with the
    // letter there can match, so the matches are the same, found in a fraction of the time.
    static const QVRegex rx = [] {
        QStringList signs;
        QStringList words;
        for (const auto &[alias, code] : aliases())
            (alias.size() == 1 ? signs : words).append(qv::escapedPatternForString(alias));
        const QStringList pieces = {
            signs.join(QLatin1Char('|')),
            QStringLiteral("(?<![[:alpha:]])  # Currency should stand free\n(?:%1)  # Here we get EUR, USD, etc.\n"
                           "(?![[:alpha:]])   # Currency should stand free\n")
                .arg(words.join(QLatin1Char('|')))};
        QVRegex compiled(QStringLiteral("(%1)").arg(pieces.join(QLatin1Char('|'))), 19);
        QVAssertMsg(compiled.isValid(), QStringLiteral("!!(staticCurrencyRegularExpression)"));
        return compiled;
    }();
    return rx;
}

// Whether a mention may start at `position`: a sign, or (not after a letter) one of the longer aliases, compared as
// the expression compares them.
bool mayStartCurrency(const QString &text, qsizetype position)
{
    const char16_t unit = text.at(position).unicode();
    if (unit == u'$' || unit == u'\u20AC' || unit == u'\u00A3')
        return true;
    // An ASCII unit that is neither a sign nor a letter starts no alias; other non-ASCII units go
    // on to the caseless comparison, since they may fold into an alias.
    if (unit < 0x80 && !((unit | 0x20) >= u'a' && (unit | 0x20) <= u'z'))
        return false;
    // Mirrors the expression's lookbehind for ASCII letters only: in "xeur", position 1 is
    // refused; a non-ASCII letter before is left to the expression.
    if (position > 0 && text.at(position - 1).unicode() < 0x80 && text.at(position - 1).isLetter())
        return false;
    for (const auto &[alias, code] : aliases())
        if (alias.size() > 1 && RegexProbe::mayMatchCaseless(text, position, text.size(), alias))
            return true;
    return false;
}

} // namespace

QVariantList QVReceiptParserCurrency::findInText(const QString &text, bool ocr, const QString &defaultCurrency,
                                                 const Block &block)
{
    static const QHash<QString, QString> aliasTable = [] {
        QHash<QString, QString> table;
        for (const auto &[alias, code] : aliases())
            table.insert(alias, code);
        return table;
    }();

    QVariantList answer;
    QHash<QString, int> counts;
    int highest = 0;
    QString best;
    RegexProbe probe(currencyExpression(), text);
    probe.forEachMatch(
        0, text.size(), [&](qsizetype start) { return mayStartCurrency(text, start); },
        [&](const QVRegexMatch &match) {
            const QString mention = match.stringValue().toLower();
            // In OCR mode every single-character mention ("$", "€", "£") is dropped entirely: not
            // counted, not passed to the block, not appended.
            if (mention.isEmpty() || (ocr && mention.size() == 1))
                return;
            QString code;
            // With default "CAD", "$" becomes CAD; with default "EUR", it falls through to the
            // table and becomes USD.
            if (mention == QLatin1String("$") && dollarCodes().contains(defaultCurrency))
                code = defaultCurrency;
            else
                code = aliasTable.value(mention);
            if (!code.isEmpty()) {
                const int count = ++counts[code];
                // Strict comparison keeps the first code to reach a count: for "eur usd usd eur",
                // USD reaches 2 first and stays best.
                if (count > highest) {
                    highest = count;
                    best = code;
                }
            }
            const QVRegexMatch::Range whole = match.rangeAt(0);
            if (block)
                block(text, {whole.start, whole.length}, code);
            // A mention the table cannot map is still reported, with a null code, but is not
            // counted.
            answer.append(
                QVariantMap{{QStringLiteral("currencyCode"), code.isEmpty() ? qv::nullObject() : QVariant(code)}});
        });
    // Replaced on every call; stays empty when no mention was counted.
    m_currencyCode = best;
    return answer;
}
