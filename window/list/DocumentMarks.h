#pragma once
// The marks a document's row shows: the star, the unconfirmed or duplicate mark, the unpaid mark with its
// urgency and, in the "Not Paid" node, the days since the document date. Positions are the marks' vertical
// origins in a row of 44 points: 15 for a single mark, 25 and 5 when a mark and the star are stacked.

#include <QDateTime>
#include <QString>

class DocumentEntity;

struct DocumentMarks {
    struct State {
        bool starred = false;
        bool confirmed = false;
        bool paid = false;
        int statusCode = 0;
        QDateTime date;
    };

    bool star = false;
    int starY = 15;
    QString confirmImage; // "Unconfirmed", "Duplicate" or empty (hidden)
    int confirmY = 15;
    QString unpaidImage; // "Unpaid", "Unpaid-Orange", "Unpaid-Red" or empty (hidden)
    int unpaidY = 15;
    QString dueDays; // "10d", empty when hidden

    static DocumentMarks forState(const State &state, const QString &nodeUID, bool showPayment, const QDateTime &now);
    static State stateOf(const DocumentEntity &document);
    // The user default "showPayment".
    static bool showPayment();
};
