#pragma once
// Finds written amounts in German, Swiss, English and US notation ("1.234,56", "1,234.56", "1'234.56",
// "12,-") and turns each into whole hundredths with the number of decimal places as written.

#include "recognition/TextRange.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class QVReceiptParserAmount {
public:
    // text searched, hit's range, amount in hundredths, decimal places, features
    using Block = std::function<void(const QString &text, const TextRange &range, qint64 hundredths, int places,
                                     const QVariantMap &features)>;

    // One features dictionary per accepted hit, in text order ("0-stringOriginal", "0-stringBefore",
    // "0-stringAfter").
    QVariantList findAmountInText(const QString &text, const Block &block = {}) const;

    // The pattern, compiled once per process.
    static const class QVRegex &staticAmountRegularExpression();
};
