#pragma once
// Whether a document's tax can be right: its total against its details by rate and its gross, under the
// library's VAT rates. An implausible tax is shown with the reason, never refused. Numbers in the reasons are
// written as the user's locale writes them: amounts as the amount fields show them, rates with their own digits.

#include "kit/QVDecimal.h"

#include <QList>
#include <QString>
#include <optional>

class DocumentEntity;

struct TaxPlausibility {
    struct Detail {
        QVDecimal amount;
        QVDecimal percent;
    };
    std::optional<QVDecimal> gross;
    std::optional<QVDecimal> total;
    QList<Detail> details;
    QList<QVDecimal> rates;

    static TaxPlausibility of(const DocumentEntity &document, const QList<QVDecimal> &rates);

    // The reason the tax cannot be right, in English; null when it is plausible. The first failed check
    // decides: details missing, details above the total, total above the biggest rate's tax of the gross, then
    // per detail a rate the library does not have or an amount above its rate's tax of the gross.
    QString hint() const;
    bool isPlausible() const { return hint().isNull(); }
};
