#include "recognition/QVDataDetector.h"

#include "kit/QVRegex.h"
#include "kit/RegexProbe.h"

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

// Street line: words, then a house number (with an optional letter); then the next line: a four- or
// five-digit postcode (optionally with a country prefix such as "D-") and a town.
const QVRegex &europeanAddressExpression()
{
    static const QVRegex rx(
        QStringLiteral(
            "^[ \\t]*(?<street>[[:alpha:]][[:alpha:]. \\-']{2,40}?[ \\t]+\\d{1,4}[ \\t]?[a-z]?)[ \\t]*\\n"
            "[ \\t]*(?:[A-Z]{1,2}[ \\t]?-[ \\t]?)?(?<zip>\\d{4,5})[ \\t]+(?<city>[[:alpha:]][[:alpha:] .\\-]{1,40}?)"
            "[ \\t]*$"),
        QVRegex::AnchorsMatchLines);
    return rx;
}

// "Town, ST 12345": searched only on lines where the tail ", ST 12345" stands, as trying the town part at
// every position of a long text is slow; a match never spans lines, so the matches are the same.
const QVRegex &usAddressTailExpression()
{
    static const QVRegex rx(QStringLiteral(",[ \\t]*[A-Z]{2}[ \\t]+\\d{5}"), 0);
    return rx;
}

const QVRegex &usAddressExpression()
{
    static const QVRegex rx(QStringLiteral("(?<uscity>[[:alpha:]][[:alpha:] .]{1,30}),[ \\t]*(?<state>[A-Z]{2})[ \\t]+"
                                           "(?<uszip>\\d{5}(?:-\\d{4})?)(?!\\d)"),
                            0);
    return rx;
}

bool isLinkAddressUnit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_' ||
           u == '%' || u == '+' || u == '-';
}

// Whether a link or mail address may start at `position`: "http" or "www.", or the start of a run of address
// characters that reaches an "@". Letters that are not ASCII are left to the expression (its classes and words
// take every case, as folding gives them), so that it is tried wherever it may match.
bool mayStartLink(const QString &text, qsizetype position)
{
    const QChar c = text.at(position);
    if (c.unicode() >= 0x80)
        return RegexProbe::mayFoldIntoAscii(c);
    if (RegexProbe::mayMatchCaseless(text, position, text.size(), u"http") ||
        RegexProbe::mayMatchCaseless(text, position, text.size(), u"www."))
        return true;
    if (!isLinkAddressUnit(c) || (position > 0 && isLinkAddressUnit(text.at(position - 1))))
        return false;
    qsizetype i = position + 1;
    while (i < text.size() && (isLinkAddressUnit(text.at(i)) ||
                               (text.at(i).unicode() >= 0x80 && RegexProbe::mayFoldIntoAscii(text.at(i)))))
        ++i;
    return i < text.size() && text.at(i) == QLatin1Char('@');
}

// A detected date starts with a year of this or the last century: "19" or "20".
bool mayStartDetectedDate(const QString &text, qsizetype position)
{
    const QChar c = text.at(position);
    if (position + 1 >= text.size() || (c != QLatin1Char('1') && c != QLatin1Char('2')))
        return false;
    return text.at(position + 1) == (c == QLatin1Char('1') ? QLatin1Char('9') : QLatin1Char('0'));
}

bool isDetectorLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool mayBeDetectorDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c.unicode() >= 0x80;
}

// Whether a street line may start at `position` (a line's start): a line of letters, blanks, dots, dashes,
// apostrophes and the house number's digits up to its line feed, and a digit of the postcode early on the next line.
// Units that are not ASCII are left to the expression.
bool mayStartEuropeanAddress(const QString &text, qsizetype position)
{
    if (position > 0 && !isDetectorLineBreak(text.at(position - 1)))
        return false;
    qsizetype i = position;
    bool digit = false;
    for (; i < text.size() && text.at(i) != QLatin1Char('\n'); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() >= 0x80 || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            digit = true;
            continue;
        }
        if (!c.isLetter() && c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('.') &&
            c != QLatin1Char('-') && c != QLatin1Char('\''))
            return false;
    }
    if (!digit || i >= text.size())
        return false;
    // The postcode: after blanks, and a country prefix of at most five units (two letters, a dash and a blank each
    // side of it).
    qsizetype zip = i + 1;
    while (zip < text.size() && (text.at(zip) == QLatin1Char(' ') || text.at(zip) == QLatin1Char('\t')))
        ++zip;
    for (qsizetype k = zip; k < text.size() && k <= zip + 5; ++k)
        if (mayBeDetectorDigit(text.at(k)))
            return true;
    return false;
}

} // namespace

QList<QVDataDetector::Match> QVDataDetector::matchesInString(const QString &text) const
{
    QList<Match> matches;
    // Tried only where a link may start: most of a page's words start none and reach no "@".
    RegexProbe links(linkExpression(), text);
    links.forEachMatch(
        0, text.size(), [&](qsizetype start) { return mayStartLink(text, start); },
        [&](const QVRegexMatch &m) {
            Match match;
            match.kind = Kind::Link;
            match.range = {m.rangeAt(0).start, m.rangeAt(0).length};
            match.link = m.stringValue();
            matches.append(match);
        });
    RegexProbe(dateExpression(), text)
        .forEachMatch(
            0, text.size(), [&](qsizetype start) { return mayStartDetectedDate(text, start); },
            [&](const QVRegexMatch &m) {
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
    RegexProbe(europeanAddressExpression(), text)
        .forEachMatch(
            0, text.size(), [&](qsizetype start) { return mayStartEuropeanAddress(text, start); },
            [&](const QVRegexMatch &m) {
                Match match;
                match.kind = Kind::Address;
                match.range = {m.rangeAt(0).start, m.rangeAt(0).length};
                match.addressComponents = {{QStringLiteral("Street"), m[QStringLiteral("street")].simplified()},
                                           {QStringLiteral("ZIP"), m[QStringLiteral("zip")]},
                                           {QStringLiteral("City"), m[QStringLiteral("city")].simplified()}};
                matches.append(match);
            });
    qsizetype searchedUpTo = -1;
    usAddressTailExpression().enumerateMatchesInString(text, [&](const QVRegexMatch &tail, bool *) {
        const qsizetype at = tail.rangeAt(0).start;
        if (at < searchedUpTo)
            return;
        const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), at) + 1;
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), at);
        if (lineEnd < 0)
            lineEnd = text.size();
        searchedUpTo = lineEnd;
        const QString line = text.mid(lineStart, lineEnd - lineStart);
        usAddressExpression().enumerateMatchesInString(line, [&](const QVRegexMatch &m, bool *) {
            Match match;
            match.kind = Kind::Address;
            match.range = {lineStart + m.rangeAt(0).start, m.rangeAt(0).length};
            match.addressComponents = {{QStringLiteral("City"), m[QStringLiteral("uscity")].simplified()},
                                       {QStringLiteral("State"), m[QStringLiteral("state")]},
                                       {QStringLiteral("ZIP"), m[QStringLiteral("uszip")]}};
            matches.append(match);
        });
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
