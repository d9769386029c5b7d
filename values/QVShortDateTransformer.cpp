#include "values/QVShortDateTransformer.h"

#include "recognition/QVReceiptParserDate.h"

#include "platform/defaults/QVUserDefaults.h"

#include "kit/Coercion.h"
#include "kit/Date.h"
#include "kit/QVRegex.h"

namespace {

// Up to three numbers, each pair parted by optional blanks and at most one of , - \ ' ` . /
const QVRegex &numbersPattern()
{
    static const QVRegex s_pattern(
        QStringLiteral("^\\s*(\\d+)\\s*[\\,\\-\\\\\\'\\`\\\\./]?\\s*(\\d+)?\\s*[\\,\\-\\\\\\'\\`\\\\./]?\\s*(\\d+)?"),
        QVRegex::CaseInsensitive);
    return s_pattern;
}

int groupNumber(const QVRegexMatch &match, int index)
{
    const QString text = match.inStringAt(index);
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? number : -1; // too many digits: no such day, month or year
}

QDateTime dateFromNumbers(const QString &text, bool monthFirst, const QDateTime &now)
{
    const QVRegexMatch match = numbersPattern().firstMatchInString(text);
    if (!match.isValid())
        return {};
    const int a = groupNumber(match, 1);
    const int b = groupNumber(match, 2);
    const int c = groupNumber(match, 3);
    if (a <= 0 || b < 0 || c < 0)
        return {};
    const QDate today = now.toLocalTime().date();
    QDate date;
    if (b == 0) {
        date = QDate(today.year(), today.month(), a);
    } else {
        const int day = monthFirst ? b : a;
        const int month = monthFirst ? a : b;
        if (c == 0) {
            date = QDate(today.year(), month, day);
            if (date.isValid() && today.daysTo(date) > 7)
                date = QDate(today.year() - 1, month, day);
        } else {
            date = QDate(c <= 100 ? 2000 + c : c, month, day);
        }
    }
    if (!date.isValid())
        return {};
    return QDateTime(date, QTime(12, 0)).toUTC();
}

// A text typed on into a date already there ("6/10/256/12/25") is no date, though a date can be found in it: a
// number of three digits or of more than four, or more than three numbers chained by date separators.
bool namesNoOneDate(const QString &text)
{
    static const QVRegex s_digits(QStringLiteral("\\d+"));
    static const QVRegex s_chain(QStringLiteral("\\d+\\s*[./-]\\s*\\d+\\s*[./-]\\s*\\d+\\s*[./-]\\s*\\d"));
    const QString trimmed = text.trimmed();
    for (const QString &number : s_digits.allStringMatchesinString(trimmed))
        if (number.size() == 3 || number.size() > 4)
            return true;
    return s_chain.firstMatchInString(trimmed).isValid();
}

} // namespace

QVariant QVShortDateTransformer::transformedValue(const QVariant &value) const
{
    if (value.metaType() != QMetaType::fromType<QDateTime>())
        return QStringLiteral("");
    return ICUFormat::formatDate(value.toDateTime(), dateStyle(), timeStyle());
}

QVariant QVShortDateTransformer::reverseTransformedValue(const QVariant &value) const
{
    if (qv::isNil(value) || qv::isNullObject(value))
        return {};
    const QString text = qv::toString(value);
    // The field's own text first: it reads back as the date it shows, whichever order the locale writes.
    if (const QDateTime own = ICUFormat::parseDate(text, dateStyle(), timeStyle()); own.isValid())
        return QVariant(qv::dayStart(own));
    const bool monthFirst = QVUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("DateFormatMDY"));
    const QDateTime date = dateFromText(text, monthFirst, QDateTime::currentDateTime());
    return date.isValid() ? QVariant(date) : QVariant();
}

QDateTime QVShortDateTransformer::dateFromText(const QString &text, bool monthFirst, const QDateTime &now)
{
    if (namesNoOneDate(text))
        return {};
    QDateTime date = qv::dateFromHumanString(text, now);
    if (!date.isValid())
        date = dateFromNumbers(text, monthFirst, now);
    if (!date.isValid()) {
        QVReceiptParserDate finder;
        finder.setRefusesInvalidDays(true);
        const QList<QDateTime> found = finder.findDatesInText(text, monthFirst);
        if (!found.isEmpty())
            date = found.first();
    }
    return date.isValid() ? qv::dayStart(date) : QDateTime();
}
