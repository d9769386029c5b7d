#pragma once
// Decimal numbers to text with grouping and two fraction digits ("#,##0.00" in the user's locale), and typed
// text back to a decimal number, read leniently so that every locale's own output and the usual ways of typing
// an amount ("1.234,56", "1,234.56", "1'234.56", "1 234,50 EUR") give the same value.

#include "values/QVValueTransformer.h"

#include "kit/QVDecimal.h"

#include <optional>

class QVDecimalTransformer : public QVValueTransformer {
public:
    QString className() const override { return QStringLiteral("QVDecimalTransformer"); }
    // Nil gives ""; a decimal or a sum (DecimalSum) is formatted exactly; any other value logs "Only decimals
    // supported" and is formatted as far as it reads as a number.
    QVariant transformedValue(const QVariant &value) const override;
    // The lenient reading as a decimal; nil when the text holds no number.
    QVariant reverseTransformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }

    // The positive format of the class.
    virtual QString myFormatString() const { return QStringLiteral("#,##0.00"); }

    // The lenient reading: every space and separator space removed, "’" taken as "'", the first run of digits
    // with "'", "," and "." read with only the last "," or "." as decimal point. Nothing for a text without a
    // digit; a dot or comma right behind a letter ("Fr. 12") belongs to the word, not to the number.
    static std::optional<QVDecimal> decimalFromText(const QVariant &value);

protected:
    QString formatDecimalValue(const QVariant &value) const;
};
