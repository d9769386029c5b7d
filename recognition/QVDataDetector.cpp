#include "recognition/QVDataDetector.h"

#include "kit/QVRegularExpression.h"

#include <algorithm>

namespace {

const QVRegex &linkExpression()
{
    // Trailing punctuation of a sentence is not part of the address.
    static const QVRegex rx(QStringLiteral("(?:https?://|www\\.)[^\\s<>\"]*[^\\s<>\".,;:!?)\\]'] |"
                                           "(?<![a-z0-9._%+\\-])[a-z0-9._%+\\-]+@[a-z0-9.\\-]+\\.[a-z]{2,}"),
                            QVRegex::kDefaultOptions);
    return rx;
}

const QVRegex &dateExpression()
{
    static const QVRegex rx(
        QStringLiteral("(?<![\\d./])(?<year>(?:19|20)\\d\\d) \\s* [/.] \\s* (?<month>0?[1-9]|1[012])"
                       " \\s* [/.] \\s* (?<day>0?[1-9]|[12]\\d|3[01]) (?![\\d.]\\d)"),
        QVRegex::kDefaultOptions);
    return rx;
}

const QVRegex &addressExpression()
{
    // Street line: words, then a house number (with an optional letter); then the next line: a four- or
    // five-digit postcode (optionally with a country prefix such as "D-") and a town.
    static const QVRegex rx(
        QStringLiteral("^[ \\t]*(?<street>[[:alpha:]][[:alpha:]. \\-']{2,40}?[ \\t]+\\d{1,4}[ \\t]?[a-z]?)[ \\t]*\\n"
                       "[ \\t]*(?:[A-Z]{1,2}[ \\t]?-[ \\t]?)?(?<zip>\\d{4,5})[ \\t]+(?<city>[[:alpha:]][[:alpha:] "
                       ".\\-]{1,40}?)[ \\t]*$"
                       "|(?<uscity>[[:alpha:]][[:alpha:] .]{1,30}),[ \\t]*(?<state>[A-Z]{2})[ "
                       "\\t]+(?<uszip>\\d{5}(?:-\\d{4})?)(?!\\d)"),
        QVRegex::AnchorsMatchLines);
    return rx;
}

} // namespace

QList<QVDataDetector::Match> QVDataDetector::matchesInString(const QString &text) const
{
    QList<Match> matches;
    linkExpression().enumerateMatchesInString(text, [&](const QVRegexMatch &m, bool *) {
        Match match;
        match.kind = Kind::Link;
        match.range = {m.rangeAt(0).start, m.rangeAt(0).length};
        match.link = m.stringValue();
        matches.append(match);
    });
    dateExpression().enumerateMatchesInString(text, [&](const QVRegexMatch &m, bool *) {
        const QDate date(m[QStringLiteral("year")].toInt(), m[QStringLiteral("month")].toInt(),
                         m[QStringLiteral("day")].toInt());
        if (!date.isValid())
            return;
        Match match;
        match.kind = Kind::Date;
        match.range = {m.rangeAt(0).start, m.rangeAt(0).length};
        match.date = date.startOfDay().addSecs(12 * 3600); // a detected date without time stands at noon
        matches.append(match);
    });
    addressExpression().enumerateMatchesInString(text, [&](const QVRegexMatch &m, bool *) {
        Match match;
        match.kind = Kind::Address;
        match.range = {m.rangeAt(0).start, m.rangeAt(0).length};
        if (!m[QStringLiteral("zip")].isEmpty()) {
            match.addressComponents = {{QStringLiteral("Street"), m[QStringLiteral("street")].simplified()},
                                       {QStringLiteral("ZIP"), m[QStringLiteral("zip")]},
                                       {QStringLiteral("City"), m[QStringLiteral("city")].simplified()}};
        } else {
            match.addressComponents = {{QStringLiteral("City"), m[QStringLiteral("uscity")].simplified()},
                                       {QStringLiteral("State"), m[QStringLiteral("state")]},
                                       {QStringLiteral("ZIP"), m[QStringLiteral("uszip")]}};
        }
        matches.append(match);
    });
    // Overlapping matches: the earlier one wins, like a detector scanning once through the text.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const Match &a, const Match &b) { return a.range.location < b.range.location; });
    QList<Match> result;
    for (const Match &match : std::as_const(matches)) {
        if (!result.isEmpty() && result.last().range.intersects(match.range))
            continue;
        result.append(match);
    }
    return result;
}

QString QVDataDetector::addressDescription(const QVariantMap &c)
{
    QStringList parts;
    const QString street = c.value(QStringLiteral("Street")).toString();
    if (!street.isEmpty())
        parts.append(street);
    const QString zip = c.value(QStringLiteral("ZIP")).toString();
    const QString city = c.value(QStringLiteral("City")).toString();
    const QString state = c.value(QStringLiteral("State")).toString();
    if (!state.isEmpty())
        parts.append(QStringLiteral("%1, %2 %3").arg(city, state, zip));
    else
        parts.append(QStringLiteral("%1 %2").arg(zip, city).trimmed());
    return parts.join(QStringLiteral(", "));
}
