#pragma once
// What the recognition found in a document, as the import takes it: the values it writes into the document's fields,
// by name, and the whole result as the document's info keeps it. The import reads the info's keys (those of the
// stored info file, which libraries hold) through this only.

#include "kit/QVDecimal.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

struct RecognitionResult {
    // One tax line found: its rate in percent and its amount; either may be missing.
    struct TaxLine {
        std::optional<QVDecimal> percent;
        std::optional<QVDecimal> amount;
    };

    bool ocr = false; // the text came from OCR
    QString text;     // the document's text; null when it has none
    QDateTime date;   // the document's date; invalid when none was found
    QString currency; // the currency code; empty when none was found
    std::optional<QVDecimal> gross;
    std::optional<QVDecimal> net;
    std::optional<QVDecimal> tax;
    QList<TaxLine> taxLines;
    QStringList ibans; // one for each bank found, in order (empty when a bank has none)
    QVariantMap info;  // every value found, as the document's info stores it

    // The result an info holds ("ocr", "text", "date", "currency", "gross", "net", "tax", "taxValues" as pairs of
    // rate and amount, "banks" with their "iban"); a null object stands for a missing value.
    static RecognitionResult fromInfo(const QVariantMap &info);
};
