/*
 * Formats, reads and steps dates, with ICU doing the pattern work and Qt the calendar arithmetic.
 * Pattern formatters are cached per thread in threadFormatter, keyed by kind, pattern, locale and
 * zone. The exception is dateFromString, whose per-pattern formatters are shared by the process
 * under a mutex. Every parse goes through parseWhole, which first cuts long fractions and then
 * demands that the whole text be read. Free text is searched by dateFromHumanString, which runs
 * each form of humanPatterns through firstHumanHit and readHumanMatch and keeps the earliest hit.
 * Calendar helpers work on the local date and answer UTC instants built by makeLocal.
 */
#include "kit/Date.h"

#include "kit/Coercion.h"
#include "kit/IcuBridge.h"
#include "kit/IcuTypes.h"

#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QTimeZone>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/regex.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace qv {

namespace {

// --- ICU glue ---

QByteArray localZoneKey()
{
    // This is part of each formatter's cache key, so after the system zone changes a new formatter
    // with the new zone is made instead of the old one being reused.
    return localZoneId();
}

std::unique_ptr<icu::SimpleDateFormat> makeFormatter(const QString &pattern, const icu::Locale &locale,
                                                     icu::TimeZone *zone)
{
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), locale, status);
    // On failure the zone was never adopted, so it is deleted here; on success the formatter owns
    // it.
    if (U_FAILURE(status)) {
        delete zone;
        return nullptr;
    }
    formatter->adoptTimeZone(zone);
    // Strict like the platform's formatters: "32 JAN" is no date.
    formatter->setLenient(false);
    return formatter;
}

icu::TimeZone *utcZone()
{
    return icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC"));
}

// Formatters are not safe for concurrent use: each thread keeps its own, keyed by what made them.
icu::SimpleDateFormat *threadFormatter(const std::string &kind, const QString &pattern, const QString &locale, bool utc)
{
    // Entries live until the thread ends. A failed creation is stored as null and answered as null
    // on every later call with that key; parseWhole and formatWith accept null.
    thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> t_formatters;
    // The fields are joined with a control character, so two different pattern and locale texts
    // cannot run together into the same key.
    const std::string key = kind + '\x1f' + pattern.toStdString() + '\x1f' + locale.toStdString() + '\x1f' +
                            (utc ? std::string("UTC") : localZoneKey().toStdString());
    auto found = t_formatters.find(key);
    if (found != t_formatters.end())
        return found->second.get();
    // The formatter adopts the zone, so the local zone is released from its owner to hand it over.
    auto formatter = makeFormatter(pattern, icuLocale(locale), utc ? utcZone() : localIcuZone().release());
    icu::SimpleDateFormat *raw = formatter.get();
    t_formatters.emplace(key, std::move(formatter));
    return raw;
}

QDateTime fromUDate(UDate millis)
{
    // UDate holds milliseconds as a double, and the value is rounded to the nearest whole
    // millisecond.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(millis)), QTimeZone::utc());
}

// A fraction of a second longer than nine digits cut to nine. ICU 72 scales the fraction by a power of ten that
// overflows: from 35 digits on the parser divides by zero (SIGFPE), from 10 on the time comes out wrong. A fraction
// that follows no decimal sign (after ":", a blank, at the start) cannot be told from other fields, so a text with
// a run of 35 digits or more anywhere else is no date at all: null.
QString cutLongFractions(const QString &text)
{
    constexpr qsizetype kFatalRun = 35;
    QString out;
    qsizetype i = 0;
    qsizetype run = 0;
    while (i < text.size()) {
        // run counts consecutive digits copied outside a fraction.
        run = text.at(i).isDigit() ? run + 1 : 0;
        if (run >= kFatalRun)
            return {};
        const QChar c = text.at(i);
        out.append(c);
        ++i;
        // A fraction starts only after a "." or "," whose preceding character is a digit. In
        // "05.1234567890", the digits after the point are copied up to nine ("123456789") and the
        // rest are skipped.
        if ((c != QLatin1Char('.') && c != QLatin1Char(',')) || i < 2 || !text.at(i - 2).isDigit())
            continue;
        qsizetype end = i;
        while (end < text.size() && text.at(end).isDigit())
            ++end;
        out.append(QStringView(text).mid(i, qMin<qsizetype>(end - i, 9)));
        i = end;
        // The digits of a fraction never count toward the fatal run.
        run = 0;
    }
    return out;
}

// Reads `text` with the formatter; the whole text must be taken, a prefix is no date.
QDateTime parseWhole(icu::DateFormat *formatter, const QString &text)
{
    if (!formatter || text.isEmpty())
        return {};
    const QString cut = cutLongFractions(text);
    if (cut.isNull())
        return {};
    const icu::UnicodeString input = toIcu(cut);
    icu::ParsePosition position(0);
    const UDate millis = formatter->parse(input, position);
    // getErrorIndex is set when parsing fails. An end index short of the length means only a
    // prefix was read, as with trailing words after a date.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return {};
    return fromUDate(millis);
}

QString formatWith(icu::DateFormat *formatter, const QDateTime &date)
{
    if (!formatter || !date.isValid())
        return {};
    icu::UnicodeString out;
    // UDate counts milliseconds since 1970, the same scale as toMSecsSinceEpoch.
    formatter->format(UDate(date.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

// --- Local calendar helpers ---

QDateTime utc(const QDateTime &date)
{
    return date.isValid() ? date.toUTC() : QDateTime();
}

// The local instant of a calendar date and time. A time inside a spring-forward gap moves on by the
// gap's length (02:30 becomes 03:30), as the platform calendars do; Qt 6.4 answers invalid there.
QDateTime makeLocal(const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid())
        return {};
    QDateTime local(date, time, Qt::LocalTime);
    // Outside a gap the ordinary local conversion is used; the result is answered in UTC either
    // way.
    if (local.isValid())
        return local.toUTC();
    const qint64 naive = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
    // The offset in force 14 hours earlier, before the gap, is subtracted. With a jump from 02:00
    // to 03:00 at UTC+1, 02:30 taken as UTC less one hour is 01:30 UTC, which reads as 03:30 after
    // the jump.
    const int offsetBefore = QDateTime::fromMSecsSinceEpoch(naive - 14 * 3600 * 1000LL, Qt::LocalTime).offsetFromUtc();
    return QDateTime::fromMSecsSinceEpoch(naive - offsetBefore * 1000LL, QTimeZone::utc());
}

QDateTime localOf(const QDateTime &date)
{
    return date.toLocalTime();
}

std::unique_ptr<icu::Calendar> currentCalendar()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(localIcuZone().release(), currentIcuLocale(), status));
    if (U_FAILURE(status))
        return nullptr;
    return calendar;
}

// --- Human text ---

struct MonthName {
    const char16_t *name;
    int month;
};

// English and German month names and their usual abbreviations, longest first per month so the
// alternation takes "Januar" before "Jan".
const MonthName s_monthNames[] = {
    {u"january", 1},   {u"januar", 1}, {u"jänner", 1},    {u"jan", 1},       {u"february", 2}, {u"februar", 2},
    {u"feber", 2},     {u"feb", 2},    {u"march", 3},     {u"märz", 3},      {u"maerz", 3},    {u"mär", 3},
    {u"mrz", 3},       {u"mar", 3},    {u"april", 4},     {u"apr", 4},       {u"may", 5},      {u"mai", 5},
    {u"june", 6},      {u"juni", 6},   {u"jun", 6},       {u"july", 7},      {u"juli", 7},     {u"jul", 7},
    {u"august", 8},    {u"aug", 8},    {u"september", 9}, {u"sept", 9},      {u"sep", 9},      {u"october", 10},
    {u"oktober", 10},  {u"oct", 10},   {u"okt", 10},      {u"november", 11}, {u"nov", 11},     {u"december", 12},
    {u"dezember", 12}, {u"dec", 12},   {u"dez", 12},
};

QString monthAlternation()
{
    QStringList names;
    for (const MonthName &entry : s_monthNames)
        names.append(QString::fromUtf16(entry.name));
    // This yields a non-capturing group of every name in table order, spliced into the month-name
    // forms.
    return QStringLiteral("(?:") + names.join(QLatin1Char('|')) + QStringLiteral(")");
}

int monthFromName(const QString &name)
{
    const QString lower = name.toLower();
    for (const MonthName &entry : s_monthNames) {
        if (lower == QString::fromUtf16(entry.name))
            return entry.month;
    }
    // A name not in the table gives 0, which makes the QDate invalid, so the match is rejected.
    return 0;
}

// Two-digit years as POSIX reads them: 00-68 are 20xx, 69-99 are 19xx.
int fullYear(const QString &digits)
{
    const int value = digits.toInt();
    // Three or four digits are taken as written; "24" is 2024 and "69" is 1969.
    if (digits.size() > 2)
        return value;
    return value < 69 ? 2000 + value : 1900 + value;
}

QTime readTime(const QString &hours, const QString &minutes, const QString &seconds, const QString &fraction)
{
    if (hours.isEmpty())
        return QTime(12, 0); // a bare day is taken at noon, so its day never shifts with the zone
    int millis = 0;
    if (!fraction.isEmpty())
        millis = (fraction + QStringLiteral("00")).left(3).toInt();
    // Hours above 23 or minutes above 59 make an invalid QTime, which rejects the whole match.
    return QTime(hours.toInt(), minutes.toInt(), seconds.isEmpty() ? 0 : seconds.toInt(), millis);
}

QDateTime localDateTime(int year, int month, int day, const QTime &time)
{
    const QDate date(year, month, day);
    if (!date.isValid() || !time.isValid())
        return {};
    // Impossible days such as 31 April answer invalid here, so firstHumanHit goes on to the next
    // match.
    return makeLocal(date, time);
}

struct HumanPattern {
    enum Kind { Iso, Rfc822, NumericDate, DayMonthName, MonthNameDay, Relative } kind;
    QString pattern;
};

// Forms read from free text, first one in the text wins (the longest when two start together):
//   ISO 8601          2024-01-02, 2024-01-02T03:04, 2024-01-02 03:04:05.123+01:00 (zone-less is local)
//   RFC 822           Tue, 2 Jan 2024 03:04:05 +0100 (and every form dateFromRFC822String reads)
//   numeric           02.01.2024, 2.1.24, 02/01/2024, 01/13/2024, 2-1-2024, each with an optional
//                     "HH:mm[:ss]" after it; day first, month first when only that reading is a
//                     valid date, and for slashes also when the current locale writes month first
//   month names       2 January 2024, 2. Januar 2024, 2-Jan-2024, January 2, 2024, Jan 2nd 2024
//                     (English and German names and abbreviations, any case)
//   relative words    today, yesterday, tomorrow (taken from `now`)
// Two-digit years: 00-68 are 20xx, 69-99 19xx. A date without a time is taken at 12:00 local time.
const QList<HumanPattern> &humanPatterns()
{
    // The list is built once, on first use, while the regex texts are compiled per thread in
    // firstHumanHit.
    static const QList<HumanPattern> patterns = [] {
        const QString month = monthAlternation();
        // The optional time tail is shared by the numeric and month-name forms: an optional comma,
        // "um" or "at", then H:mm with optional seconds. Its groups follow the date groups.
        const QString time = QStringLiteral("(?:,?\\s*(?:um\\s+|at\\s+)?(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?");
        // Lookbehinds and lookaheads keep each form from matching inside a longer run of digits.
        // The numeric form's \2 demands the same separator twice, so "2.1/2024" is not read.
        return QList<HumanPattern>{
            {HumanPattern::Iso, QStringLiteral("(?<![\\d.])(\\d{4})-(\\d{1,2})-(\\d{1,2})"
                                               "(?:[T ](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,9}))?)?"
                                               "\\s*(Z|[+-]\\d{2}(?::?\\d{2})?)?)?(?!\\d)")},
            {HumanPattern::Rfc822,
             QStringLiteral("\\b(?:(?:mon|tue|wed|thu|fri|sat|sun),\\s*)?\\d{1,2}\\s+"
                            "(?:jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)\\s+\\d{4}\\s+\\d{2}:\\d{2}"
                            "(?::\\d{2})?(?:\\s+(?:[a-z]{1,5}|[+-]\\d{4})\\b)?")},
            {HumanPattern::NumericDate, QStringLiteral("(?<![\\d.,/-])(\\d{1,2})([./-])(\\d{1,2})\\2(\\d{4}|\\d{2})"
                                                       "(?![\\d]|[./-]\\d)") +
                                            time},
            {HumanPattern::DayMonthName, QStringLiteral("(?<![\\d.])(\\d{1,2})(?:\\.|st|nd|rd|th)?[\\s-]*(") + month +
                                             QStringLiteral(")\\b\\.?[\\s,-]*(\\d{4})(?!\\d)") + time},
            {HumanPattern::MonthNameDay, QStringLiteral("\\b(") + month +
                                             QStringLiteral(")\\b\\.?\\s*(\\d{1,2})(?:st|nd|rd|th)?\\.?,?\\s+"
                                                            "(\\d{4})(?!\\d)") +
                                             time},
            {HumanPattern::Relative, QStringLiteral("\\b(today|yesterday|tomorrow)\\b")},
        };
    }();
    return patterns;
}

bool localeWritesMonthFirst()
{
    // "M/d/yy" gives true and "dd.MM.yy" gives false; a format lacking either letter gives false.
    const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    const qsizetype monthAt = format.indexOf(QLatin1Char('M'));
    const qsizetype dayAt = format.indexOf(QLatin1Char('d'));
    return monthAt >= 0 && dayAt >= 0 && monthAt < dayAt;
}

QDateTime readHumanMatch(HumanPattern::Kind kind, const QStringList &groups, const QString &whole, const QDateTime &now)
{
    // Indexes beyond the group count read as empty texts, just like groups that took no part in
    // the match.
    auto group = [&groups](int index) { return index < groups.size() ? groups.at(index) : QString(); };
    switch (kind) {
    case HumanPattern::Iso: {
        const QTime time = readTime(group(4), group(5), group(6), group(7));
        const QDate date(group(1).toInt(), group(2).toInt(), group(3).toInt());
        if (!date.isValid() || !time.isValid())
            return {};
        const QString zone = group(8);
        if (zone.isEmpty())
            return makeLocal(date, time);
        int offset = 0;
        if (zone != QLatin1String("Z") && zone != QLatin1String("z")) {
            QString digits = zone.mid(1);
            digits.remove(QLatin1Char(':'));
            // "+0130" gives 1 × 3600 + 30 × 60 = 5400 seconds; "-05" has no minutes, so it gives
            // -18000.
            offset = digits.left(2).toInt() * 3600 + digits.mid(2).toInt() * 60;
            if (zone.startsWith(QLatin1Char('-')))
                offset = -offset;
        }
        return QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
    }
    case HumanPattern::Rfc822:
        // The matched span is read again with the mail-date patterns, and the whole span must fit
        // one of them.
        return dateFromRFC822String(whole);
    case HumanPattern::NumericDate: {
        const int first = group(1).toInt();
        const int second = group(3).toInt();
        const int year = fullYear(group(4));
        const QTime time = readTime(group(5), group(6), group(7), QString());
        const bool slashes = group(2) == QLatin1String("/");
        const bool dayFirstValid = QDate(year, second, first).isValid();
        const bool monthFirstValid = QDate(year, first, second).isValid();
        bool monthFirst = false;
        // For "01/13/2024", day first would mean month 13, so month first is used: 13 January. For
        // "02.01.2024", both readings are valid and there are no slashes, so it is 2 January.
        if (dayFirstValid && monthFirstValid)
            monthFirst = slashes && localeWritesMonthFirst();
        else
            monthFirst = monthFirstValid;
        return monthFirst ? localDateTime(year, first, second, time) : localDateTime(year, second, first, time);
    }
    case HumanPattern::DayMonthName:
        return localDateTime(group(3).toInt(), monthFromName(group(2)), group(1).toInt(),
                             readTime(group(4), group(5), group(6), QString()));
    case HumanPattern::MonthNameDay:
        return localDateTime(group(3).toInt(), monthFromName(group(1)), group(2).toInt(),
                             readTime(group(4), group(5), group(6), QString()));
    case HumanPattern::Relative: {
        const QString word = group(1).toLower();
        const int shift = word == QLatin1String("yesterday") ? -1 : (word == QLatin1String("tomorrow") ? 1 : 0);
        // The relative words take the local date of `now`, shifted by a day, at noon.
        return makeLocal(now.toLocalTime().date().addDays(shift), QTime(12, 0));
    }
    }
    return {};
}

struct HumanHit {
    qsizetype start = -1;
    qsizetype length = 0;
    QDateTime date;
};

// The first match of one form that reads as a valid date.
HumanHit firstHumanHit(const HumanPattern &form, const QString &text, const QDateTime &now)
{
    thread_local std::map<int, std::unique_ptr<icu::RegexPattern>> t_patterns;
    // Compiled patterns are kept per thread and per form. A failed compile leaves the slot empty
    // and is tried again on the next call.
    auto &compiled = t_patterns[int(form.kind)];
    if (!compiled) {
        UParseError parseError;
        UErrorCode status = U_ZERO_ERROR;
        compiled.reset(icu::RegexPattern::compile(toIcu(form.pattern), UREGEX_CASE_INSENSITIVE, parseError, status));
        if (U_FAILURE(status)) {
            compiled.reset();
            return {};
        }
    }
    const icu::UnicodeString input = toIcu(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status))
        return {};
    // Matches that do not read as a valid date, such as "31.02.2024", are passed over and the
    // search goes on.
    while (matcher->find(status) && U_SUCCESS(status)) {
        QStringList groups;
        for (int32_t i = 0; i <= matcher->groupCount(); ++i)
            groups.append(matcher->start(i, status) < 0 ? QString() : fromIcu(matcher->group(i, status)));
        const QDateTime date = readHumanMatch(form.kind, groups, groups.value(0), now);
        if (date.isValid()) {
            // ICU offsets count UTF-16 units, as QString indexes do, so hits from different forms
            // compare directly.
            const int32_t start = matcher->start(status);
            return {start, matcher->end(status) - start, date};
        }
    }
    return {};
}

// This lock guards s_patternCache, whose formatters are shared by all threads calling
// dateFromString.
QMutex s_patternCacheLock;
std::map<QString, std::unique_ptr<icu::SimpleDateFormat>> s_patternCache;

} // namespace

// --- Formatting ---

QString formatDate(const QDateTime &date, const QString &pattern, const QString &locale)
{
    // The defaults are a fixed year-first pattern and the en_US locale, shown in the local zone.
    const QString usedPattern = pattern.isEmpty() ? QStringLiteral("yyyy'-'MM'-'dd' 'HH':'mm':'ss") : pattern;
    const QString usedLocale = locale.isEmpty() ? QStringLiteral("en_US") : locale;
    return formatWith(threadFormatter("format", usedPattern, usedLocale, false), date);
}

QString descriptionDate(const QDateTime &date)
{
    return date.isValid() ? localOf(date).toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString descriptionDateTime(const QDateTime &date)
{
    return date.isValid() ? localOf(date).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString descriptionTime(const QDateTime &date)
{
    return date.isValid() ? localOf(date).toString(QStringLiteral("HH:mm:ss")) : QString();
}

QString formatDateWithStyle(const QDateTime &date, DateStyle style)
{
    if (!date.isValid() || style == DateStyle::None)
        return {};
    icu::DateFormat::EStyle icuStyle = icu::DateFormat::kShort;
    switch (style) {
    case DateStyle::Short:
        icuStyle = icu::DateFormat::kShort;
        break;
    case DateStyle::Medium:
        icuStyle = icu::DateFormat::kMedium;
        break;
    case DateStyle::Long:
        icuStyle = icu::DateFormat::kLong;
        break;
    case DateStyle::Full:
    case DateStyle::None:
        // None never reaches this switch; it shares the Full branch only so that every enumerator
        // is covered.
        icuStyle = icu::DateFormat::kFull;
        break;
    }
    // The formatter is made on each call, not cached, so it follows the current locale. It takes
    // ownership of the released local zone.
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(icuStyle, icuStyle, currentIcuLocale()));
    if (!formatter)
        return {};
    formatter->adoptTimeZone(localIcuZone().release());
    return formatWith(formatter.get(), date);
}

QString iso8601String(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    // The result is always UTC with milliseconds, for example "2024-01-02T03:04:05.000Z".
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QString unixTimeStampString(const QDateTime &date)
{
    return date.isValid() ? QString::number(unixTimeStampObject(date).toLongLong()) : QString();
}

QVariant unixTimeStampObject(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    // -1500 ms gives -((1500 + 999) / 1000) = -2, the floor; -1000 ms gives exactly -1.
    const qint64 millis = date.toMSecsSinceEpoch();
    // Rounded down, also before 1970.
    return QVariant(qint64(millis >= 0 ? millis / 1000 : -((-millis + 999) / 1000)));
}

QString timeAgoInWords(const QDateTime &date, const QDateTime &now)
{
    if (!date.isValid() || !now.isValid())
        return {};
    // The difference is absolute, so past and future read alike, and it is rounded to whole
    // minutes before the bands are checked.
    const double minutes = std::round(std::abs(double(now.toMSecsSinceEpoch() - date.toMSecsSinceEpoch())) / 60000.0);
    if (minutes <= 1)
        return QStringLiteral("1 min");
    if (minutes <= 44)
        return QStringLiteral("%1 mins").arg(qint64(minutes));
    if (minutes <= 89)
        return QStringLiteral("1 hour");
    if (minutes <= 1439)
        return QStringLiteral("%1 hours").arg(qint64(std::round(minutes / 60.0)));
    if (minutes <= 2879)
        return QStringLiteral("1 day");
    return QStringLiteral("%1 days").arg(qint64(std::round(minutes / 1440.0)));
}

// --- Reading ---

QDateTime dateFromISO8601String(const QString &text)
{
    // One fixed pattern in the en_US_POSIX locale is used, so month and digit forms never depend
    // on the user's locale; the whole text must fit it.
    return parseWhole(
        threadFormatter("iso", QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.SSSZ"), QStringLiteral("en_US_POSIX"), false),
        text);
}

QDateTime dateFromISO8601String(const QVariant &value)
{
    // A date passes through unchanged; any type other than a date or a text answers invalid.
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.metaType().id() == QMetaType::QString)
        return dateFromISO8601String(value.toString());
    return {};
}

QDateTime dateFromString(const QString &text, const QString &pattern)
{
    if (text.isEmpty() || pattern.isEmpty())
        return {};
    // One formatter per pattern for the whole process, used only under the lock.
    QMutexLocker locker(&s_patternCacheLock);
    auto found = s_patternCache.find(pattern);
    if (found == s_patternCache.end())
        found =
            s_patternCache.emplace(pattern, makeFormatter(pattern, icuLocale(QStringLiteral("en_US_POSIX")), utcZone()))
                .first;
    return parseWhole(found->second.get(), text);
}

QDateTime dateFromRFC822String(const QString &input)
{
    QString text = input.trimmed().toUpper();
    // A trailing comment such as "(CET)" is allowed by the mail syntax and says nothing the offset doesn't.
    if (text.endsWith(QLatin1Char(')'))) {
        const qsizetype open = text.lastIndexOf(QLatin1Char('('));
        // The check open > 0 leaves a text that is only a comment as it is, and such a text then
        // fails to parse.
        if (open > 0)
            text = text.left(open).trimmed();
    }
    if (text.isEmpty())
        return {};
    static const char16_t *const withWeekday[] = {u"EEE, d MMM yyyy HH:mm:ss zzz", u"EEE, d MMM yyyy HH:mm zzz",
                                                  u"EEE, d MMM yyyy HH:mm:ss", u"EEE, d MMM yyyy HH:mm"};
    static const char16_t *const withoutWeekday[] = {u"d MMM yyyy HH:mm:ss zzz", u"d MMM yyyy HH:mm zzz",
                                                     u"d MMM yyyy HH:mm:ss", u"d MMM yyyy HH:mm"};
    // A comma means a weekday name leads. Within each set the fuller patterns come first, and
    // since the whole text must be read, only a pattern of the right length fits.
    const auto &patterns = text.contains(QLatin1Char(',')) ? withWeekday : withoutWeekday;
    for (const char16_t *pattern : patterns) {
        QDateTime date = parseWhole(
            threadFormatter("rfc822", QString::fromUtf16(pattern), QStringLiteral("en_US_POSIX"), true), text);
        if (date.isValid())
            return date;
    }
    return {};
}

QDateTime dateFromRFC3339String(const QString &input)
{
    QString text = input.trimmed().toUpper();
    if (text.isEmpty())
        return {};
    // "Z" is turned into a numeric offset, so the same ZZZ patterns read both forms.
    text.replace(QLatin1Char('Z'), QStringLiteral("-0000"));
    if (text.size() > 20)
        text = text.left(20) + text.mid(20).remove(QLatin1Char(':'));
    static const char16_t *const patterns[] = {
        u"yyyy'-'MM'-'dd'T'HH':'mm':'ssZZZ", u"yyyy'-'MM'-'dd'T'HH':'mm':'ss.SSSZZZ", u"yyyy'-'MM'-'dd'T'HH':'mm':'ss"};
    for (const char16_t *pattern : patterns) {
        QDateTime date = parseWhole(
            threadFormatter("rfc3339", QString::fromUtf16(pattern), QStringLiteral("en_US_POSIX"), true), text);
        if (date.isValid())
            return date;
    }
    return {};
}

QDateTime dateFromInternetDateTimeString(const QString &text)
{
    const QDateTime date = dateFromRFC822String(text);
    return date.isValid() ? date : dateFromRFC3339String(text);
}

QDateTime dateFromUNIXTimestampString(const QString &text)
{
    bool ok = false;
    const double seconds = text.trimmed().toDouble(&ok);
    // Non-numbers, infinities and magnitudes above 1e14 seconds answer invalid. Fractions keep
    // their milliseconds, so "1.5" is 1500 ms after 1970.
    if (!ok || !std::isfinite(seconds) || std::abs(seconds) > 1e14)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), QTimeZone::utc());
}

QDateTime dateFromUNIXTimestampObject(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QString:
        return dateFromUNIXTimestampString(value.toString());
    default:
        break;
    }
    // Booleans count as plain numbers here, so true reads as 1 second after 1970.
    if (!isPlainNumber(value))
        return {};
    const double seconds = value.toDouble();
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e14)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), QTimeZone::utc());
}

QDateTime dateFromHumanString(const QString &text, const QDateTime &now)
{
    if (text.trimmed().isEmpty())
        return {};
    HumanHit best;
    for (const HumanPattern &form : humanPatterns()) {
        const HumanHit hit = firstHumanHit(form, text, now);
        if (hit.start < 0)
            continue;
        // The earliest start wins. On the same start the longer span wins, and on equal length the
        // form listed first keeps its place.
        if (best.start < 0 || hit.start < best.start || (hit.start == best.start && hit.length > best.length))
            best = hit;
    }
    return best.date;
}

// --- Comparisons and components ---

bool newerThan(const QDateTime &date, const QDateTime &other)
{
    if (!date.isValid() || !other.isValid())
        return false;
    // Times are compared in whole seconds rounded down, so two times within the same second never
    // count as newer.
    return unixTimeStampObject(date).toLongLong() > unixTimeStampObject(other).toLongLong();
}

int daysSince(const QDateTime &date, const QDateTime &other)
{
    // Calendar days between the local dates: dividing the seconds between the two day starts by 86400
    // comes out a day short across a spring daylight-saving night (23-hour day).
    if (!date.isValid() || !other.isValid())
        return 0;
    return int(localOf(other).date().daysTo(localOf(date).date()));
}

bool isToday(const QDateTime &date)
{
    return date.isValid() && localOf(date).date() == QDate::currentDate();
}

bool isYesterday(const QDateTime &date)
{
    return date.isValid() && localOf(date).date() == QDate::currentDate().addDays(-1);
}

int yearOfCommonEra(const QDateTime &date)
{
    return date.isValid() ? localOf(date).date().year() : 0;
}

int monthOfYear(const QDateTime &date)
{
    return date.isValid() ? localOf(date).date().month() : 0;
}

int dayOfMonth(const QDateTime &date)
{
    return date.isValid() ? localOf(date).date().day() : 0;
}

int dayOfWeek(const QDateTime &date)
{
    return date.isValid() ? gregorianWeekday(localOf(date).date()) : 0;
}

int weekOfYear(const QDateTime &date)
{
    if (!date.isValid())
        return 0;
    // Week numbering follows the rules of the current locale's calendar in the local zone.
    std::unique_ptr<icu::Calendar> calendar = currentCalendar();
    if (!calendar)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(UDate(date.toMSecsSinceEpoch()), status);
    const int32_t week = calendar->get(UCAL_WEEK_OF_YEAR, status);
    return U_SUCCESS(status) ? week : 0;
}

int secondOfMinute(const QDateTime &date)
{
    return date.isValid() ? localOf(date).time().second() : 0;
}

int gregorianWeekday(const QDate &date)
{
    // Qt numbers Monday 1 to Sunday 7, and this maps Sunday 7 to 1 and Monday 1 to 2, so 1 is
    // Sunday and 7 is Saturday.
    return date.isValid() ? date.dayOfWeek() % 7 + 1 : 0;
}

int firstWeekdayOfCurrentCalendar()
{
    std::unique_ptr<icu::Calendar> calendar = currentCalendar();
    if (!calendar)
        return 1;
    UErrorCode status = U_ZERO_ERROR;
    const UCalendarDaysOfWeek first = calendar->getFirstDayOfWeek(status);
    return U_SUCCESS(status) ? int(first) : 1; // ICU counts 1 = Sunday too
}

int weekStartDay(const QString &weekStartSetting)
{
    static const char *const names[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
    for (int i = 0; i < 7; ++i) {
        // Names must be exact and lower case; anything else falls back to the calendar's first
        // weekday.
        if (weekStartSetting == QLatin1String(names[i]))
            return i + 1;
    }
    return firstWeekdayOfCurrentCalendar();
}

// --- Calendar arithmetic ---

QDateTime dayStart(const QDateTime &date)
{
    return date.isValid() ? makeLocal(localOf(date).date(), QTime(0, 0)) : QDateTime();
}

QDateTime dayEnd(const QDateTime &date)
{
    // The end is 23:59:59 local time, not the next midnight.
    return date.isValid() ? makeLocal(localOf(date).date(), QTime(23, 59, 59)) : QDateTime();
}

QDateTime yesterdayStart(const QDateTime &date)
{
    // The previous calendar day's start: 24 hours before today's start misses it after a 23-hour day.
    return date.isValid() ? makeLocal(localOf(date).date().addDays(-1), QTime(0, 0)) : QDateTime();
}

QDateTime hourStart(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const QDateTime local = localOf(date);
    // Whole-hour steps in absolute time keep the right hour on a repeated autumn hour.
    return utc(local.addSecs(-(local.time().minute() * 60 + local.time().second())).addMSecs(-local.time().msec()));
}

QDateTime minuteStart(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const QDateTime local = localOf(date);
    return utc(local.addMSecs(-(local.time().second() * 1000 + local.time().msec())));
}

QDateTime minuteEnd(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const QDateTime start = minuteStart(date);
    // 10:15:30 gives 10:16:00, while 10:15:00 stays 10:15:00.
    return localOf(date).time().second() > 0 ? start.addSecs(60) : start;
}

QDateTime last5minutes(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const int minute = localOf(date).time().minute();
    // 10:17:40 gives 10:15:00.
    return minuteStart(date).addSecs(-qint64(minute % 5) * 60);
}

QDateTime next5minutes(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const int minute = localOf(date).time().minute();
    // At 10:17:40 the minute is 17 and up is 3, so the result is 10:20:00; at 10:15:40 the result
    // is 10:15:00.
    const int up = minute % 5 == 0 ? 0 : 5 - minute % 5;
    return minuteStart(date).addSecs(qint64(up) * 60);
}

QDateTime weekStart(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const QDate day = localOf(date).date();
    // A Wednesday (4) with weeks starting on Monday (2) gives (4 - 2 + 7) % 7 = 2 days back.
    const int back = (gregorianWeekday(day) - firstWeekdayOfCurrentCalendar() + 7) % 7;
    return makeLocal(day.addDays(-back), QTime(0, 0));
}

QDateTime weekEnd(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    // Seven calendar days on, so a week with a daylight-saving change still ends at 23:59:59.
    const QDate start = localOf(weekStart(date)).date();
    return makeLocal(start.addDays(7), QTime(0, 0)).addSecs(-1);
}

QDateTime monthStart(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const QDate day = localOf(date).date();
    return makeLocal(QDate(day.year(), day.month(), 1), QTime(0, 0));
}

QDateTime monthEnd(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const QDate day = localOf(date).date();
    return makeLocal(QDate(day.year(), day.month(), day.daysInMonth()), QTime(23, 59, 59));
}

QDateTime yearStart(const QDateTime &date)
{
    return date.isValid() ? makeLocal(QDate(localOf(date).date().year(), 1, 1), QTime(0, 0)) : QDateTime();
}

QDateTime yearEnd(const QDateTime &date)
{
    return date.isValid() ? makeLocal(QDate(localOf(date).date().year(), 12, 31), QTime(23, 59, 59)) : QDateTime();
}

QDateTime dateByAddingDays(const QDateTime &date, int days, int months, int years)
{
    if (!date.isValid())
        return {};
    const QDateTime local = localOf(date);
    // Years are added first, then months, then days. Qt clamps to the month's last day, so 31
    // January 2024 plus one month is 29 February, and the local wall time is kept.
    const QDate moved = local.date().addYears(years).addMonths(months).addDays(days);
    return makeLocal(moved, local.time());
}

QDateTime dateByAddingMonths(const QDateTime &date, int months)
{
    return dateByAddingDays(date, 0, months, 0);
}

QDateTime dateWithStartOfYear(int year, int month)
{
    return makeLocal(QDate(year, month, 1), QTime(0, 0));
}

QDateTime dateWithYear(int year, int month, int day)
{
    return makeLocal(QDate(year, month, day), QTime(0, 0));
}

QDateTime roundToInterval(const QDateTime &date, qint64 seconds)
{
    if (!date.isValid() || seconds <= 0)
        return {};
    constexpr qint64 referenceMillis = 978307200000LL; // 2001-01-01 00:00 UTC
    const qint64 since = date.toMSecsSinceEpoch() - referenceMillis;
    const qint64 step = seconds * 1000;
    // The time rounds down to a whole number of steps from the reference, in UTC: 10:59 with 3600
    // seconds gives 10:00. Division truncates toward zero, so a negative remainder, meaning a time
    // before the reference, takes one more step back to reach the floor.
    qint64 steps = since / step;
    if (since % step < 0)
        --steps;
    return QDateTime::fromMSecsSinceEpoch(referenceMillis + steps * step, QTimeZone::utc());
}

QDateTime dayLightFixedDate(const QDateTime &date, const QDateTime &other)
{
    if (!date.isValid() || !other.isValid())
        return {};
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // `other` moves by the difference in daylight-saving offset. With `date` in winter (0) and
    // `other` in summer (3600), `other` moves 3600 seconds on.
    return utc(other).addSecs(zone.daylightTimeOffset(other) - zone.daylightTimeOffset(date));
}

QDateTime nextWeekDay(const QDateTime &date, int weekday, int hour)
{
    if (!date.isValid() || weekday < 1 || weekday > 7)
        return {};
    const QDate day = localOf(date).date();
    // The same weekday gives a shift of 0, so today at `hour` is answered even when that hour has
    // passed.
    int shift = weekday - gregorianWeekday(day);
    if (shift < 0)
        shift += 7;
    return makeLocal(day.addDays(shift), QTime(hour, 0));
}

QDateTime lastWorkingDayInMonth(const QDateTime &date, int hour, const QDateTime &now)
{
    if (!date.isValid())
        return {};
    QDateTime month = date;
    // At most 1200 months are tried before the search answers invalid.
    for (int guard = 0; guard < 1200; ++guard) {
        const QDateTime end = monthEnd(month);
        const QDate day = localOf(end).date();
        const int weekday = gregorianWeekday(day);
        // Sunday (1) moves back two days and Saturday (7) one, to the Friday.
        const int back = weekday == 1 ? 2 : (weekday == 7 ? 1 : 0);
        const QDateTime candidate = end.isValid() ? makeLocal(day.addDays(-back), QTime(23, 59, 59)) : QDateTime();
        if (!candidate.isValid())
            return {};
        // The candidate counts until its last second, so the current month is kept through that
        // whole day; after it the loop moves a month on.
        if (candidate >= now)
            return makeLocal(day.addDays(-back), QTime(hour, 0));
        month = dateByAddingMonths(month, 1);
    }
    return {};
}

QDateTime firstWorkingDayInMonth(const QDateTime &date, int hour, const QDateTime &now)
{
    if (!date.isValid())
        return {};
    QDateTime month = date;
    for (int guard = 0; guard < 1200; ++guard) {
        const QDate day = localOf(monthStart(month)).date();
        const int weekday = gregorianWeekday(day);
        // Sunday moves one day on and Saturday two, to the Monday.
        const int forward = weekday == 1 ? 1 : (weekday == 7 ? 2 : 0);
        const QDateTime candidate = makeLocal(day.addDays(forward), QTime(0, 0));
        if (!candidate.isValid())
            return {};
        // The comparison uses the day's start, so once that working day has begun the next month
        // is taken.
        if (candidate >= now)
            return makeLocal(day.addDays(forward), QTime(hour, 0));
        month = dateByAddingMonths(month, 1);
    }
    return {};
}

} // namespace qv
