// Date additions, run once per pinned zone (Europe/Berlin, America/New_York); GNU date in the same
// zone is the outside oracle for every local instant.

#include "kit/Date.h"

#include "tests/support/TestSupport.h"

#include <QLocale>
#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// The instant GNU date reads from `text` in the test's zone.
QDateTime oracle(const QString &text)
{
    // exitCode starts at -1, so a command that never reports a status fails the check below. The
    // format +%s%3N prints seconds followed by three millisecond digits, which together read as
    // one millisecond count.
    int exitCode = -1;
    const QByteArray out = testsupport::runCommand(QStringLiteral("date"),
                                                   {QStringLiteral("-d"), text, QStringLiteral("+%s%3N")}, &exitCode);
    EXPECT_EQ(exitCode, 0) << text.toStdString();
    // The result is built in UTC, so comparisons are between instants, not wall clock values.
    return QDateTime::fromMSecsSinceEpoch(out.trimmed().toLongLong(), QTimeZone::utc());
}

QDateTime iso(const char *text)
{
    // The failure is recorded, but the invalid date is still returned so the test can go on to its
    // next check.
    const QDateTime date = qv::dateFromISO8601String(QString::fromLatin1(text));
    EXPECT_TRUE(date.isValid()) << text;
    return date;
}

// Instants compare as their ISO text, so a failure prints readable values.
std::string isoText(const QDateTime &date)
{
    return date.isValid() ? qv::iso8601String(date).toStdString() : std::string("<none>");
}

std::string expectedText(const char *text)
{
    return text ? std::string(text) : std::string("<none>");
}

// The local day after this zone's spring-forward night in 2024 (a 23-hour day precedes it).
QDate dayAfterSpringNight()
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // In the system zone, the first transition after New Year 2024 is the spring-forward one. Its
    // UTC instant, turned into local time, gives the date of that night.
    const QTimeZone::OffsetData transition =
        zone.nextTransition(QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc()));
    return transition.atUtc.toLocalTime().date().addDays(1);
}

} // namespace

TEST(QVDate, Iso8601WritesUtcAndReadsItBack)
{
    const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
    // Output is always UTC with three millisecond digits and a Z, even when the input is a local
    // time.
    EXPECT_EQ(qv::iso8601String(epoch), QStringLiteral("1970-01-01T00:00:00.000Z"));
    EXPECT_EQ(qv::iso8601String(epoch.toLocalTime()), QStringLiteral("1970-01-01T00:00:00.000Z"));
    EXPECT_EQ(qv::dateFromISO8601String(QStringLiteral("1970-01-01T00:00:00.000Z")), epoch);

    // Going through fromMSecsSinceEpoch drops anything finer than a millisecond, so the round trip
    // through text compares exactly.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch());
    EXPECT_EQ(qv::dateFromISO8601String(qv::iso8601String(now)), now);

    struct Row {
        const char *name;
        const char *text;
        const char *expected; // nullptr: no date
    };
    // The reader needs both milliseconds and a zone. Both offset forms are accepted, and an offset
    // of +0100 moves the instant one hour earlier in UTC.
    const Row rows[] = {
        {"offset without colon", "2024-01-02T03:04:05.123+0100", "2024-01-02T02:04:05.123Z"},
        {"offset with colon", "2024-01-02T03:04:05.123-05:00", "2024-01-02T08:04:05.123Z"},
        {"no milliseconds", "2024-01-02T03:04:05Z", nullptr},
        {"no zone", "2024-01-02T03:04:05.000", nullptr},
        {"trailing text", "2024-01-02T03:04:05.000Zx", nullptr},
        {"empty", "", nullptr},
        {"month 13", "2024-13-02T03:04:05.000Z", nullptr},
    };
    for (const Row &row : rows) {
        const QDateTime date = qv::dateFromISO8601String(QString::fromLatin1(row.text));
        EXPECT_EQ(isoText(date), expectedText(row.expected)) << row.name;
    }

    // A variant that already holds a date is returned as it is. The int 42 is not read as a
    // timestamp.
    EXPECT_EQ(qv::dateFromISO8601String(QVariant(epoch)), epoch);
    EXPECT_FALSE(qv::dateFromISO8601String(QVariant(42)).isValid());
}

TEST(QVDate, Rfc822MatchesGnuDateAndNeedsTheWholeText)
{
    const char *const readable[] = {
        "TUE, 2 JAN 2024 03:04:05 PST", "Tue, 2 Jan 2024 03:04:05 +0100",       "Sun, 31 Mar 2024 23:59:59 -0700",
        "2 Jan 2024 03:04 GMT",         "Tue, 2 Jan 2024 03:04:05 +0100 (CET)", "Tue, 2 Jan 2024 03:04:05 UT",
    };
    for (const char *text : readable) {
        const QString input = QString::fromLatin1(text);
        // Each readable row must give the same instant that GNU date reads from the same text in
        // the pinned zone.
        EXPECT_EQ(isoText(qv::dateFromRFC822String(input)), isoText(oracle(input))) << text;
    }
    // GNU date has no daylight-time names; ICU reads them.
    EXPECT_EQ(isoText(qv::dateFromRFC822String(QStringLiteral("2 Jan 2024 03:04:05 EDT"))), "2024-01-02T07:04:05.000Z");
    // Without a zone the text is UTC.
    EXPECT_EQ(isoText(qv::dateFromRFC822String(QStringLiteral("Tue, 2 Jan 2024 03:04:05"))),
              "2024-01-02T03:04:05.000Z");
    // The lowercase month name and the missing seconds are both accepted.
    EXPECT_EQ(isoText(qv::dateFromRFC822String(QStringLiteral("2 jan 2024 03:04"))), "2024-01-02T03:04:00.000Z");

    const char *const unreadable[] = {
        "Tue, 2 Jan 2024 03:04:05 CEST", // ICU would read a prefix and drop the zone
        "Tue, 32 Jan 2024 03:04:05 GMT", "Tue, 2 Jan 2024", "", "yesterday",
    };
    for (const char *text : unreadable)
        EXPECT_FALSE(qv::dateFromRFC822String(QString::fromLatin1(text)).isValid()) << text;
}

TEST(QVDate, Rfc3339AndInternetDates)
{
    struct Row {
        const char *text;
        const char *expected;
    };
    // Lowercase t and z are accepted. With -05:30, 03:04:05.250 becomes 08:34:05.250Z. With no
    // zone the text is read as UTC. A date alone, or trailing text, is rejected.
    const Row rows[] = {
        {"2024-01-02T03:04:05Z", "2024-01-02T03:04:05.000Z"},
        {"2024-01-02t03:04:05z", "2024-01-02T03:04:05.000Z"},
        {"2024-01-02T03:04:05+01:00", "2024-01-02T02:04:05.000Z"},
        {"2024-01-02T03:04:05.250-05:30", "2024-01-02T08:34:05.250Z"},
        {"2024-01-02T03:04:05", "2024-01-02T03:04:05.000Z"},
        {"2024-01-02", nullptr},
        {"2024-01-02T03:04:05+01:00 and more", nullptr},
    };
    for (const Row &row : rows) {
        const QDateTime date = qv::dateFromRFC3339String(QString::fromLatin1(row.text));
        EXPECT_EQ(isoText(date), expectedText(row.expected)) << row.text;
    }
    // Both RFC 822 text and RFC 3339 text are accepted here.
    EXPECT_EQ(isoText(qv::dateFromInternetDateTimeString(QStringLiteral("2 Jan 2024 03:04 GMT"))),
              "2024-01-02T03:04:00.000Z");
    EXPECT_EQ(isoText(qv::dateFromInternetDateTimeString(QStringLiteral("2024-01-02T03:04:05Z"))),
              "2024-01-02T03:04:05.000Z");
}

TEST(QVDate, LongFractionsOfASecondNeitherCrashNorShiftTheTime)
{
    // ICU died with SIGFPE from 35 fraction digits on, and read 10 to 34 digits as another time.
    const QString digits40 = QStringLiteral("1234567890123456789012345678901234567890");
    // From 9 to 40 fraction digits, only the milliseconds 123 are kept. The +01:00 row moves the
    // instant back one hour in UTC.
    for (const int length : {9, 10, 20, 34, 35, 40}) {
        SCOPED_TRACE(length);
        const QString fraction = digits40.left(length);
        EXPECT_EQ(isoText(qv::dateFromISO8601String(QStringLiteral("2024-01-02T03:04:05.%1Z").arg(fraction))),
                  "2024-01-02T03:04:05.123Z");
        EXPECT_EQ(isoText(qv::dateFromRFC3339String(QStringLiteral("2024-01-02T03:04:05.%1+01:00").arg(fraction))),
                  "2024-01-02T02:04:05.123Z");
        EXPECT_EQ(isoText(qv::dateFromString(QStringLiteral("02.01.2024 03:04:05,%1").arg(fraction),
                                             QStringLiteral("dd.MM.yyyy HH:mm:ss,SSS"))),
                  "2024-01-02T03:04:05.123Z");
    }
    // A fraction after ":", a blank or at the start cannot be told from other fields: from 35 digits on (where ICU
    // died) the text is no date; shorter ones still read.
    const struct {
        const char *pattern;
        QString text;
    } others[] = {
        {"dd.MM.yyyy HH:mm:ss:SSS", QStringLiteral("02.01.2024 03:04:05:")},
        {"dd.MM.yyyy HH:mm:ss SSS", QStringLiteral("02.01.2024 03:04:05 ")},
        {"SSS dd.MM.yyyy", QString()},
    };
    for (const auto &other : others) {
        SCOPED_TRACE(other.pattern);
        const QString pattern = QString::fromLatin1(other.pattern);
        // When other.text is empty the fraction comes before the date. Otherwise it follows the
        // fixed prefix.
        const auto text = [&](const QString &fraction) {
            return other.text.isEmpty() ? fraction + QStringLiteral(" 02.01.2024") : other.text + fraction;
        };
        EXPECT_FALSE(qv::dateFromString(text(digits40), pattern).isValid());
        EXPECT_FALSE(qv::dateFromString(text(digits40.left(35)), pattern).isValid());
        EXPECT_TRUE(qv::dateFromString(text(QStringLiteral("123")), pattern).isValid());
    }
}

TEST(QVDate, PatternReaderIsSharedAcrossThreads)
{
    const QString pattern = QStringLiteral("yyyy-MM-dd");
    QDateTime fromThread[2];
    const char *const texts[2] = {"2024-01-02", "2023-12-31"};
    QThread *threads[2];
    for (int i = 0; i < 2; ++i) {
        // Each thread writes only its own slot, and both are joined before any slot is read.
        threads[i] = QThread::create([&, i] {
            for (int round = 0; round < 200; ++round)
                fromThread[i] = qv::dateFromString(QString::fromLatin1(texts[i]), pattern);
        });
        threads[i]->start();
    }
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    // Pattern text with no zone is read as UTC midnight.
    EXPECT_EQ(isoText(fromThread[0]), "2024-01-02T00:00:00.000Z");
    EXPECT_EQ(isoText(fromThread[1]), "2023-12-31T00:00:00.000Z");
    // Trailing text and an impossible day are both rejected.
    EXPECT_FALSE(qv::dateFromString(QStringLiteral("2024-01-02x"), pattern).isValid());
    EXPECT_FALSE(qv::dateFromString(QStringLiteral("2024-02-30"), pattern).isValid());
}

TEST(QVDate, UnixTimestamps)
{
    const QDateTime date = iso("2024-01-02T03:04:05.999Z");
    // The .999 fraction is dropped, so the result is 1704164645.
    EXPECT_EQ(qv::unixTimeStampString(date), QStringLiteral("1704164645"));
    EXPECT_EQ(qv::unixTimeStampObject(date).toLongLong(), 1704164645);
    // Half a second before the epoch gives -1, so the value is rounded down, not toward zero.
    EXPECT_EQ(qv::unixTimeStampString(iso("1969-12-31T23:59:59.500Z")), QStringLiteral("-1"));
    // A fractional seconds string keeps its milliseconds: .25 becomes .250.
    EXPECT_EQ(isoText(qv::dateFromUNIXTimestampString(QStringLiteral("1704164645.25"))), "2024-01-02T03:04:05.250Z");
    EXPECT_FALSE(qv::dateFromUNIXTimestampString(QStringLiteral("soon")).isValid());
    EXPECT_EQ(isoText(qv::dateFromUNIXTimestampObject(QVariant(1704164645))), "2024-01-02T03:04:05.000Z");
    EXPECT_EQ(isoText(qv::dateFromUNIXTimestampObject(QVariant(QStringLiteral("0")))), "1970-01-01T00:00:00.000Z");
    EXPECT_FALSE(qv::dateFromUNIXTimestampObject(QVariant()).isValid());
    // newerThan is strict: a later instant, even by 1 ms, is newer, and an earlier one is not.
    EXPECT_TRUE(qv::newerThan(iso("2024-01-02T03:04:06.000Z"), iso("2024-01-02T03:04:05.999Z")));
    EXPECT_FALSE(qv::newerThan(iso("2024-01-02T03:04:05.999Z"), iso("2024-01-02T03:04:05.000Z")));
}

TEST(QVDate, FormattingWithPatternsAndStyles)
{
    struct Row {
        const char *instant;
        const char *pattern;
        const char *locale;
        const char *expected;
    };
    // qq is a two-digit quarter and ww a two-digit week number. For en_US, 2024-12-30 already
    // falls in week 01 while yyyy still prints 2024.
    const Row rows[] = {
        {"2024-01-02T12:04:05.000Z", "qq", "en_US", "01"},
        {"2024-03-05T12:00:00.000Z", "ww", "en_US", "10"},
        {"2024-03-05T12:00:00.000Z", "EEEE", "en_US", "Tuesday"},
        {"2024-03-05T12:00:00.000Z", "EEEE", "de_DE", "Dienstag"},
        {"2023-01-01T12:00:00.000Z", "ww", "en_US", "01"},
        {"2024-12-30T12:00:00.000Z", "ww yyyy", "en_US", "01 2024"},
        {"2024-05-06T12:00:00.000Z", "QQQQ", "de_DE", "2. Quartal"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(qv::formatDate(iso(row.instant), QString::fromLatin1(row.pattern), QString::fromLatin1(row.locale)),
                  QString::fromLatin1(row.expected))
            << row.pattern << " " << row.locale;
    }

    // The default pattern and the descriptions are local wall time.
    const QDateTime date = iso("2024-07-01T22:30:15.000Z");
    // 1719873015 is the same instant as the ISO date above, in seconds. GNU date formats it in the
    // test's zone.
    const QString local = QString::fromUtf8(
        testsupport::runCommand(QStringLiteral("date"),
                                {QStringLiteral("-d"), QStringLiteral("@1719873015"), QStringLiteral("+%F %T")})
            .trimmed());
    EXPECT_EQ(qv::formatDate(date), local);
    EXPECT_EQ(qv::descriptionDateTime(date), local);
    // The date is the first ten characters, yyyy-MM-dd, and the time is everything after the
    // blank.
    EXPECT_EQ(qv::descriptionDate(date), local.left(10));
    EXPECT_EQ(qv::descriptionTime(date), local.mid(11));

    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    // Local midnight plus 3 h 4 min 5 s, so the styles below print 03:04:05 as the wall clock
    // time.
    const QDateTime wall = qv::dateWithYear(2024, 1, 2).addSecs(3 * 3600 + 4 * 60 + 5);
    EXPECT_EQ(qv::formatDateWithStyle(wall, qv::DateStyle::Medium), QStringLiteral("02.01.2024, 03:04:05"));
    EXPECT_EQ(qv::formatDateWithStyle(wall, qv::DateStyle::Short), QStringLiteral("02.01.24, 03:04"));
    EXPECT_EQ(qv::formatDateWithStyle(wall, qv::DateStyle::None), QString());
    // The locale is reset so that later tests see the C locale again.
    QLocale::setDefault(QLocale::c());
}

TEST(QVDate, TimeAgoInWords)
{
    const QDateTime now = iso("2024-01-02T12:00:00.000Z");
    struct Row {
        const char *name;
        qint64 secondsAgo;
        const char *expected;
    };
    // Minutes are rounded and reported as at least 1 min. From 45 rounded minutes the unit is
    // hours, rounded half away from zero, so 90 minutes gives 2 hours. From 1440 minutes the unit
    // is days. A future instant uses the size of the difference.
    const Row rows[] = {
        {"30 seconds", 30, "1 min"},
        {"just now", 0, "1 min"},
        {"2 minutes", 120, "2 mins"},
        {"44 min 40 s rounds to 45", 44 * 60 + 40, "1 hour"},
        {"89 minutes", 89 * 60, "1 hour"},
        {"90 minutes, 1.5 hours away from zero", 90 * 60, "2 hours"},
        {"23 hours 59 minutes", 1439 * 60, "24 hours"},
        {"one day", 1440 * 60, "1 day"},
        {"three days", 3 * 86400, "3 days"},
        {"one hour ahead", -3600, "1 hour"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(qv::timeAgoInWords(now.addSecs(-row.secondsAgo), now), QString::fromLatin1(row.expected)) << row.name;
}

TEST(QVDate, DaysSinceCountsCalendarDays)
{
    const QDateTime today = QDateTime::currentDateTime();
    EXPECT_EQ(qv::daysSince(today, today), 0);
    // An invalid second date gives 0.
    EXPECT_EQ(qv::daysSince(today, QDateTime()), 0);
    const QDateTime lateToday = qv::dayStart(today).addSecs(23 * 3600 + 59 * 60);
    const QDateTime earlyYesterday = qv::yesterdayStart(today).addSecs(60);
    // About 48 hours separate the two instants, but only one calendar day boundary lies between
    // them. Swapping the arguments flips the sign.
    EXPECT_EQ(qv::daysSince(lateToday, earlyYesterday), 1);
    EXPECT_EQ(qv::daysSince(earlyYesterday, lateToday), -1);

    // Across the spring-forward night the day starts lie 71 hours apart over three days: still 3.
    const QDate after = dayAfterSpringNight();
    const QDate start = after.addDays(-3);
    const QDateTime from = qv::dateWithYear(start.year(), start.month(), start.day());
    const QDateTime to = qv::dateWithYear(after.year(), after.month(), after.day());
    EXPECT_EQ(from.secsTo(to), 71 * 3600);
    EXPECT_EQ(qv::daysSince(to, from), 3);
    // 82799 s after that day's start is 22:59:59 on the same local day, so the count stays at 3.
    EXPECT_EQ(qv::daysSince(to.addSecs(86399 - 3600), from), 3);
}

TEST(QVDate, DayMonthAndYearBoundariesMatchGnuDate)
{
    const QDateTime leap = oracle(QStringLiteral("2024-02-10 15:00"));
    // The month end is 23:59:59 on the last local day, which is the 29th in a leap February.
    EXPECT_EQ(qv::monthEnd(leap), oracle(QStringLiteral("2024-02-29 23:59:59")));
    EXPECT_EQ(qv::monthStart(oracle(QStringLiteral("2024-03-31 18:00"))), oracle(QStringLiteral("2024-03-01 00:00")));
    EXPECT_EQ(qv::yearStart(leap), oracle(QStringLiteral("2024-01-01 00:00")));
    EXPECT_EQ(qv::yearEnd(leap), oracle(QStringLiteral("2024-12-31 23:59:59")));
    // The month defaults to January when it is left out.
    EXPECT_EQ(qv::dateWithStartOfYear(2024, 11), oracle(QStringLiteral("2024-11-01 00:00")));
    EXPECT_EQ(qv::dateWithStartOfYear(2025), oracle(QStringLiteral("2025-01-01 00:00")));

    // Day starts and ends on both sides of the spring night.
    const QDate after = dayAfterSpringNight();
    const QDate night = after.addDays(-1);
    const QString nightText = night.toString(QStringLiteral("yyyy-MM-dd"));
    const QString afterText = after.toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(qv::dayStart(oracle(nightText + QStringLiteral(" 12:00"))), oracle(nightText + QStringLiteral(" 00:00")));
    // The night's day has only 23 hours, but its end is still 23:59:59 local time.
    EXPECT_EQ(qv::dayEnd(oracle(nightText + QStringLiteral(" 12:00"))),
              oracle(nightText + QStringLiteral(" 23:59:59")));
    // The previous day's start, not 24 hours before this day's start.
    EXPECT_EQ(qv::yesterdayStart(oracle(afterText + QStringLiteral(" 08:00"))),
              oracle(nightText + QStringLiteral(" 00:00")));

    EXPECT_EQ(qv::yearOfCommonEra(leap), 2024);
    EXPECT_EQ(qv::monthOfYear(leap), 2);
    EXPECT_EQ(qv::dayOfMonth(leap), 10);
    EXPECT_EQ(qv::secondOfMinute(oracle(QStringLiteral("2024-02-10 15:00:42"))), 42);
}

TEST(QVDate, WeekdaysRunFromSunday)
{
    // Weekdays are numbered 1 for Sunday through 7 for Saturday.
    EXPECT_EQ(qv::gregorianWeekday(QDate(2024, 1, 7)), 1);  // Sunday
    EXPECT_EQ(qv::gregorianWeekday(QDate(2024, 1, 8)), 2);  // Monday
    EXPECT_EQ(qv::gregorianWeekday(QDate(2024, 1, 13)), 7); // Saturday
    // dayOfWeek uses the local day, so 23:30 on Sunday still gives 1.
    EXPECT_EQ(qv::dayOfWeek(oracle(QStringLiteral("2024-01-07 23:30"))), 1);

    EXPECT_EQ(qv::weekStartDay(QStringLiteral("monday")), 2);
    EXPECT_EQ(qv::weekStartDay(QStringLiteral("saturday")), 7);
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    // An unknown day name falls back to the default locale's first weekday, which is Monday (2)
    // for de_DE.
    EXPECT_EQ(qv::weekStartDay(QStringLiteral("someday")), 2);
    // A German week runs Monday to Sunday and holds the spring night's 23-hour day.
    const QDateTime inWeek = oracle(QStringLiteral("2024-03-28 10:00"));
    EXPECT_EQ(qv::weekStart(inWeek), oracle(QStringLiteral("2024-03-25 00:00")));
    EXPECT_EQ(qv::weekEnd(inWeek), oracle(QStringLiteral("2024-03-31 23:59:59")));
    // Under de_DE, this week runs from the 25th to the 31st and is week 13.
    EXPECT_EQ(qv::weekOfYear(inWeek), 13);
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(qv::weekStartDay(), 1);
    // en_US starts weeks on Sunday, so the same instant falls in the week starting on the 24th.
    EXPECT_EQ(qv::weekStart(inWeek), oracle(QStringLiteral("2024-03-24 00:00")));
    QLocale::setDefault(QLocale::c());
}

TEST(QVDate, MinuteAndHourRounding)
{
    struct Row {
        const char *name;
        const char *input;
        QDateTime (*operation)(const QDateTime &);
        const char *expected;
    };
    // minuteEnd moves up to the next full minute unless the time is already on one. next5minutes
    // looks at minutes only: 10:45:30 is in a multiple-of-five minute and drops to 10:45:00. 23:58
    // carries over into the next year.
    const Row rows[] = {
        {"hour start", "2024-05-06 10:47:12", &qv::hourStart, "2024-05-06 10:00:00"},
        {"minute start", "2024-05-06 10:47:12", &qv::minuteStart, "2024-05-06 10:47:00"},
        {"minute end with seconds", "2024-05-06 10:47:12", &qv::minuteEnd, "2024-05-06 10:48:00"},
        {"minute end on the minute", "2024-05-06 10:47:00", &qv::minuteEnd, "2024-05-06 10:47:00"},
        {"last 5 minutes", "2024-05-06 10:47:12", &qv::last5minutes, "2024-05-06 10:45:00"},
        {"next 5 minutes", "2024-05-06 10:47:12", &qv::next5minutes, "2024-05-06 10:50:00"},
        {"next 5 minutes on a multiple", "2024-05-06 10:45:30", &qv::next5minutes, "2024-05-06 10:45:00"},
        {"next 5 minutes carries into the next day", "2024-12-31 23:58:00", &qv::next5minutes, "2025-01-01 00:00:00"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(isoText(row.operation(oracle(QString::fromLatin1(row.input)))),
                  isoText(oracle(QString::fromLatin1(row.expected))))
            << row.name;
    }
    // The time rounds down to a multiple of the interval in seconds: 900 s takes 01:17 to 01:15.
    EXPECT_EQ(isoText(qv::roundToInterval(iso("2001-01-01T01:17:00.000Z"), 900)), "2001-01-01T01:15:00.000Z");
    EXPECT_EQ(isoText(qv::roundToInterval(iso("2000-12-31T23:59:00.000Z"), 3600)), "2000-12-31T23:00:00.000Z");
}

TEST(QVDate, CalendarStepsKeepTheWallClock)
{
    // Adding a month to January 31 clamps to February 29 and keeps 09:30.
    EXPECT_EQ(qv::dateByAddingMonths(oracle(QStringLiteral("2024-01-31 09:30")), 1),
              oracle(QStringLiteral("2024-02-29 09:30")));
    EXPECT_EQ(qv::dateByAddingDays(oracle(QStringLiteral("2024-02-29 09:30")), 0, 0, 1),
              oracle(QStringLiteral("2025-02-28 09:30")));
    // Months are applied before days here: March 1 minus a month is February 1, and minus a day is
    // January 31. Applying days first would have reached January 29.
    EXPECT_EQ(qv::dateByAddingDays(oracle(QStringLiteral("2024-03-01 09:30")), -1, -1, 0),
              oracle(QStringLiteral("2024-01-31 09:30")));
    const QDate after = dayAfterSpringNight();
    const QString before = after.addDays(-2).toString(QStringLiteral("yyyy-MM-dd"));
    const QString afterText = after.toString(QStringLiteral("yyyy-MM-dd"));
    // Two days across the 47-hour span still land on 12:00 wall time.
    EXPECT_EQ(qv::dateByAddingDays(oracle(before + QStringLiteral(" 12:00")), 2, 0, 0),
              oracle(afterText + QStringLiteral(" 12:00")));
    EXPECT_EQ(qv::dateWithYear(2024, 2, 29), oracle(QStringLiteral("2024-02-29 00:00")));
    EXPECT_FALSE(qv::dateWithYear(2023, 2, 29).isValid());
}

TEST(QVDate, WorkingDaysAndWeekdays)
{
    // March 2024 ends on a Sunday: Friday the 29th; after that Friday's end, April's last working day.
    const QDateTime march = oracle(QStringLiteral("2024-03-10 08:00"));
    // The third argument is the current time. Friday the 29th at 22:00 still gets that Friday at
    // 09:00. One second after that day ends, the result moves on to April 30.
    EXPECT_EQ(qv::lastWorkingDayInMonth(march, 9, oracle(QStringLiteral("2024-03-29 22:00"))),
              oracle(QStringLiteral("2024-03-29 09:00")));
    EXPECT_EQ(qv::lastWorkingDayInMonth(march, 9, oracle(QStringLiteral("2024-03-30 00:00:01"))),
              oracle(QStringLiteral("2024-04-30 09:00")));
    // June 2024 begins on a Saturday: Monday the 3rd; once that Monday has begun, July's first working day.
    const QDateTime june = oracle(QStringLiteral("2024-06-20 08:00"));
    EXPECT_EQ(qv::firstWorkingDayInMonth(june, 9, oracle(QStringLiteral("2024-05-20 12:00"))),
              oracle(QStringLiteral("2024-06-03 09:00")));
    // Noon on Monday the 3rd is already after 09:00 on the first working day, so the result moves
    // on to July 1.
    EXPECT_EQ(qv::firstWorkingDayInMonth(june, 9, oracle(QStringLiteral("2024-06-03 12:00"))),
              oracle(QStringLiteral("2024-07-01 09:00")));

    const QDateTime wednesday = oracle(QStringLiteral("2024-01-10 18:00"));
    // Weekday 4 is Wednesday, so the result is that same day at 07:00, even though 07:00 is
    // earlier than 18:00.
    EXPECT_EQ(qv::nextWeekDay(wednesday, 4, 7), oracle(QStringLiteral("2024-01-10 07:00"))); // its own day
    EXPECT_EQ(qv::nextWeekDay(wednesday, 1, 7), oracle(QStringLiteral("2024-01-14 07:00")));
    EXPECT_EQ(qv::nextWeekDay(wednesday, 3, 7), oracle(QStringLiteral("2024-01-16 07:00")));
    // Weekday 8 is outside 1 to 7, so no date is returned.
    EXPECT_FALSE(qv::nextWeekDay(wednesday, 8, 7).isValid());
}

TEST(QVDate, DaylightFixedDate)
{
    const QDateTime winter = oracle(QStringLiteral("2024-01-15 12:00"));
    const QDateTime summer = oracle(QStringLiteral("2024-07-15 12:00"));
    // Between the pinned zones' winter and summer offsets there is one hour. Going from winter to
    // summer adds 3600 s, going back subtracts it, and equal offsets leave the date unchanged.
    EXPECT_EQ(qv::dayLightFixedDate(winter, summer), summer.addSecs(3600));
    EXPECT_EQ(qv::dayLightFixedDate(summer, winter), winter.addSecs(-3600));
    EXPECT_EQ(qv::dayLightFixedDate(winter, winter), winter);
}

TEST(QVDate, HumanTextFindsTheFirstDate)
{
    const QDateTime now = oracle(QStringLiteral("2024-06-15 09:00"));
    struct Row {
        const char *name;
        const char *text;
        const char *expected; // local "yyyy-MM-dd HH:mm[:ss]" for GNU date, nullptr for none
    };
    // A found day with no time gets local noon, and a found time is kept. Day-first is the
    // default. Month-first is used only when the first number cannot be a month, as with 13. "24"
    // becomes 2024. today, yesterday and tomorrow are counted from now. An impossible date is
    // skipped in favor of the next one. Version numbers and bare digit runs give no date.
    const Row rows[] = {
        {"German numeric", "Rechnung vom 02.01.2024, fällig sofort", "2024-01-02 12:00"},
        {"numeric with time", "Beleg 02.01.2024 14:35 Kasse 3", "2024-01-02 14:35"},
        {"two-digit year", "Datum: 2.1.24", "2024-01-02 12:00"},
        {"month first when day first is impossible", "due 01/13/2024", "2024-01-13 12:00"},
        {"slashes day first", "02/01/2024", "2024-01-02 12:00"},
        {"ISO day", "2024-01-02", "2024-01-02 12:00"},
        {"ISO with zone", "at 2024-01-02T03:04:05.250+01:00", "2024-01-02 02:04:05.250 UTC"},
        {"ISO local time", "2024-01-02 03:04", "2024-01-02 03:04"},
        {"RFC 822", "Date: Tue, 2 Jan 2024 03:04:05 +0100", "2024-01-02 02:04:05 UTC"},
        {"English month first", "Invoice date: January 2, 2024", "2024-01-02 12:00"},
        {"English ordinal", "Jan 2nd 2024", "2024-01-02 12:00"},
        {"English day first", "2 Jan 2024", "2024-01-02 12:00"},
        {"German month name", "am 3. März 2024 um 10:15", "2024-03-03 10:15"},
        {"German abbreviation", "31. Dez. 2023", "2023-12-31 12:00"},
        {"today", "paid today", "2024-06-15 12:00"},
        {"yesterday", "Yesterday", "2024-06-14 12:00"},
        {"tomorrow", "due tomorrow", "2024-06-16 12:00"},
        {"first of two", "vom 05.03.2024 bis 2024-01-01", "2024-03-05 12:00"},
        {"impossible date skipped", "31.02.2024 oder 1.3.24", "2024-03-01 12:00"},
        {"version number", "v1.2.3", nullptr},
        {"no date", "nothing here", nullptr},
        {"empty", "", nullptr},
        {"bare number", "20240102", nullptr},
    };
    for (const Row &row : rows) {
        const QDateTime found = qv::dateFromHumanString(QString::fromUtf8(row.text), now);
        const QDateTime expected = row.expected ? oracle(QString::fromLatin1(row.expected)) : QDateTime();
        EXPECT_EQ(isoText(found), isoText(expected)) << row.name;
    }

    // Month-first reading of an ambiguous slashed date follows the locale.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // With en_US as the default locale, an ambiguous slashed date is read month-first. The dotted
    // form stays day-first.
    EXPECT_EQ(qv::dateFromHumanString(QStringLiteral("02/01/2024"), now), oracle(QStringLiteral("2024-02-01 12:00")));
    EXPECT_EQ(qv::dateFromHumanString(QStringLiteral("02.01.2024"), now), oracle(QStringLiteral("2024-01-02 12:00")));
    QLocale::setDefault(QLocale::c());
}
