#pragma once
// The kit's date additions: fixed-pattern formatting, readers for the text forms the program meets
// (ISO 8601, RFC 822, RFC 3339, UNIX timestamps, free human text, any pattern) and calendar arithmetic.
//
// A date is a QDateTime instant; an invalid QDateTime means "no date". Calendar operations work in the
// system time zone (Qt::LocalTime) and answer UTC instants. Patterns are UTS 35 patterns run by ICU.
// Weekdays are numbered 1 = Sunday to 7 = Saturday everywhere in this interface.

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace qv {

enum class DateStyle { None, Short, Medium, Long, Full };

// --- Formatting ---

// The date with a UTS 35 pattern ("yyyy'-'MM'-'dd' 'HH':'mm':'ss" when empty) in a locale ("en_US" when
// empty, ICU names such as "de_DE"), in the local time zone. Empty for an invalid date or pattern.
QString formatDate(const QDateTime &date, const QString &pattern = {}, const QString &locale = {});
// "2024-01-02", "2024-01-02 03:04:05" and "03:04:05" in the local time zone.
QString descriptionDate(const QDateTime &date);
QString descriptionDateTime(const QDateTime &date);
QString descriptionTime(const QDateTime &date);
// Date and time part both in `style`, in the current locale (QLocale()) and the local time zone.
QString formatDateWithStyle(const QDateTime &date, DateStyle style);
// "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" in UTC: always 24 characters.
QString iso8601String(const QDateTime &date);
// Whole seconds since 1970 UTC, rounded down.
QString unixTimeStampString(const QDateTime &date);
QVariant unixTimeStampObject(const QDateTime &date);
// "1 min", "%.0f mins", "1 hour", "%.0f hours", "1 day", "%.0f days": the distance to `now`, either way.
QString timeAgoInWords(const QDateTime &date, const QDateTime &now = QDateTime::currentDateTimeUtc());

// --- Reading (each answers an invalid QDateTime when nothing can be read; all safe from any thread) ---

// "yyyy-MM-dd'T'HH:mm:ss.SSSZ": milliseconds and a zone ("Z", "+0100", "+01:00") are required.
QDateTime dateFromISO8601String(const QString &text);
// A date is answered as it came, a text is read as above; anything else gives no date.
QDateTime dateFromISO8601String(const QVariant &value);
// The text read with `pattern` (en_US_POSIX, UTC); the whole text must match.
QDateTime dateFromString(const QString &text, const QString &pattern);
// E-mail dates, with or without weekday, seconds and zone (a zone-less text is UTC).
QDateTime dateFromRFC822String(const QString &text);
// Internet timestamps: "2024-01-02T03:04:05Z", with fraction, with "+01:00".
QDateTime dateFromRFC3339String(const QString &text);
// RFC 822, else RFC 3339.
QDateTime dateFromInternetDateTimeString(const QString &text);
// The text's number as seconds since 1970 (fractions kept to the millisecond).
QDateTime dateFromUNIXTimestampString(const QString &text);
// Numbers and number texts as seconds since 1970; a date as itself.
QDateTime dateFromUNIXTimestampObject(const QVariant &value);
// The first date found in free text (forms listed in Date.cpp); `now` anchors "today" and friends.
QDateTime dateFromHumanString(const QString &text, const QDateTime &now = QDateTime::currentDateTime());

// --- Comparisons and components (local calendar) ---

// True when `date`'s whole seconds since 1970 exceed `other`'s.
bool newerThan(const QDateTime &date, const QDateTime &other);
// Calendar days from `other`'s local day to `date`'s; positive when `date` is later; 0 without `other`.
int daysSince(const QDateTime &date, const QDateTime &other);
bool isToday(const QDateTime &date);
bool isYesterday(const QDateTime &date);
int yearOfCommonEra(const QDateTime &date);
int monthOfYear(const QDateTime &date); // 1-12
int dayOfMonth(const QDateTime &date);
int dayOfWeek(const QDateTime &date);  // 1 = Sunday … 7 = Saturday
int weekOfYear(const QDateTime &date); // the current locale's week rules
int secondOfMinute(const QDateTime &date);
// The one conversion from Qt's Monday = 1 … Sunday = 7 to 1 = Sunday … 7 = Saturday.
int gregorianWeekday(const QDate &date);
// The first weekday of the current locale's calendar, 1 = Sunday … 7 = Saturday.
int firstWeekdayOfCurrentCalendar();
// The position (1 = Sunday) of `weekStartSetting` (the user default "weekStart", a lower-case English
// weekday name) in the week; the current calendar's first weekday when it names no weekday.
int weekStartDay(const QString &weekStartSetting = {});

// --- Calendar arithmetic (local calendar; each answers a new instant) ---

QDateTime dayStart(const QDateTime &date);
QDateTime dayEnd(const QDateTime &date); // 23:59:59
QDateTime yesterdayStart(const QDateTime &date);
QDateTime hourStart(const QDateTime &date);
QDateTime minuteStart(const QDateTime &date);
QDateTime minuteEnd(const QDateTime &date);
QDateTime last5minutes(const QDateTime &date);
QDateTime next5minutes(const QDateTime &date);
QDateTime weekStart(const QDateTime &date);
QDateTime weekEnd(const QDateTime &date);
QDateTime monthStart(const QDateTime &date);
QDateTime monthEnd(const QDateTime &date); // last day, 23:59:59
QDateTime yearStart(const QDateTime &date);
QDateTime yearEnd(const QDateTime &date); // 31 December, 23:59:59
// Years, months and days added in one calendar step (month ends clamp: 31 Jan + 1 month = 29 Feb).
QDateTime dateByAddingDays(const QDateTime &date, int days, int months, int years);
QDateTime dateByAddingMonths(const QDateTime &date, int months);
QDateTime dateWithStartOfYear(int year, int month = 1);
QDateTime dateWithYear(int year, int month, int day);
// Rounded down to a whole multiple of `seconds` counted from 2001-01-01 00:00 UTC.
QDateTime roundToInterval(const QDateTime &date, qint64 seconds);
// `other` shifted by its daylight-saving offset less `date`'s (both in the local zone).
QDateTime dayLightFixedDate(const QDateTime &date, const QDateTime &other);
// The first day on or after `date`'s day with that weekday (1 = Sunday), at `hour`:00:00.
QDateTime nextWeekDay(const QDateTime &date, int weekday, int hour);
// The month's last day moved back to Friday on a weekend, at `hour`; the next month's when that day has
// ended before `now`.
QDateTime lastWorkingDayInMonth(const QDateTime &date, int hour,
                                const QDateTime &now = QDateTime::currentDateTimeUtc());
// The month's first day moved on to Monday on a weekend, at `hour`; the next month's when that day has
// begun before `now`.
QDateTime firstWorkingDayInMonth(const QDateTime &date, int hour,
                                 const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace qv
