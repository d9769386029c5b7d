/*
 * Turns a document's stored state into the marks its row shows. stateOf reads the flags and dates
 * from the entity, and forState decides which marks appear and where, given the node shown, the
 * payment setting and the current time. In the "filter/notpaid" node an unpaid document gets only
 * the unpaid mark and its day count, with no star. Elsewhere the star and the confirm mark come
 * first, and the unpaid mark appears only for a confirmed document when showPayment is set.
 */
#include "window/list/DocumentMarks.h"

#include "model/DocumentEntity.h"

#include "platform/defaults/QVUserDefaults.h"

#include "kit/Date.h"
#include "kit/QVLocalize.h"

DocumentMarks DocumentMarks::forState(const State &state, const QString &nodeUID, bool showPayment,
                                      const QDateTime &now)
{
    DocumentMarks marks;
    // A document paid while it is shown there (kept until the user leaves it) shows as paid, as elsewhere.
    if (nodeUID == QLatin1String("filter/notpaid") && !state.paid) {
        // Calendar days, so a change of daylight saving time in between counts no extra day.
        const int days = state.date.isValid() ? qv::daysSince(now, state.date) : 0;
        // A document one day old shows no count, and one without a valid date counts 0 days and
        // shows only the mark.
        if (days >= 2)
            marks.dueDays = qv::localize(QStringLiteral("%1d")).arg(days);
        // For example, 10 days gives "Unpaid", 12 gives "Unpaid-Orange" and 15 or more gives
        // "Unpaid-Red".
        marks.unpaidImage = days < 11   ? QStringLiteral("Unpaid")
                            : days < 15 ? QStringLiteral("Unpaid-Orange")
                                        : QStringLiteral("Unpaid-Red");
        marks.unpaidY = 25;
        return marks;
    }
    // The duplicate mark shows only in "filter/recent"; in other nodes the status code is ignored.
    const bool duplicate =
        nodeUID == QLatin1String("filter/recent") && state.statusCode == DocumentEntity::kDuplicateStatusCode;
    marks.star = state.starred;
    if (!state.confirmed || duplicate) {
        marks.confirmImage = duplicate ? QStringLiteral("Duplicate") : QStringLiteral("Unconfirmed");
        // Only when the star and a mark are stacked do they move to 25 and 5; otherwise both keep
        // 15.
        if (marks.star) {
            marks.confirmY = 25;
            marks.starY = 5;
        }
        return marks; // an unconfirmed document shows no payment state
    }
    if (showPayment && !state.paid) {
        marks.unpaidImage = QStringLiteral("Unpaid");
        if (marks.star) {
            marks.unpaidY = 25;
            marks.starY = 5;
        }
    }
    return marks;
}

DocumentMarks::State DocumentMarks::stateOf(const DocumentEntity &document)
{
    State state;
    state.starred = document.value(QStringLiteral("inbox")).toBool();
    state.confirmed = document.value(QStringLiteral("confirmed")).toBool();
    // Paid means only that the document has a valid payment date.
    state.paid = document.paymentDate().isValid();
    state.statusCode = document.value(QStringLiteral("statusCode")).toInt();
    state.date = document.date();
    return state;
}

bool DocumentMarks::showPayment()
{
    return QVUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("showPayment"));
}
