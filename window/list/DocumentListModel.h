#pragma once
// The document list's table model: the row ids of one query, run on the list's own lane (a child context of
// the main context on a background thread), so that the main thread never waits for the store. Row values are
// read from the main context only when a view asks for a row on screen. Several requests in one turn of the
// event loop make one query; a newer query's answer replaces an older one's, never the other way round. The
// list follows the main context's saves (ids again) and its changes of listed documents (their rows again).
// The documents it holds (the shown ones) stay in their rows when a new answer of the same request leaves them
// out, until they are let go.

#include "platform/store/QVFetchRequest.h"
#include "platform/store/QVManagedObjectContext.h"
#include "platform/store/QVManagedObjectID.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QHash>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>

class DocumentEntity;
class QVOperationQueue;

class DocumentListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Document,
        Date,
        Contact,
        Title,
        Category,
        Reference,
        Gross,
        Currency,
        Net,
        Tax,
        Amount,
        PaymentDate,
        ColumnCount
    };
    // HeldOutRole: true for a row there only because it is held (isHeldOut).
    enum Role { ObjectIDRole = Qt::UserRole + 1, DocumentRole, HeldOutRole };

    explicit DocumentListModel(QVManagedObjectContext *mainContext, QObject *parent = nullptr);
    ~DocumentListModel() override;

    QVManagedObjectContext *context() const { return m_context.data(); }
    const QVFetchRequest &request() const { return m_request; }
    // Keeps the request and asks for a query (coalesced with others of this turn).
    void setRequest(const QVFetchRequest &request);
    // Asks for the same query again.
    void requery();
    bool isQuerying() const { return m_scheduled || m_answered < m_generation; }
    // Runs the event loop until no query is asked for or running (tools and tests).
    void waitForQuery();
    // How many queries have been run (each request coalesces into one).
    int queryCount() const { return m_queryCount; }
    // Whether the ids shown last answer the same request as those before them (the list's documents changed,
    // not what it asks for: another node, search text, filter or order).
    bool answeredSameRequest() const { return m_answeredSameRequest; }

    // The documents a new answer of the same request keeps in their rows though it no longer lists them (those
    // the window shows, while an edit moves them out); letting go of one kept so asks the store again. A document
    // is kept only while it exists and passes the rule (the list's own: one moved to the Trash leaves at once).
    void setHeldIDs(const QList<QVManagedObjectID> &ids);
    void setHoldRule(std::function<bool(const DocumentEntity &)> rule) { m_holdRule = std::move(rule); }
    // Whether the row's document is there only because it is held: it no longer matches the list.
    bool isHeldOut(qsizetype row) const;

    const QList<QVManagedObjectID> &ids() const { return m_ids; }
    qsizetype count() const { return m_ids.size(); }
    QVManagedObjectID idAt(qsizetype row) const;
    qsizetype rowOf(const QVManagedObjectID &id) const;
    // The document of a row, loaded from the main context; null out of range or when it is gone.
    DocumentEntity *documentAt(qsizetype row) const;
    QList<DocumentEntity *> documentsAt(const QList<qsizetype> &rows) const;
    QList<DocumentEntity *> allDocuments() const;

    // The column titles "Net in %1", "Tax in %1", "Amount in %1" name this currency.
    void setCurrencyCode(const QString &code);
    // A font whose digits are all equally wide (for amounts); the application font when its digits are.
    static QFont tabularFont(const QFont &base);
    static bool hasTabularDigits(const QFont &font);
    static bool isAmountColumn(int column);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // What a drag of rows carries comes from the list's array controller.
    void setDragData(std::function<QMimeData *(const QList<qsizetype> &rows)> maker) { m_dragData = std::move(maker); }
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }

signals:
    // After each answered query, whether or not the ids changed (after the reset when they did).
    void queryFinished();
    // Before and after the ids are replaced.
    void idsAboutToChange();
    void idsChanged();

private:
    void schedule();
    void run();
    void apply(int generation, int request, const QList<QVManagedObjectID> &ids, bool ok);
    // The answer with the held documents it leaves out put back where they stood.
    QList<QVManagedObjectID> withHeld(const QList<QVManagedObjectID> &answer);
    void contextDidChange(const QVObjectsDidChange &changes);
    void contextDidSave(const QVObjectsDidChange &changes);
    QString displayText(const DocumentEntity &document, int column) const;

    QPointer<QVManagedObjectContext> m_context;
    QVFetchRequest m_request;
    std::unique_ptr<QVOperationQueue> m_lane;
    QList<QVManagedObjectID> m_ids;
    QHash<qint64, qsizetype> m_rowOfPk;
    QString m_currencyCode = QStringLiteral("EUR");
    QFont m_amountFont;
    std::function<QMimeData *(const QList<qsizetype> &rows)> m_dragData;
    QList<QVManagedObjectID> m_held;
    QSet<qint64> m_heldOut; // pks of the rows kept only because they are held
    std::function<bool(const DocumentEntity &)> m_holdRule;
    int m_generation = 0;
    int m_answered = 0; // the newest generation answered; a cancelled older query never answers
    int m_queryCount = 0;
    int m_requestSerial = 0; // one more at each setRequest
    int m_shownRequest = -1; // the request whose answer is shown
    bool m_answeredSameRequest = false;
    bool m_scheduled = false;
    bool m_hasRequest = false;
};
