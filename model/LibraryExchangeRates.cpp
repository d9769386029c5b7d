/*
 * Runs the exchange-rate service for one library: bind makes a store over the library's context
 * and settings plus the service built on it, cache hits are written into the document at once, and
 * other updates fetch asynchronously. A per-document fetch state, guarded by tickets, tells the
 * window whether a fetch is pending or failed, and each change is announced on the main queue.
 */
#include "model/LibraryExchangeRates.h"

#include "model/DocumentEntity.h"
#include "model/ExchangeRateStore.h"
#include "model/QVOrdaloLibrary.h"

#include "recognition/QVExchangeRate.h"

#include "platform/queue/QVMainQueue.h"

#include <QPointer>

LibraryExchangeRates::LibraryExchangeRates(QObject *parent) : LibraryExchangeService(parent) {}

LibraryExchangeRates::LibraryExchangeRates(QVManagedObjectContext *mainContext, QVOrdaloSettings *settings,
                                           QObject *parent)
    : LibraryExchangeService(parent)
{
    bind(mainContext, settings);
}

LibraryExchangeRates::~LibraryExchangeRates()
{
    releaseLibrary();
    unbind();
}

void LibraryExchangeRates::registerService()
{
    LibraryServices::registerMaker(LibraryServices::Role::Exchange, [] { return new LibraryExchangeRates; });
}

void LibraryExchangeRates::bind(QVManagedObjectContext *mainContext, QVOrdaloSettings *settings)
{
    // Any earlier store is detached first, so a fetch still running for the old library finds
    // nothing.
    unbind();
    auto store = std::make_shared<ExchangeRateStore>(mainContext, settings);
    auto exchange = QVExchangeRate::create(store);
    // The store and service are built outside the lock; only the swap is guarded.
    QMutexLocker locker(&m_lock);
    m_store = std::move(store);
    m_exchange = std::move(exchange);
}

void LibraryExchangeRates::unbind()
{
    QMutexLocker locker(&m_lock);
    // A fetch still running keeps the service object alive but finds no library: it only logs.
    if (m_store)
        m_store->detach();
    m_store.reset();
    m_exchange.reset();
}

std::shared_ptr<ExchangeRateStore> LibraryExchangeRates::store() const
{
    QMutexLocker locker(&m_lock);
    return m_store;
}

void LibraryExchangeRates::rateSetByHand(const QString &uid)
{
    if (const auto library = store())
        library->rateSetByHand(uid);
    // Ticket 0 takes a fresh ticket with state None, so the answer of any fetch begun before is
    // ignored by setFetchState.
    setFetchState(uid, FetchState::None, 0);
}

std::shared_ptr<QVExchangeRate> LibraryExchangeRates::exchange() const
{
    QMutexLocker locker(&m_lock);
    return m_exchange;
}

void LibraryExchangeRates::addObservers()
{
    if (auto *library = qobject_cast<QVOrdaloLibrary *>(this->library()))
        bind(library->moc(), library->settings());
}

void LibraryExchangeRates::removeObservers()
{
    unbind();
}

bool LibraryExchangeRates::updateExchangeRateFromCache(DocumentEntity &document)
{
    const auto exchange = this->exchange();
    if (!exchange)
        return false;
    ExchangeRateDocument snapshot = ExchangeRateStore::snapshotOfDocument(document);
    if (!exchange->updateExchangeRateFromCache(snapshot))
        return false;
    ExchangeRateStore::applySnapshot(snapshot, document);
    if (const auto library = store())
        library->conversionBegins(snapshot.uid);
    setFetchState(snapshot.uid, FetchState::None, 0);
    return true;
}

LibraryExchangeRates::FetchState LibraryExchangeRates::fetchStateOf(const QString &uid) const
{
    QMutexLocker locker(&m_fetchLock);
    // A document never fetched reads as None.
    return m_fetches.value(uid, {0, FetchState::None}).second;
}

quint64 LibraryExchangeRates::setFetchState(const QString &uid, FetchState state, quint64 ticket)
{
    {
        QMutexLocker locker(&m_fetchLock);
        auto &entry = m_fetches[uid];
        // A non-zero ticket is a fetch's answer; if a later call has taken a newer ticket, the
        // answer is ignored. E.g. a fetch takes ticket 5 as Pending, typing a rate takes 6 with
        // None, and the fetch failing later with ticket 5 leaves None in place.
        if (ticket != 0 && entry.first != ticket)
            return entry.first;
        if (ticket == 0)
            ticket = entry.first = ++m_lastTicket;
        // An unchanged state sends no signal but still returns the ticket.
        if (entry.second == state)
            return ticket;
        entry.second = state;
    }
    QPointer<LibraryExchangeRates> self(this);
    // The signal is sent later on the main queue; the QPointer skips it if this object is gone by
    // then.
    QVMainQueue::async([self, uid] {
        if (self)
            emit self->fetchStateChanged(uid);
    });
    return ticket;
}

void LibraryExchangeRates::asyncUpdateExchangeRateForDocument(const DocumentEntity &document,
                                                              std::function<void(bool converted)> done)
{
    const auto exchange = this->exchange();
    if (!exchange) {
        // Even without a service, done runs later on the main queue, with false.
        if (done)
            QVMainQueue::async([done] { done(false); });
        return;
    }
    const ExchangeRateDocument snapshot = ExchangeRateStore::snapshotOfDocument(document);
    // When no update is needed the service is called straight, without touching the fetch state or
    // the typed-by-hand mark.
    if (!exchange->requiresExchangeRateUpdateForDocument(snapshot)) {
        exchange->asyncUpdateExchangeRateForDocument(snapshot, std::move(done));
        return;
    }
    // The window says when a rate could not be fetched; what the document holds stays as it is.
    const QString uid = snapshot.uid;
    if (const auto library = store())
        library->conversionBegins(uid);
    const quint64 ticket = setFetchState(uid, FetchState::Pending, 0);
    QPointer<LibraryExchangeRates> self(this);
    exchange->asyncUpdateExchangeRateForDocument(snapshot, [self, uid, ticket, done](bool converted) {
        if (self)
            self->setFetchState(uid, converted ? FetchState::None : FetchState::Failed, ticket);
        if (done)
            done(converted);
    });
}

void LibraryExchangeRates::updateExchangeRateForDocument(DocumentEntity *document)
{
    if (document)
        updateExchangeRateForDocument(*document, {});
}

void LibraryExchangeRates::updateExchangeRateForDocument(DocumentEntity &document,
                                                         std::function<void(bool converted)> done)
{
    // A cache hit finishes at once; done still runs later on the main queue, with true.
    if (updateExchangeRateFromCache(document)) {
        if (done)
            QVMainQueue::async([done] { done(true); });
        return;
    }
    asyncUpdateExchangeRateForDocument(document, std::move(done));
}
