/*
 * Stands for the documents the inspector shows, kept as object ids and resolved through the
 * context on every read, so deleted or unknown ones drop out. Each getter folds one property over
 * all of them with commonValue, giving the shared value or the binding's multiple-values marker.
 * Each setter converts the incoming value once and passes a change to edit, which applies it to
 * every document in one undo group, saves, and emits valuesChanged once. Context changes that
 * update or delete one of the ids emit valuesChanged as well, except while an edit runs.
 */
#include "window/inspector/InspectedDocuments.h"

#include "gui/widgets/QVBinding.h"

#include "model/CategoryEntity.h"
#include "model/DocumentAssignment.h"
#include "model/DocumentEntity.h"
#include "model/LibraryExchangeRates.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVOrdaloLibrary.h"
#include "model/SenderEntity.h"
#include "model/TagEntity.h"

#include "platform/store/QVBaseUndoManager.h"
#include "platform/store/QVManagedObjectContext.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"

#include <optional>

namespace {
// The relations the panes read, fetched together when documents() resolves more than one id.
const QStringList kPrefetchedKeys{QStringLiteral("notes"), QStringLiteral("tags"), QStringLiteral("taxValues"),
                                  QStringLiteral("sender"), QStringLiteral("category")};

// Nil and the empty text are one value to the user.
QVariant normalized(const QVariant &value)
{
    if (qv::isNil(value) || qv::isNullObject(value))
        return {};
    // Only strings are emptied; a zero number or an empty list stays a value of its own.
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
        return {};
    return value;
}

QString textOf(const QVariant &value)
{
    // Setters read text through this, so nil and null objects become empty text before stripping.
    return qv::isNil(value) || qv::isNullObject(value) ? QString() : qv::toString(value);
}

QVariant titleOf(const BaseEntity *entity)
{
    return entity ? QVariant(entity->title()) : QVariant();
}
} // namespace

// m_idSet mirrors m_ids for the lookups contextChanged makes on every change; without a context
// nothing is read or watched.
InspectedDocuments::InspectedDocuments(QVManagedObjectContext *context, QList<QVManagedObjectID> ids, QObject *parent)
    : QObject(parent), m_context(context), m_ids(std::move(ids)), m_idSet(m_ids.cbegin(), m_ids.cend())
{
    if (m_context)
        connect(m_context, &QVManagedObjectContext::objectsDidChange, this, &InspectedDocuments::contextChanged);
}

InspectedDocuments::~InspectedDocuments() = default;

QVOrdaloLibrary *InspectedDocuments::library() const
{
    // Null without a context, or when the context's library is not a QVOrdaloLibrary.
    return m_context ? dynamic_cast<QVOrdaloLibrary *>(QVOrdaloLibrary::findLibraryOfContext(m_context)) : nullptr;
}

QList<DocumentEntity *> InspectedDocuments::documents() const
{
    QList<DocumentEntity *> documents;
    if (!m_context)
        return documents;
    documents.reserve(m_ids.size());
    // Every pane reads every document: a large selection is read from the store in a few statements, not in
    // several per document (rows, notes, tags and tax lines, the senders, categories and tags they name).
    if (m_ids.size() > 1)
        m_context->prefetch(m_ids, kPrefetchedKeys);
    // Ids the context does not hold, or holds deleted, are skipped, so the list can be shorter
    // than the ids.
    for (const QVManagedObjectID &id : m_ids)
        if (auto *document = dynamic_cast<DocumentEntity *>(m_context->existingObject(id));
            document && !document->isDeleted())
            documents.append(document);
    return documents;
}

DocumentEntity *InspectedDocuments::document() const
{
    // Decided by the ids, not the live list: two ids with one deleted still give null.
    if (m_ids.size() != 1)
        return nullptr;
    const QList<DocumentEntity *> list = documents();
    return list.isEmpty() ? nullptr : list.first();
}

QVariant InspectedDocuments::commonValue(const std::function<QVariant(const DocumentEntity &)> &read) const
{
    const QList<DocumentEntity *> list = documents();
    if (list.isEmpty())
        return {};
    // For titles "A", "A" and nil, the third differs and the marker is returned; with no live
    // documents the result is an invalid value, not the marker.
    const QVariant first = normalized(read(*list.first()));
    for (qsizetype i = 1; i < list.size(); ++i)
        if (normalized(read(*list.at(i))) != first)
            return QVBinding::marker(QVBinding::Marker::MultipleValues);
    return first;
}

void InspectedDocuments::edit(const QString &actionName, const std::function<void(DocumentEntity &)> &change)
{
    QVAssertMainThread();
    const QList<DocumentEntity *> list = documents();
    if (list.isEmpty() || !m_context)
        return;
    QVBaseUndoManager *undo = m_context->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    // One notice to the panes after the whole edit, not one per document.
    m_editing = true;
    for (DocumentEntity *document : list)
        change(*document);
    // Processed while m_editing is still set, so change notices raised here are ignored by
    // contextChanged and the single valuesChanged below stands for the whole edit.
    m_context->processPendingChanges();
    m_editing = false;
    if (undo) {
        undo->setActionName(qv::localize(actionName));
        undo->endUndoGrouping();
    }
    // Saved after every edit; valuesChanged is emitted after the save is attempted.
    qv::saveAndHandleError(*m_context);
    emit valuesChanged();
}

void InspectedDocuments::contextChanged(const QVObjectsDidChange &changes)
{
    if (m_editing)
        return;
    // Inserted objects are not looked at: only updated and deleted ones are matched against the
    // ids.
    const auto concernsUs = [this](const QList<QVManagedObject *> &objects) {
        for (const QVManagedObject *object : objects)
            if (m_idSet.contains(object->objectID()))
                return true;
        return false;
    };
    // A tax line, sender or tag of one of ours changes with it only through the document's own keys, which
    // every change of a relationship touches; a renamed sender is a change of another object, which the
    // inspector's next rebuild shows.
    if (concernsUs(changes.updated) || concernsUs(changes.deleted))
        emit valuesChanged();
}

QVariant InspectedDocuments::title() const
{
    return commonValue([](const DocumentEntity &d) { return d.value(QStringLiteral("title")); });
}

void InspectedDocuments::setTitle(const QVariant &value)
{
    const QString text = textOf(value);
    // Empty text stores nil, so clearing the field and typing nothing are the same edit; the
    // title, unlike the reference number, is not stripped.
    edit(QStringLiteral("Title"),
         [&](DocumentEntity &d) { d.setValue(QStringLiteral("title"), text.isEmpty() ? QVariant() : QVariant(text)); });
}

QVariant InspectedDocuments::referenceNumber() const
{
    return commonValue([](const DocumentEntity &d) { return QVariant(d.name()); });
}

void InspectedDocuments::setReferenceNumber(const QVariant &value)
{
    const QString text = qv::strip(textOf(value));
    edit(QStringLiteral("Reference Number"),
         [&](DocumentEntity &d) { d.setValue(QStringLiteral("name"), text.isEmpty() ? QVariant() : QVariant(text)); });
}

QVariant InspectedDocuments::date() const
{
    return commonValue([](const DocumentEntity &d) { return QVariant(d.date()); });
}

void InspectedDocuments::setDate(const QVariant &value)
{
    // An unreadable value gives an invalid QDateTime, which is passed on as it is.
    const QDateTime date = value.toDateTime();
    edit(QStringLiteral("Date"), [&](DocumentEntity &d) { d.setDate(date); });
}

QVariant InspectedDocuments::paymentDate() const
{
    return commonValue([](const DocumentEntity &d) { return QVariant(d.paymentDate()); });
}

void InspectedDocuments::setPaymentDate(const QVariant &value)
{
    const QDateTime date = value.toDateTime();
    edit(QStringLiteral("Payment Date"), [&](DocumentEntity &d) { d.setPaymentDate(date); });
}

QVariant InspectedDocuments::gross() const
{
    return commonValue([](const DocumentEntity &d) { return BaseEntity::decimalVariant(d.gross()); });
}

void InspectedDocuments::setGross(const QVariant &value)
{
    const auto gross = BaseEntity::decimalOf(value);
    // Refused without an edit; valuesChanged still goes out so the bound fields show the stored
    // gross again.
    if (gross && gross->isNegative()) {
        QVLogInfo(QStringLiteral("Negative gross refused: %1").arg(gross->toString()));
        emit valuesChanged();
        return;
    }
    // A value that decimalOf cannot read arrives as no decimal.
    edit(QStringLiteral("Gross"), [&](DocumentEntity &d) { d.setGross(gross); });
}

QVariant InspectedDocuments::tax() const
{
    return commonValue([](const DocumentEntity &d) { return BaseEntity::decimalVariant(d.tax()); });
}

void InspectedDocuments::setTax(const QVariant &value)
{
    const auto tax = BaseEntity::decimalOf(value);
    edit(QStringLiteral("Tax"), [&](DocumentEntity &d) { d.setTax(tax); });
}

QVariant InspectedDocuments::currencyCode() const
{
    return commonValue([](const DocumentEntity &d) { return QVariant(d.currencyCode()); });
}

void InspectedDocuments::setCurrencyCode(const QVariant &value)
{
    const QString code = qv::strip(textOf(value));
    // An empty code is ignored, so the currency cannot be cleared; documents already in that code
    // are left untouched.
    if (code.isEmpty())
        return;
    edit(QStringLiteral("Currency"), [&](DocumentEntity &d) {
        if (d.currencyCode() != code)
            d.setCurrencyCode(code);
    });
}

QVariant InspectedDocuments::net() const
{
    return commonValue([](const DocumentEntity &d) { return BaseEntity::decimalVariant(d.net()); });
}

QVariant InspectedDocuments::amount() const
{
    return commonValue([](const DocumentEntity &d) { return BaseEntity::decimalVariant(d.amount()); });
}

void InspectedDocuments::setAmount(const QVariant &value)
{
    const auto amount = BaseEntity::decimalOf(value);
    if (amount && amount->isNegative()) {
        QVLogInfo(QStringLiteral("Negative amount refused: %1").arg(amount->toString()));
        emit valuesChanged();
        return;
    }
    edit(QStringLiteral("Amount"), [&](DocumentEntity &d) {
        d.setAmount(amount);
        const auto positive = [](const std::optional<QVDecimal> &number) {
            return number && !number->isNaN() && !number->isZero() && !number->isNegative();
        };
        // Only when amount and gross are both positive is the rate derived as amount over gross
        // (amount 90, gross 100 gives 0.9); its date is then cleared and the exchange service is
        // told the rate was set by hand. Otherwise only the amount changes.
        const auto gross = d.gross();
        if (!positive(amount) || !positive(gross))
            return;
        d.setExchangeRateDate(QDateTime());
        d.setExchangeRate(*amount / *gross);
        if (auto *owner = library())
            if (auto *exchange = qobject_cast<LibraryExchangeRates *>(owner->service(LibraryServices::Role::Exchange)))
                exchange->rateSetByHand(d.uid());
    });
}

QVariant InspectedDocuments::notes() const
{
    return commonValue([](const DocumentEntity &d) { return QVariant(d.notes()); });
}

void InspectedDocuments::setNotes(const QVariant &value)
{
    const QString text = textOf(value);
    edit(QStringLiteral("Notes"), [&](DocumentEntity &d) {
        // Compared before writing, so documents whose notes already match are not touched.
        if (d.notes() != text)
            d.setValue(QStringLiteral("notes"), text.isEmpty() ? QVariant() : QVariant(text));
    });
}

QVariant InspectedDocuments::tags() const
{
    return commonValue([](const DocumentEntity &d) { return QVariant(d.tagsString()); });
}

void InspectedDocuments::setTags(const QVariant &value)
{
    QStringList titles;
    // Split on commas and cleaned, with parts that end up empty dropped: "a, ,b" gives at most two
    // titles, and the same list goes to every document.
    for (const QString &part : textOf(value).split(u','))
        if (const QString title = DocumentAssignment::cleanedTitle(part); !title.isEmpty())
            titles.append(title);
    edit(QStringLiteral("Tags"), [&](DocumentEntity &d) { DocumentAssignment::useTags(d, titles); });
}

QVariant InspectedDocuments::sender() const
{
    return commonValue([](const DocumentEntity &d) { return titleOf(d.sender()); });
}

void InspectedDocuments::setSender(const QVariant &value)
{
    const QString title = qv::strip(textOf(value));
    // Counted before the edit: one document takes the title through setSenderWithTitle, while
    // several share one sender found or made on the first document's turn.
    const bool one = count() == 1;
    // Found or made once for all of them, inside the edit's undo step.
    std::optional<SenderEntity *> sender;
    edit(QStringLiteral("Contact"), [&](DocumentEntity &d) {
        // Empty text removes the sender from each document.
        if (title.isEmpty()) {
            DocumentAssignment::setSmartSender(d, nullptr, false, false);
        } else if (one) {
            DocumentAssignment::setSenderWithTitle(d, title);
        } else {
            if (!sender)
                sender = dynamic_cast<SenderEntity *>(
                    DocumentAssignment::managedObjectWithEntityName(d, SenderEntity::entityName(), title));
            // The documents were chosen together: the sender goes to them, not on to look-alikes of each.
            DocumentAssignment::setSmartSender(d, *sender, false, true);
        }
    });
}

QVariant InspectedDocuments::category() const
{
    return commonValue([](const DocumentEntity &d) { return titleOf(d.category()); });
}

void InspectedDocuments::setCategory(const QVariant &value)
{
    const QString title = qv::strip(textOf(value));
    // Same split as setSender: one document goes by title, several share one category found or
    // made on the first turn, and empty text removes it.
    const bool one = count() == 1;
    std::optional<CategoryEntity *> category;
    edit(QStringLiteral("Category"), [&](DocumentEntity &d) {
        if (title.isEmpty()) {
            DocumentAssignment::setSmartCategory(d, nullptr, false);
        } else if (one) {
            DocumentAssignment::setCategoryWithTitle(d, title);
        } else {
            if (!category)
                category = dynamic_cast<CategoryEntity *>(
                    DocumentAssignment::managedObjectWithEntityName(d, CategoryEntity::entityName(), title));
            DocumentAssignment::setSmartCategory(d, *category, false);
        }
    });
}

QVariant InspectedDocuments::credit() const
{
    return commonValue([](const DocumentEntity &d) { return QVariant(d.credit()); });
}

void InspectedDocuments::setCredit(const QVariant &value)
{
    const bool credit = qv::toBool(value);
    edit(QStringLiteral("Income"), [&](DocumentEntity &d) {
        // Only documents whose flag differs are changed.
        if (d.credit() != credit)
            d.setCredit(credit);
    });
}

QVariant InspectedDocuments::iban() const
{
    return commonValue([](const DocumentEntity &d) { return QVariant(d.iban()); });
}

void InspectedDocuments::setIban(const QVariant &value)
{
    // Blanks removed and upper-cased, so "de12 3456" is stored as "DE123456".
    const QString iban = qv::stripAllBlanks(textOf(value)).toUpper();
    edit(QStringLiteral("IBAN"), [&](DocumentEntity &d) {
        if (d.iban() != iban)
            d.setIban(iban);
    });
}

QVariant InspectedDocuments::taxForRate(const QVDecimal &rate) const
{
    // The tax line for one rate, compared across documents like any other value.
    return commonValue([&](const DocumentEntity &d) { return BaseEntity::decimalVariant(d.taxForRate(rate)); });
}

void InspectedDocuments::setTaxForRate(const QVDecimal &rate, const QVariant &value)
{
    auto amount = BaseEntity::decimalOf(value);
    // A zero tax for the rate is stored as none, the same as an empty field.
    if (amount && amount->isZero())
        amount.reset();
    edit(QStringLiteral("Tax"), [&](DocumentEntity &d) { d.setTaxForRate(amount, rate); });
}
