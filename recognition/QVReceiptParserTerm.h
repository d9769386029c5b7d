#pragma once
// Finds the words that announce a total ("Gesamtbetrag", "Grand Total") or a tax ("MwSt", "VAT") in English
// and German, each with its weight. The term lists are built once per process.

#include "recognition/TextRange.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class QVReceiptParserTerm {
public:
    // text searched, hit's range, term information {"lang", "key", "weight", "type"}
    using Block = std::function<void(const QString &text, const TextRange &range, const QVariantMap &termInfo)>;

    // Gross terms; answered by term first, then by place. `ocr` is not used.
    QVariantList findInText(const QString &text, bool ocr, const Block &block = {}) const;
    QVariantList findTaxTermsInText(const QString &text, bool ocr, const Block &block = {}) const;
};
