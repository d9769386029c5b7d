/*
 * Shows the documents of one fetch request as table rows, holding only their object IDs and
 * reading each document from the main context when a cell asks. setRequest, requery and a save of
 * the context all go through schedule, which runs at most once per event-loop turn; run starts a
 * fetch on a one-at-a-time queue in a child context and sends the IDs back queued to the main
 * thread, where apply drops any answer but the newest. While the same request is answered again,
 * held IDs let documents that stopped matching stay at their old rows, marked through HeldOutRole.
 * Updated documents repaint their row, and every save asks the store again.
 */
#include "window/list/DocumentListModel.h"

#include "window/list/DocumentListQuery.h"

#include "values/QVShortDateTransformer.h"
#include "values/QVValueTransformer.h"

#include "import/QVPasteboardHelper.h"

#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/DocumentFigures.h"
#include "model/SenderEntity.h"

#include "platform/queue/QVOperationQueue.h"
#include "platform/store/QVEntityDescription.h"
#include "platform/store/QVManagedObjectContext.h"

#include "kit/QVLocalize.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTimer>

#include <algorithm>

namespace {
// A figure in the library's currency, in its minor units.
QString amountText(const std::optional<QVDecimal> &value, const DocumentEntity &document)
{
    // No value gives an empty cell; the figure is written in the document's default currency.
    if (!value)
        return {};
    return DocumentFigures::moneyText(*value, document.defaultCurrencyCode());
}

bool isDocument(const QVManagedObject *object)
{
    // isKindOf lets entities derived from the document entity count as documents.
    return object && object->entity() && object->entity()->isKindOf(DocumentEntity::entityName());
}
} // namespace

DocumentListModel::DocumentListModel(QVManagedObjectContext *mainContext, QObject *parent)
    : QAbstractTableModel(parent), m_context(mainContext),
      m_lane(std::make_unique<QVOperationQueue>(QStringLiteral("Document list"))), m_amountFont(tabularFont(QFont()))
{
    // One fetch at a time, so answers come back in the order the fetches ran.
    m_lane->setMaxConcurrentOperationCount(1);
    if (m_context) {
        connect(m_context, &QVManagedObjectContext::objectsDidChange, this, &DocumentListModel::contextDidChange);
        connect(m_context, &QVManagedObjectContext::didSave, this, &DocumentListModel::contextDidSave);
    }
}

DocumentListModel::~DocumentListModel()
{
    // The lane reads through a child of the main context: it ends before the context can.
    m_lane->cancelAllOperations();
    // Waiting blocks the main thread until a fetch already running has ended.
    m_lane->waitUntilAllOperationsAreFinished();
}

namespace {
bool sameQuestion(const QVFetchRequest &a, const QVFetchRequest &b)
{
    // storedAs is compared only for being present, not for its value, and no field of the request
    // beyond entity, predicate and sort order is compared.
    const auto sameOrder = [](const QVSortDescriptor &x, const QVSortDescriptor &y) {
        return x.key == y.key && x.ascending == y.ascending && x.comparison == y.comparison &&
               x.storedAs.has_value() == y.storedAs.has_value();
    };
    return a.entityName == b.entityName && a.predicate == b.predicate &&
           std::equal(a.sortDescriptors.cbegin(), a.sortDescriptors.cend(), b.sortDescriptors.cbegin(),
                      b.sortDescriptors.cend(), sameOrder);
}
} // namespace

void DocumentListModel::setRequest(const QVFetchRequest &request)
{
    // The same question asked again (the search or the filters set anew to what they were) is the same request:
    // the documents it holds stay.
    if (!m_hasRequest || !sameQuestion(request, m_request))
        ++m_requestSerial;
    // The request is stored even when it asks the same, so its other fields still take effect;
    // only the serial decides whether held rows survive.
    m_request = request;
    m_hasRequest = true;
    schedule();
}

void DocumentListModel::requery()
{
    // Before the first setRequest there is nothing to ask, and requery does nothing.
    if (m_hasRequest)
        schedule();
}

void DocumentListModel::schedule()
{
    // Many calls in one turn start a single run through the zero timer.
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, &DocumentListModel::run);
}

void DocumentListModel::run()
{
    // Cleared first, so a schedule during this run starts another.
    m_scheduled = false;
    if (!m_context)
        return;
    // Each run has a new generation; apply takes only the answer of the latest one.
    const int generation = ++m_generation;
    ++m_queryCount;
    m_lane->cancelAllOperations(); // an older query not yet started is no longer wanted
    QVManagedObjectContext *main = m_context.data();
    // The request and serial are copied, so a setRequest while the fetch runs cannot change it.
    const QVFetchRequest request = m_request;
    const int serial = m_requestSerial;
    // If the model is gone when the answer arrives, the guard is null and the answer is dropped.
    QPointer<DocumentListModel> guard(this);
    m_lane->addOperationWithBlock([main, request, generation, serial, guard] {
        // The child context lives only on the lane for this fetch; only the IDs cross back to the
        // main thread.
        QVManagedObjectContext child(main);
        const auto ids = DocumentListQuery::fetchIDs(child, request);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, generation, serial, result = ids.value_or(QList<QVManagedObjectID>()), ok = ids.has_value()] {
                if (guard)
                    guard->apply(generation, serial, result, ok);
            },
            Qt::QueuedConnection);
    });
}

void DocumentListModel::apply(int generation, int request, const QList<QVManagedObjectID> &ids, bool ok)
{
    if (generation != m_generation)
        return; // a newer query is on its way
    m_answered = generation;
    // Example: filters set anew to what they were keep serial 5 while the shown answer has 5, so
    // this is the same request and held documents stay.
    m_answeredSameRequest = request == m_shownRequest;
    m_shownRequest = request;
    // A copy taken before withHeld rebuilds the held set, to find rows whose held state changes.
    const QSet<qint64> heldBefore = m_heldOut;
    // A failed query leaves the list empty (the store logged why); another request lets go of the held rows.
    QList<QVManagedObjectID> next;
    if (ok)
        next = m_answeredSameRequest ? withHeld(ids) : ids;
    else
        m_heldOut.clear();
    if (!m_answeredSameRequest)
        m_heldOut.clear();
    // The model is reset only when the ID list differs; the primary-key map is rebuilt with it, so
    // rowOf stays in step with m_ids.
    if (next != m_ids) {
        emit idsAboutToChange();
        beginResetModel();
        m_ids = next;
        m_rowOfPk.clear();
        m_rowOfPk.reserve(m_ids.size());
        for (qsizetype row = 0; row < m_ids.size(); ++row)
            m_rowOfPk.insert(m_ids.at(row).pk(), row);
        endResetModel();
        emit idsChanged();
    } else {
        // The same rows, but one may have just stopped or started matching: its mark shows with this answer, not
        // at the next repaint.
        const QSet<qint64> changed = (heldBefore - m_heldOut) + (m_heldOut - heldBefore);
        for (const qint64 pk : changed)
            if (const qsizetype row = m_rowOfPk.value(pk, -1); row >= 0)
                emit dataChanged(index(int(row), 0), index(int(row), ColumnCount - 1));
    }
    // Emitted for every applied answer, also a failed or unchanged one.
    emit queryFinished();
}

QList<QVManagedObjectID> DocumentListModel::withHeld(const QList<QVManagedObjectID> &answer)
{
    // Cleared first, so only IDs put back by this call count as held out.
    m_heldOut.clear();
    if (m_held.isEmpty() || !m_context)
        return answer;
    QSet<qint64> answered;
    answered.reserve(answer.size());
    for (const QVManagedObjectID &id : answer)
        answered.insert(id.pk());
    // In the order of their old rows, so that each goes back to the row it had.
    QList<std::pair<qsizetype, QVManagedObjectID>> kept;
    for (const QVManagedObjectID &id : std::as_const(m_held)) {
        // rowOf still reads the rows shown before this answer; a held ID not shown now is not put
        // back.
        const qsizetype row = rowOf(id);
        // A document the store answered again is an ordinary row, not a held one.
        if (row < 0 || answered.contains(id.pk()))
            continue;
        const auto *document = dynamic_cast<const DocumentEntity *>(m_context->existingObject(id));
        // Missing or deleted documents, and those the hold rule rejects, are let go.
        if (!document || document->isDeleted() || (m_holdRule && !m_holdRule(*document)))
            continue;
        kept.append({row, id});
    }
    if (kept.isEmpty())
        return answer;
    std::sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QVManagedObjectID> next = answer;
    for (const auto &[row, id] : std::as_const(kept)) {
        // Put back in ascending order of old rows, each lands on its old row, clamped to the end:
        // answer [A, C] with B held at old row 1 gives [A, B, C], and a held D at old row 9 is
        // appended.
        next.insert(std::min(row, next.size()), id);
        m_heldOut.insert(id.pk());
    }
    return next;
}

void DocumentListModel::setHeldIDs(const QList<QVManagedObjectID> &ids)
{
    m_held = ids;
    // With nothing held out the new list only matters for the next answer.
    if (m_heldOut.isEmpty())
        return;
    // A document kept only because it was held leaves once it is let go.
    QSet<qint64> still;
    for (const QVManagedObjectID &id : ids)
        still.insert(id.pk());
    // One held-out document no longer in the list is enough to ask again; the requery's answer,
    // through withHeld, drops it.
    for (const qint64 pk : std::as_const(m_heldOut))
        if (!still.contains(pk)) {
            requery();
            return;
        }
}

bool DocumentListModel::isHeldOut(qsizetype row) const
{
    // Rows out of range are not held out.
    return row >= 0 && row < m_ids.size() && m_heldOut.contains(m_ids.at(row).pk());
}

void DocumentListModel::waitForQuery()
{
    // Processes events, the queued answer among them, waking at least every 20 ms to check again.
    while (isQuerying())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

void DocumentListModel::contextDidChange(const QVObjectsDidChange &changes)
{
    // Only updated documents that have a row repaint; documents coming or going are left to the
    // requery after a save.
    for (QVManagedObject *object : changes.updated) {
        if (!isDocument(object))
            continue;
        if (const qsizetype row = m_rowOfPk.value(object->objectID().pk(), -1); row >= 0)
            emit dataChanged(index(int(row), 0), index(int(row), ColumnCount - 1));
    }
}

void DocumentListModel::contextDidSave(const QVObjectsDidChange &changes)
{
    // Any saved change can move documents into or out of the list, or reorder it (titles of contacts and
    // categories included): ask the store again, once for this turn.
    if (!changes.isEmpty())
        requery();
}

QVManagedObjectID DocumentListModel::idAt(qsizetype row) const
{
    // A row out of range gives an invalid ID.
    return row >= 0 && row < m_ids.size() ? m_ids.at(row) : QVManagedObjectID();
}

qsizetype DocumentListModel::rowOf(const QVManagedObjectID &id) const
{
    // -1 when the document has no row.
    return m_rowOfPk.value(id.pk(), -1);
}

DocumentEntity *DocumentListModel::documentAt(qsizetype row) const
{
    // Null for a row out of range, without a context, or when the object found is not a
    // DocumentEntity.
    if (!m_context || row < 0 || row >= m_ids.size())
        return nullptr;
    return dynamic_cast<DocumentEntity *>(m_context->existingObject(m_ids.at(row)));
}

QList<DocumentEntity *> DocumentListModel::documentsAt(const QList<qsizetype> &rows) const
{
    QList<DocumentEntity *> documents;
    // Rows giving no document are skipped, so the answer can be shorter than `rows`.
    for (const qsizetype row : rows)
        if (auto *document = documentAt(row))
            documents.append(document);
    return documents;
}

QList<DocumentEntity *> DocumentListModel::allDocuments() const
{
    QList<DocumentEntity *> documents;
    documents.reserve(m_ids.size());
    for (qsizetype row = 0; row < m_ids.size(); ++row)
        if (auto *document = documentAt(row))
            documents.append(document);
    return documents;
}

void DocumentListModel::setCurrencyCode(const QString &code)
{
    m_currencyCode = code;
    // Signals the header range from Net to Amount, the headers that carry the currency code.
    emit headerDataChanged(Qt::Horizontal, Net, Amount);
}

bool DocumentListModel::hasTabularDigits(const QFont &font)
{
    const QFontMetricsF metrics(font);
    // Each of '1' to '9' is compared with the advance of '0'; a single mismatch answers false.
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit)
        if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(digit)), zero))
            return false;
    return true;
}

QFont DocumentListModel::tabularFont(const QFont &base)
{
    if (hasTabularDigits(base))
        return base;
    // The system's fixed font at the base's point size replaces a font whose digits differ in
    // width.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(base.pointSizeF());
    return fixed;
}

bool DocumentListModel::isAmountColumn(int column)
{
    return column == Gross || column == Net || column == Tax || column == Amount;
}

int DocumentListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: any valid parent has no rows or columns.
    return parent.isValid() ? 0 : int(m_ids.size());
}

int DocumentListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

Qt::ItemFlags DocumentListModel::flags(const QModelIndex &index) const
{
    // Rows can be selected and dragged but not edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
}

QString DocumentListModel::displayText(const DocumentEntity &document, int column) const
{
    switch (column) {
    case Date:
        return document.dateString();
    case Contact:
        return document.sender() ? document.sender()->title() : QString();
    case Document:
    case Title:
        return document.title();
    case Category:
        return document.category() ? document.category()->title() : QString();
    case Reference:
        return document.name();
    case Gross:
        return document.grossString();
    case Currency:
        return document.currencyCode();
    case Net:
        // Net, tax and amount show their normalized values, written in the document's default
        // currency by amountText.
        return amountText(document.netNormalized(), document);
    case Tax:
        return amountText(document.taxNormalized(), document);
    case Amount:
        return amountText(document.amountNormalized(), document);
    case PaymentDate:
        return document.paymentDate().isValid() ? QVValueTransformer::shared<QVShortDateTransformer>()
                                                      .transformedValue(document.paymentDate())
                                                      .toString()
                                                : QString();
    default:
        return {};
    }
}

QVariant DocumentListModel::data(const QModelIndex &index, int role) const
{
    // A row past the IDs answers nothing.
    if (!index.isValid() || index.row() >= m_ids.size())
        return {};
    switch (role) {
    case ObjectIDRole:
        return QVariant::fromValue(m_ids.at(index.row()));
    case DocumentRole:
        // The document is passed as a raw pointer; null when the context has no DocumentEntity for
        // the row.
        return QVariant::fromValue(static_cast<void *>(documentAt(index.row())));
    case HeldOutRole:
        return isHeldOut(index.row());
    case Qt::DisplayRole: {
        const DocumentEntity *document = documentAt(index.row());
        return document ? QVariant(displayText(*document, index.column())) : QVariant();
    }
    case Qt::TextAlignmentRole:
        return isAmountColumn(index.column()) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                              : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::FontRole:
        return isAmountColumn(index.column()) ? QVariant(m_amountFont) : QVariant();
    default:
        return {};
    }
}

QVariant DocumentListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers have no text.
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return isAmountColumn(section) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Document:
        return qv::localize(QStringLiteral("Document"));
    case Date:
        return qv::localize(QStringLiteral("Date"));
    case Contact:
        return qv::localize(QStringLiteral("Contact"));
    case Title:
        return qv::localize(QStringLiteral("Title"));
    case Category:
        return qv::localize(QStringLiteral("Category"));
    case Reference:
        return qv::localize(QStringLiteral("Reference"));
    case Gross:
        return qv::localize(QStringLiteral("Gross"));
    case Currency:
        return qv::localize(QStringLiteral("Currency"));
    case Net:
        // The code set by setCurrencyCode, empty before the first call.
        return qv::localize(QStringLiteral("Net in %1")).arg(m_currencyCode);
    case Tax:
        return qv::localize(QStringLiteral("Tax in %1")).arg(m_currencyCode);
    case Amount:
        return qv::localize(QStringLiteral("Amount in %1")).arg(m_currencyCode);
    case PaymentDate:
        return qv::localize(QStringLiteral("Paid"));
    default:
        return {};
    }
}

QStringList DocumentListModel::mimeTypes() const
{
    QStringList types;
    // Two pasteboard types as MIME formats, then the URI list.
    for (const QString &type : {QVPasteboardHelper::kFormat3Type, QVPasteboardHelper::kInternalType})
        types.append(QVPasteboardHelper::mimeFormatForType(type));
    types.append(QVPasteboardHelper::kURIListFormat);
    return types;
}

QMimeData *DocumentListModel::mimeData(const QModelIndexList &indexes) const
{
    // The view gives one index per column, so rows are deduplicated and sorted top to bottom
    // before the drag callback sees them.
    QList<qsizetype> rows;
    for (const QModelIndex &index : indexes)
        if (index.isValid() && !rows.contains(index.row()))
            rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    // Without a drag callback there is no drag data.
    return m_dragData ? m_dragData(rows) : nullptr;
}
