#pragma once
// Dates to text in the short date style of the user's locale, and typed text back to the start of a day, read
// leniently: a date the text names in words or numbers, or just "3.4." or "15" for a day of this year or month.

#include "values/ICUFormat.h"
#include "values/QVValueTransformer.h"

#include <QDateTime>

class QVShortDateTransformer : public QVValueTransformer {
public:
    QString className() const override { return QStringLiteral("QVShortDateTransformer"); }
    // The formatted date; "" for nil or anything that is not a date.
    QVariant transformedValue(const QVariant &value) const override;
    QVariant reverseTransformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }

    // The lenient reading against `now`: the kit's free-text reading, else up to three numbers (day, month,
    // year; month first when `monthFirst`), else the receipt parser's dates. The start of the found day, or an
    // invalid date. A typed day or month that does not exist gives no date from the numbers rather than
    // rolling over into the next month.
    static QDateTime dateFromText(const QString &text, bool monthFirst, const QDateTime &now);

protected:
    virtual ICUFormat::Style dateStyle() const { return ICUFormat::Style::Short; }
    virtual ICUFormat::Style timeStyle() const { return ICUFormat::Style::None; }
};
