#pragma once
// The documents the inspector shows, as the one object its panes bind to. Each field reads the common value of
// the documents, or the multiple-values marker where they differ; an edit writes every document as one undo
// step and saves the main context once, so it is kept like any other change. Sender, category and tags are
// found or created through the model's find-or-create (case and diacritics ignored, the typed case kept). The
// object follows the main context's changes of its documents. Main thread; documents of the main context.

#include "platform/store/QVManagedObjectContext.h"
#include "platform/store/QVManagedObjectID.h"

#include "kit/QVDecimal.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <functional>

class DocumentEntity;
class QVOrdaloLibrary;

class InspectedDocuments : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant title READ title WRITE setTitle NOTIFY valuesChanged)
    Q_PROPERTY(QVariant referenceNumber READ referenceNumber WRITE setReferenceNumber NOTIFY valuesChanged)
    Q_PROPERTY(QVariant date READ date WRITE setDate NOTIFY valuesChanged)
    Q_PROPERTY(QVariant paymentDate READ paymentDate WRITE setPaymentDate NOTIFY valuesChanged)
    Q_PROPERTY(QVariant gross READ gross WRITE setGross NOTIFY valuesChanged)
    Q_PROPERTY(QVariant tax READ tax WRITE setTax NOTIFY valuesChanged)
    Q_PROPERTY(QVariant currencyCode READ currencyCode WRITE setCurrencyCode NOTIFY valuesChanged)
    Q_PROPERTY(QVariant net READ net NOTIFY valuesChanged)
    Q_PROPERTY(QVariant amount READ amount WRITE setAmount NOTIFY valuesChanged)
    Q_PROPERTY(QVariant notes READ notes WRITE setNotes NOTIFY valuesChanged)
    Q_PROPERTY(QVariant tags READ tags WRITE setTags NOTIFY valuesChanged)
    Q_PROPERTY(QVariant sender READ sender WRITE setSender NOTIFY valuesChanged)
    Q_PROPERTY(QVariant category READ category WRITE setCategory NOTIFY valuesChanged)
    Q_PROPERTY(QVariant credit READ credit WRITE setCredit NOTIFY valuesChanged)
    Q_PROPERTY(QVariant iban READ iban WRITE setIban NOTIFY valuesChanged)
public:
    InspectedDocuments(QVManagedObjectContext *context, QList<QVManagedObjectID> ids, QObject *parent = nullptr);
    ~InspectedDocuments() override;

    const QList<QVManagedObjectID> &ids() const { return m_ids; }
    qsizetype count() const { return m_ids.size(); }
    QVManagedObjectContext *context() const { return m_context.data(); }
    QVOrdaloLibrary *library() const;
    // The documents still in the context, in the order given.
    QList<DocumentEntity *> documents() const;
    // The one document; null for none or several.
    DocumentEntity *document() const;

    // The value every document has (nil and the empty text alike), else the multiple-values marker; nil
    // without documents.
    QVariant commonValue(const std::function<QVariant(const DocumentEntity &)> &read) const;
    // Runs the change on every document as one undo step with that name, then saves the main context.
    void edit(const QString &actionName, const std::function<void(DocumentEntity &)> &change);

    QVariant title() const;
    void setTitle(const QVariant &value);
    QVariant referenceNumber() const;
    void setReferenceNumber(const QVariant &value);
    QVariant date() const;
    void setDate(const QVariant &value);
    QVariant paymentDate() const;
    void setPaymentDate(const QVariant &value);
    QVariant gross() const;
    // A negative gross is refused (logged, nothing changes): an income is marked by "credit".
    void setGross(const QVariant &value);
    QVariant tax() const;
    void setTax(const QVariant &value);
    QVariant currencyCode() const;
    void setCurrencyCode(const QVariant &value);
    // Gross less tax; read only.
    QVariant net() const;
    // The gross in the library currency. Setting it also sets the exchange rate by hand (amount ÷ gross, no rate
    // date) when both are above 0, in the same undo step; a negative amount is refused.
    QVariant amount() const;
    void setAmount(const QVariant &value);
    QVariant notes() const;
    void setNotes(const QVariant &value);
    // The tag titles joined by ", "; set from such a text (a tag per title, found or made).
    QVariant tags() const;
    void setTags(const QVariant &value);
    // Titles of the sender and category; a blank title removes the assignment.
    QVariant sender() const;
    void setSender(const QVariant &value);
    QVariant category() const;
    void setCategory(const QVariant &value);
    QVariant credit() const;
    void setCredit(const QVariant &value);
    // The IBAN to pay to that the documents carry themselves (not the sender's or a recognised one); set from
    // an IBAN already checked, blanks removed and upper-cased; the empty text removes it.
    QVariant iban() const;
    void setIban(const QVariant &value);

    // The tax detail of one rate (nil when none), and setting it (nil or 0 removes it; the total follows).
    QVariant taxForRate(const QVDecimal &rate) const;
    void setTaxForRate(const QVDecimal &rate, const QVariant &value);

signals:
    // Any value of any of the documents may have changed.
    void valuesChanged();

private:
    void contextChanged(const QVObjectsDidChange &changes);

    QPointer<QVManagedObjectContext> m_context;
    QList<QVManagedObjectID> m_ids;
    QSet<QVManagedObjectID> m_idSet;
    bool m_editing = false;
};
