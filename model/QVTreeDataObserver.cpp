/*
 * Maps changes of DocumentEntity attributes to refresh notifications for the interface. Each row
 * names an attribute, the notifications scheduled (coalesced) when it changes, and whether the
 * changed document's table cell is told at once. Inserting or removing a document schedules a
 * check of the document count.
 */
#include "model/QVTreeDataObserver.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

namespace {
struct Row {
    const char *key;
    QStringList coalesced;
    bool tableCell;
};
} // namespace

QVTreeDataObserver::QVTreeDataObserver(QObject *parent) : QVDataObserver(parent)
{
    const QString entity = QStringLiteral("DocumentEntity");
    // Example: a change of "confirmed" schedules a badge update and posts a table-cell notice
    // carrying that document's object ID, while "currencyCode" only posts the cell notice.
    const QList<Row> rows = {
        {"date", {NOTIFICATION_shouldUpdateTree, NOTIFICATION_shouldUpdatePDFView}, false},
        {"paymentDate", {NOTIFICATION_shouldUpdateTree}, true},
        {"gross", {NOTIFICATION_shouldUpdatePDFView}, false},
        {"tax", {NOTIFICATION_shouldUpdatePDFView}, false},
        {"content", {NOTIFICATION_shouldUpdatePDFView}, false},
        {"currencyCode", {}, true},
        {"confirmed", {NOTIFICATION_shouldUpdateBadge}, true},
        {"archived", {NOTIFICATION_shouldUpdateTree}, false},
        {"inbox", {NOTIFICATION_shouldUpdateBadge}, true},
        {"documentFile", {NOTIFICATION_shouldUpdateBadge}, false},
        {"sender", {NOTIFICATION_shouldUpdateTree}, false},
        {"category", {NOTIFICATION_shouldUpdateTree}, false},
        {"tags", {NOTIFICATION_shouldUpdateTree}, false},
    };
    for (const Row &row : rows) {
        // The row's names and flag are copied into the closure, because rows is local to the
        // constructor and is gone once it returns.
        respondTo(changedMethodName(QString::fromLatin1(row.key), entity),
                  [this, names = row.coalesced, tableCell = row.tableCell](QVManagedObject *object) {
                      for (const QString &name : names)
                          scheduleNotificationName(name);
                      // Each cell compares the ID with its own document, so these are not coalesced.
                      if (tableCell)
                          QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateTableCell,
                                                                     QVariant::fromValue(object->objectID()));
                  });
    }
    respondTo(insertedOrRemovedMethodName(entity),
              [this](QVManagedObject *) { scheduleNotificationName(NOTIFICATION_shouldCheckDocumentCount); });
}
