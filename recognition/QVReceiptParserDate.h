#pragma once
// Finds calendar dates written in German or English: with numbers (12.03.2018, 12-03-2018, 2018-03-12,
// 03/12/2018, 12.03 18) and with month names, also in the forms OCR tends to produce. Slashed dates are
// read day first, or month first in US mode. Each date is the start of its day in the local time zone.

#include "recognition/TextRange.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class QVReceiptParserDate {
public:
    using Block = std::function<void(const QString &text, const TextRange &range, const QDateTime &date)>;

    QList<QDateTime> findDatesInText(const QString &text, bool modeUSA, const Block &block = {}) const;

    // A day beyond its month (31.02.) rolls over into the next month, as a calendar's lenient conversion does;
    // a date typed by the user must not become another day, so its reading refuses such a date instead.
    void setRefusesInvalidDays(bool refuses) { m_refusesInvalidDays = refuses; }

    // The two-digit year rule against a current year: with 2018, 00 to 19 are 2000 to 2019, 20 to 99 are
    // 1920 to 1999.
    static int completeTwoDigitYear(int year, int currentYear);

private:
    void findInLine(const QString &text, qsizetype lineStart, qsizetype lineEnd, class RegexProbe &probe,
                    const struct DateTables &tables, const Block &block, QList<QDateTime> &answer) const;
    void handleMatch(const class QVRegexMatch &match, const QString &text, const struct DateTables &tables,
                     const Block &block, QList<QDateTime> &answer) const;

    bool m_refusesInvalidDays = false;
};
