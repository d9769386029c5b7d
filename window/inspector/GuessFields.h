#pragma once
// What recognition found for a document beside what the document holds now, field by field: the values the
// guess pane shows and whether each agrees (green) or not (red). A field recognition said nothing about has no
// mark.

#include <QList>
#include <QString>

class DocumentEntity;

struct GuessField {
    enum class Mark { None, Match, Mismatch };
    QString name; // the pane's outlet: date, tax, gross, currency, iban, pdf, provider, providerHash
    QString value;
    Mark mark = Mark::None;

    static QString markName(Mark mark);
};

namespace GuessFields {
// The eight fields in the pane's order.
QList<GuessField> of(const DocumentEntity &document);
} // namespace GuessFields
