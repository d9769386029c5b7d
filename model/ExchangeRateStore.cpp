/*
 * Bridges the exchange-rate service to one library: currency reads may come from any thread under
 * the lock, while document lookups and saves run on the main thread against the main context.
 * Snapshots carry plain values between the document and the service, and the set of uids typed by
 * hand lets a rate the user entered win over a fetch that answers later.
 */
#include "model/ExchangeRateStore.h"

#include "model/DocumentEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/ManagedObjectKit.h"
#include "model/QVOrdaloSettings.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"
#include "kit/Log.h"

ExchangeRateStore::ExchangeRateStore(QVManagedObjectContext *mainContext, QVOrdaloSettings *settings)
    : m_mainContext(mainContext), m_settings(settings)
{
}

void ExchangeRateStore::detach()
{
    QMutexLocker locker(&m_lock);
    // Both pointers are cleared under the lock, so a concurrent currency read sees either both or
    // neither.
    m_mainContext.clear();
    m_settings.clear();
}

QVManagedObjectContext *ExchangeRateStore::mainContext() const
{
    QMutexLocker locker(&m_lock);
    // The QPointer also turns null once the context is destroyed, so callers must check the
    // result.
    return m_mainContext.data();
}

ExchangeRateDocument ExchangeRateStore::snapshotOfDocument(const DocumentEntity &document)
{
    ExchangeRateDocument snapshot;
    snapshot.uid = document.uid();
    snapshot.currencyCode = document.currencyCode();
    snapshot.date = document.date();
    // The service converts the unsigned gross; a document without one converts as zero.
    snapshot.gross = document.gross().value_or(QVDecimal::zero());
    // A missing rate or amount is carried as a default QVDecimal rather than left unset.
    snapshot.exchangeRate = document.exchangeRate().value_or(QVDecimal());
    snapshot.exchangeRateDate = document.exchangeRateDate();
    snapshot.amount = document.amount().value_or(QVDecimal());
    return snapshot;
}

void ExchangeRateStore::applySnapshot(const ExchangeRateDocument &snapshot, DocumentEntity &document)
{
    // Rate and rate date are copied as the snapshot holds them, whatever the document's gross.
    document.setExchangeRate(snapshot.exchangeRate);
    document.setExchangeRateDate(snapshot.exchangeRateDate);
    // A document without gross has no converted amount either, only the rate of its day.
    document.setAmount(document.gross() ? std::optional<QVDecimal>(snapshot.amount) : std::nullopt);
}

QString ExchangeRateStore::defaultCurrencyCode() const
{
    QMutexLocker locker(&m_lock);
    // The same setting the documents read for their own library currency.
    return m_settings ? qv::toStringNotEmpty(m_settings->objectForKey(QStringLiteral("QVDefaultCurrency"))) : QString();
}

DocumentEntity *ExchangeRateStore::documentWithUid(const QString &uid)
{
    QVAssertMainThread();
    QVManagedObjectContext *context = mainContext();
    // No context (after detach) or an empty uid finds nothing without running a fetch.
    if (!context || uid.isEmpty())
        return nullptr;
    const auto found =
        qv::fetchWithMOC<DocumentEntity>(*context, QVPredicate::parse(QStringLiteral("uid == %@"), {uid}));
    // A failed fetch and no match both give null; with duplicate uids the first match is used.
    return found && !found->isEmpty() ? found->first() : nullptr;
}

std::optional<ExchangeRateDocument> ExchangeRateStore::exchangeRateDocumentWithUid(const QString &uid)
{
    if (const DocumentEntity *document = documentWithUid(uid))
        return snapshotOfDocument(*document);
    return std::nullopt;
}

bool ExchangeRateStore::saveExchangeRateDocument(const ExchangeRateDocument &snapshot)
{
    {
        QMutexLocker locker(&m_lock);
        // Checked before the document is touched, so a rate typed while the fetch ran is never
        // overwritten.
        if (m_setByHand.contains(snapshot.uid)) {
            QVLogInfo(QStringLiteral("Fetched rate dropped, one was typed by hand meanwhile: %1").arg(snapshot.uid));
            return false;
        }
    }
    DocumentEntity *document = documentWithUid(snapshot.uid);
    if (!document) {
        QVLogError(QStringLiteral("Not able to find doc again: %1").arg(snapshot.uid));
        return false;
    }
    applySnapshot(snapshot, *document);
    // Saves the document's own context, the main context it was fetched from.
    qv::saveAndHandleError(*document->managedObjectContext());
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent, QStringLiteral("data_exchange_rate"));
    return true;
}

void ExchangeRateStore::rateSetByHand(const QString &uid)
{
    QMutexLocker locker(&m_lock);
    m_setByHand.insert(uid);
}

void ExchangeRateStore::conversionBegins(const QString &uid)
{
    QMutexLocker locker(&m_lock);
    m_setByHand.remove(uid);
}
