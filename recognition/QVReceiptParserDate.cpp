#include "recognition/QVReceiptParserDate.h"

#include "kit/Assert.h"
#include "kit/QVRegex.h"
#include "kit/RegexProbe.h"
#include "recognition/PatternEscape.h"

#include <QBitArray>
#include <QHash>
#include <QVarLengthArray>

#include <algorithm>

namespace {

const QString kMonthNames = QStringLiteral(
    "Jan,Jän,Januar,Jänner,Janner,January;Feb,Februar,February;Mar,Mär,Mrz,März,Marz,March;Apr,April;Mai,May;"
    "Jun,Juni,Juno,June;Jul,Juli,July,Julei;Aug,August;Sep,Sept,September;0kt,Okt,Oct,Oktober,October;"
    "Nov,November;Dez,Dec,Dezember,December");

constexpr int kPatternCount = 10;

} // namespace

struct DateTables {
    int currentYear = 0;
    QHash<QString, int> months; // lower-cased name → month
    QStringList lowerNames;     // every name lower-cased, for the quick test of where a date may stand
    QBitArray nameStarts;       // the ASCII units (lower case) a lower-cased name starts with
    QVRegex dayFirst;
    QVRegex monthFirst;
};

namespace {

QVRegex buildExpression(const QStringList &patterns, const QList<QPair<QString, QString>> &placeholders)
{
    QStringList wrapped;
    for (int position = 0; position < patterns.size(); ++position) {
        QString pattern = patterns.at(position);
        for (const auto &[name, body] : placeholders)
            pattern.replace(QStringLiteral("{%1}").arg(name),
                            QStringLiteral("    (?<%1-%2>\n      %3\n    )").arg(position).arg(name, body));
        wrapped.append(QStringLiteral("(?<%1>\n%2\n  )").arg(position).arg(pattern));
    }
    const QString whole = QStringLiteral("(?<![\\d])  # Not prefixed by\n(?:%1)\n(?![\\d])   # Not suffixed by")
                              .arg(wrapped.join(QStringLiteral(" | ")));
    QVRegex rx(whole, QVRegex::kDefaultOptions);
    QVAssert(rx.isValid());
    return rx;
}

const DateTables &tables()
{
    static const DateTables t = [] {
        DateTables d;
        d.currentYear = QDate::currentDate().year();
        QStringList names;
        const QStringList groups = kMonthNames.split(QLatin1Char(';'));
        for (int month = 0; month < groups.size(); ++month) {
            for (const QString &name : groups.at(month).split(QLatin1Char(','))) {
                d.months.insert(name.toLower(), month + 1);
                d.lowerNames.append(name.toLower());
                d.nameStarts.resize(128);
                if (d.lowerNames.last().at(0).unicode() < 0x80)
                    d.nameStarts.setBit(d.lowerNames.last().at(0).unicode());
                names.append(name);
            }
        }
        // Longer names first, so the alternation tries "March" before "Mar" (the result is the same either
        // way; this only saves backtracking).
        std::stable_sort(names.begin(), names.end(),
                         [](const QString &a, const QString &b) { return a.size() > b.size(); });
        QStringList escaped;
        for (const QString &name : std::as_const(names))
            escaped.append(qv::escapedPatternForString(name));

        const QList<QPair<QString, QString>> placeholders = {
            {QStringLiteral("DAY"), QStringLiteral("0?[1-9] | [12][0-9] | 3[01]")},
            {QStringLiteral("MONTHNAME"), escaped.join(QLatin1Char('|'))},
            {QStringLiteral("MONTH"), QStringLiteral("0?[1-9] | 1[012]")},
            {QStringLiteral("YEARFULL"), QStringLiteral("\\d{4}")},
            {QStringLiteral("YEARSHORT"), QStringLiteral("\\d{2}")},
            {QStringLiteral("YEAR"), QStringLiteral("\\d{4}|\\d{2}")},
        };
        QStringList patterns = {
            QStringLiteral("{DAY} \\ *\\.\\ * {MONTH} \\ *\\.\\ * {YEAR}"),
            QStringLiteral("{DAY} \\ *\\-\\ * {MONTH} \\ *\\-\\ * {YEARFULL}"),
            QStringLiteral("{YEARFULL} \\ *\\-\\ * {MONTH} \\ *\\-\\ * {DAY}"),
            QStringLiteral("{DAY} \\ *\\.\\ * {MONTHNAME} \\ *\\.?\\ * {YEAR}"),
            QStringLiteral("{MONTHNAME} \\ + {DAY}(st|nd|rd|th)? \\ * [\\.\\,] \\ *  {YEAR}"),
            QStringLiteral("{DAY} \\ * {MONTHNAME} \\.? \\ *  {YEAR}"),
            QStringLiteral("{DAY} \\ */\\ * {MONTH} \\ */\\ * {YEAR}"),
            QStringLiteral("{MONTH} \\ */\\ * {DAY} \\ */\\ * {YEAR}"),
            QStringLiteral("{DAY} \\ *\\.\\ * {MONTH} \\  {YEARSHORT}"),
            QStringLiteral("{DAY} \\ * {MONTHNAME} \\ *[\\'\\x{2019}]\\ *  {YEAR}"),
        };
        d.dayFirst = buildExpression(patterns, placeholders);
        patterns.swapItemsAt(6, 7);
        d.monthFirst = buildExpression(patterns, placeholders);
        return d;
    }();
    return t;
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A character that may stand in a month's name as the expression compares it (case-insensitively, with full case
// folding): letters and marks, and surrogates and unassigned code points, which are not looked into.
bool isNameCharacter(QChar c)
{
    return c.isLetter() || c.isMark() || c.isSurrogate() || c.category() == QChar::Other_NotAssigned;
}

qsizetype skipDateBlanks(const QString &text, qsizetype i, qsizetype lineEnd)
{
    while (i < lineEnd && text.at(i) == QLatin1Char(' '))
        ++i;
    return i;
}

// Whether a year (`\d{2}` at least) may start at `position`: two ASCII digits, or units not ASCII, which are left to
// the expression.
bool mayStartDateYear(const QString &text, qsizetype position, qsizetype lineEnd)
{
    const auto digit = [](QChar c) { return isAsciiDigit(c) || c.unicode() >= 0x80; };
    return position + 1 < lineEnd && digit(text.at(position)) && digit(text.at(position + 1));
}

// Where a month name may end when one starts at `position` (not after `lineEnd`): a name written in ASCII ends
// where it ends; one that holds other units may be longer or shorter when folded (`open`).
struct DateNameEnds {
    bool open = false;
    QVarLengthArray<qsizetype, 4> ends;
};

DateNameEnds dateNameEndsAt(const QString &text, qsizetype position, qsizetype lineEnd, const DateTables &t)
{
    DateNameEnds result;
    if (position >= lineEnd)
        return result;
    const char16_t first = text.at(position).unicode();
    if (first < 0x80 && !t.nameStarts.testBit(QChar(first).toLower().unicode()))
        return result;
    for (const QString &name : t.lowerNames) {
        if (!RegexProbe::mayMatchCaseless(text, position, lineEnd, name))
            continue;
        const QStringView spelt = QStringView(text).mid(position, name.size());
        if (std::any_of(spelt.begin(), spelt.end(), [](QChar c) { return c.unicode() >= 0x80; })) {
            result.open = true;
            return result;
        }
        result.ends.append(position + name.size());
    }
    return result;
}

bool mayNameDateAt(const QString &text, qsizetype position, qsizetype lineEnd, const DateTables &t)
{
    const DateNameEnds found = dateNameEndsAt(text, position, lineEnd, t);
    return found.open || !found.ends.isEmpty();
}

// The form "month name, blanks, day": a name, at least one blank, an ASCII digit.
bool mayNameFirstDateAt(const QString &text, qsizetype position, qsizetype lineEnd, const DateTables &t)
{
    const DateNameEnds found = dateNameEndsAt(text, position, lineEnd, t);
    if (found.open)
        return true;
    for (const qsizetype end : found.ends) {
        if (end >= lineEnd || text.at(end) != QLatin1Char(' '))
            continue;
        const qsizetype digit = skipDateBlanks(text, end, lineEnd);
        if (digit < lineEnd && isAsciiDigit(text.at(digit)))
            return true;
    }
    return false;
}

// After the first number (a day or a month) ending at `after`: blanks, then a name, or a separator and a name (after
// a dot), or a separator, a second number and then the same separator and the year, or (after a dot) one blank and
// a two-digit year.
bool mayFollowFirstDatePart(const QString &text, qsizetype after, qsizetype lineEnd, const DateTables &t)
{
    const qsizetype next = skipDateBlanks(text, after, lineEnd);
    if (next >= lineEnd)
        return false;
    const QChar separator = text.at(next);
    if (separator != QLatin1Char('.') && separator != QLatin1Char('-') && separator != QLatin1Char('/'))
        return mayNameDateAt(text, next, lineEnd, t);
    const qsizetype second = skipDateBlanks(text, next + 1, lineEnd);
    if (separator == QLatin1Char('.') && mayNameDateAt(text, second, lineEnd, t))
        return true;
    for (qsizetype end = second + 1; end <= second + 2 && end <= lineEnd; ++end) {
        if (!isAsciiDigit(text.at(end - 1)))
            break;
        const qsizetype again = skipDateBlanks(text, end, lineEnd);
        if (again < lineEnd && text.at(again) == separator) {
            const qsizetype year = skipDateBlanks(text, again + 1, lineEnd);
            if (mayStartDateYear(text, year, lineEnd))
                return true;
        }
        if (separator == QLatin1Char('.') && end < lineEnd && text.at(end) == QLatin1Char(' ') &&
            mayStartDateYear(text, end + 1, lineEnd))
            return true;
    }
    return false;
}

// Whether a date may start at `position` of the line: a quick test of what the expression's match there needs, so
// that the expression is tried only where it may match. Every form starts with a day or a month (one or two ASCII
// digits), a four-digit year followed by a dash, or a month name followed by blanks and an ASCII digit; none
// starts right after a digit. What an ASCII comparison cannot decide (other digits, letters that fold into a
// name's) is left to the expression.
bool mayStartDate(const QString &text, qsizetype position, qsizetype lineStart, qsizetype lineEnd, const DateTables &t)
{
    const QChar c = text.at(position);
    if (isAsciiDigit(c)) {
        if (position != lineStart && isAsciiDigit(text.at(position - 1)))
            return false;
        for (qsizetype length = 1; length <= 2 && position + length <= lineEnd; ++length) {
            if (!isAsciiDigit(text.at(position + length - 1)))
                break;
            if (mayFollowFirstDatePart(text, position + length, lineEnd, t))
                return true;
        }
        // A year of four digits, a dash, a month, a dash and a day.
        if (position + 4 <= lineEnd) {
            bool asciiYear = true;
            for (qsizetype i = position + 1; i < position + 4 && asciiYear; ++i) {
                const QChar d = text.at(i);
                if (d.unicode() >= 0x80)
                    return true;
                asciiYear = isAsciiDigit(d);
            }
            if (asciiYear) {
                const qsizetype dash = skipDateBlanks(text, position + 4, lineEnd);
                if (dash < lineEnd && text.at(dash) == QLatin1Char('-')) {
                    const qsizetype month = skipDateBlanks(text, dash + 1, lineEnd);
                    for (qsizetype end = month + 1; end <= month + 2 && end <= lineEnd; ++end) {
                        if (!isAsciiDigit(text.at(end - 1)))
                            break;
                        const qsizetype again = skipDateBlanks(text, end, lineEnd);
                        if (again < lineEnd && text.at(again) == QLatin1Char('-')) {
                            const qsizetype day = skipDateBlanks(text, again + 1, lineEnd);
                            if (day < lineEnd && isAsciiDigit(text.at(day)))
                                return true;
                        }
                    }
                }
            }
        }
        // A name that starts with a digit ("0kt" for "Okt").
        return mayNameFirstDateAt(text, position, lineEnd, t);
    }
    if (c.isDigit() || c.isHighSurrogate())
        return true;
    if (c.unicode() < 0x80 && !t.nameStarts.testBit(c.toLower().unicode()))
        return false;
    if (!isNameCharacter(c))
        return false;
    qsizetype i = position + 1;
    while (i < lineEnd && i - position <= 18 && isNameCharacter(text.at(i)))
        ++i;
    if (i >= lineEnd || i - position > 18 || text.at(i) != QLatin1Char(' '))
        return false;
    while (i < lineEnd && text.at(i) == QLatin1Char(' '))
        ++i;
    return i < lineEnd && isAsciiDigit(text.at(i)) && mayNameFirstDateAt(text, position, lineEnd, t);
}

int toInt(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

} // namespace

int QVReceiptParserDate::completeTwoDigitYear(int year, int currentYear)
{
    const int century = currentYear - currentYear % 100;
    const int pivot = (currentYear % 100 + 1) % 100;
    return year <= pivot ? century + year : century - 100 + year;
}

QList<QDateTime> QVReceiptParserDate::findDatesInText(const QString &text, bool modeUSA, const Block &block) const
{
    QList<QDateTime> answer;
    if (text.isEmpty())
        return answer;
    const DateTables &t = tables();
    const QVRegex &rx = modeUSA ? t.monthFirst : t.dayFirst;
    RegexProbe probe(rx, text);
    // A date never spans a line (its parts are joined by blanks only) and always has at least three digits (a day
    // and a year of two or four): only lines with three digits are searched, which gives the same matches in a
    // fraction of the time on long texts.
    qsizetype lineStart = 0;
    while (lineStart < text.size()) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        int digits = 0;
        for (qsizetype i = lineStart; i < lineEnd && digits < 3; ++i)
            digits += text.at(i).isDigit() ? 1 : 0;
        if (digits >= 3)
            findInLine(text, lineStart, lineEnd, probe, t, block, answer);
        lineStart = lineEnd + 1;
    }
    return answer;
}

void QVReceiptParserDate::findInLine(const QString &text, qsizetype lineStart, qsizetype lineEnd, RegexProbe &probe,
                                     const DateTables &t, const Block &block, QList<QDateTime> &answer) const
{
    // As a search of the line would, but tried only where a date can start. The line's ends are seen as a search
    // of the line alone sees them: the line feed around it is no digit, as nothing is.
    probe.forEachMatch(
        lineStart, lineEnd, [&](qsizetype start) { return mayStartDate(text, start, lineStart, lineEnd, t); },
        [&](const QVRegexMatch &match) { handleMatch(match, text, t, block, answer); });
}

void QVReceiptParserDate::handleMatch(const QVRegexMatch &match, const QString &text, const DateTables &t,
                                      const Block &block, QList<QDateTime> &answer) const
{
    int position = -1;
    for (int i = 0; i < kPatternCount; ++i) {
        if (!match.stringForGroupName(QString::number(i)).isEmpty()) {
            position = i;
            break;
        }
    }
    if (position < 0)
        return;
    const QString prefix = QString::number(position) + QLatin1Char('-');
    const int day = toInt(match.stringForGroupName(prefix + QStringLiteral("DAY")));
    int month = toInt(match.stringForGroupName(prefix + QStringLiteral("MONTH")));
    const QString monthName = match.stringForGroupName(prefix + QStringLiteral("MONTHNAME"));
    if (!monthName.isEmpty())
        month = t.months.value(monthName.toLower(), 0);
    QString yearText = match.stringForGroupName(prefix + QStringLiteral("YEAR"));
    if (yearText.isEmpty())
        yearText = match.stringForGroupName(prefix + QStringLiteral("YEARFULL"));
    if (yearText.isEmpty())
        yearText = match.stringForGroupName(prefix + QStringLiteral("YEARSHORT"));
    int year = toInt(yearText);
    if (!yearText.isEmpty() && year <= 99)
        year = completeTwoDigitYear(year, t.currentYear);
    if (month < 1 || month > 12 || day < 1 || year < 1)
        return;
    if (m_refusesInvalidDays && !QDate(year, month, day).isValid())
        return;
    // Lenient like a calendar's conversion: 31 in a 30-day month rolls into the next month.
    const QDate date = QDate(year, month, 1).addDays(day - 1);
    if (!date.isValid())
        return;
    const QDateTime dayStart = date.startOfDay();
    const QVRegexMatch::Range whole = match.rangeAt(0);
    if (block)
        block(text, {whole.start, whole.length}, dayStart);
    answer.append(dayStart);
}
