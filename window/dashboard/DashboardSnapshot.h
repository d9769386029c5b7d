#pragma once
// The values of the documents in view that the dashboard sums, copied as plain values on the main thread, so that
// its lane never touches a store object while the main thread may change it. Also the page's texts in the user's
// language, which the lane cannot look up itself.

#include "platform/store/QVManagedObjectID.h"

#include "kit/QVDecimal.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class DocumentEntity;
class QVManagedObjectContext;

struct DashboardDocument {
    QDateTime date;  // the significant date; invalid when the document has none
    QVDecimal gross; // the gross in the default currency (expenses positive too), 0 when none
    QVDecimal net;   // the net in the default currency, 0 when none
    // What names a document in no sum (DocumentFigures::isInNoSum): its gross and net are 0 then, so that no sum
    // counts it (nor its net at face value), and no section counts or ranks it; empty for every other document.
    QString notConverted;
    QVDecimal tax; // the tax in the document's own currency, 0 when none
    QString currencyCode;
    bool credit = false;
    quintptr sender = 0;   // a key for the contact; 0: none
    quintptr category = 0; // a key for the category; 0: none
};

// The texts of the page, the chart and the rankings, already translated.
struct DashboardTexts {
    QStringList monthNames; // 13 entries: index 0 empty, 1 to 12 the short month names
    QString months, years, profit, others, unassigned;
    // The note of the documents left out of the sums ("%@" the names).
    QString notInSums;
    // The page's labels by their English key.
    QList<QPair<QString, QString>> labels;

    static DashboardTexts current();
};

struct DashboardSnapshot {
    QString title;
    QString defaultCurrency; // the library's default currency code; "" when it has none
    QString locale;          // the identifier of the user's locale
    QList<DashboardDocument> documents;
    QHash<quintptr, QString> senderTitles;
    QHash<quintptr, QString> categoryTitles;

    // An empty snapshot to add documents to.
    static DashboardSnapshot begin(const QString &title, const QString &defaultCurrency);
    // Main thread only: reads the documents' values.
    static DashboardSnapshot take(const QList<DocumentEntity *> &documents, const QString &title,
                                  const QString &defaultCurrency);
    // Any thread: adds the documents of `ids`, read in chunks (one statement each) by contexts of their own under
    // `parent`, so that no store object of the main thread is touched and only one chunk is held at a time. The
    // contact and category keys are their store keys. Answers false when `cancelled` said yes on the way.
    bool addFromStore(QVManagedObjectContext &parent, const QList<QVManagedObjectID> &ids,
                      const std::function<bool()> &cancelled);
    void add(const DocumentEntity &document);

private:
    static DashboardDocument plainValues(const DocumentEntity &document);
    void addByKeys(const DocumentEntity &document);
};
