#pragma once
// Finds mentions of a currency (codes, names and signs) and tells which currency a text names most often.

#include "recognition/TextRange.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class QVReceiptParserCurrency {
public:
    // text searched, mention's range, its code (null when the mention stands for none)
    using Block = std::function<void(const QString &text, const TextRange &range, const QString &code)>;

    // One {"currencyCode": code or null} per counted mention, in text order; sets currencyCode() to the most
    // frequent code (the first to reach the highest count), null when none.
    QVariantList findInText(const QString &text, bool ocr, const QString &defaultCurrency, const Block &block = {});
    const QString &currencyCode() const { return m_currencyCode; }

private:
    QString m_currencyCode;
};
