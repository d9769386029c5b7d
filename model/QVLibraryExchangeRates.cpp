/*
 * Connects a library's main context and settings to an exchange-rate engine. bind builds a store
 * over them and an exchange from that store, swapped in under m_lock, and addObservers and
 * removeObservers bind and unbind them as the library comes and goes. Updating a document tries
 * the cache first and only then starts an asynchronous fetch. Each document's fetch state is kept
 * by uid with a ticket, so only the newest attempt's answer changes it. Each change is announced
 * through fetchStateChanged on the main queue.
 */
#include "model/QVLibraryExchangeRates.h"

#include "model/DocumentEntity.h"
#include "model/QVExchangeRateStore.h"
#include "model/QVOrdaloLibrary.h"

#include "recognition/QVExchangeRate.h"

#include "platform/queue/QVMainQueue.h"

#include <QPointer>

QVLibraryExchangeRates::QVLibraryExchangeRates(QObject *parent) : QVLibraryExchangeService(parent) {}

QVLibraryExchangeRates::QVLibraryExchangeRates(QVManagedObjectContext *mainContext, QVOrdaloSettings *settings,
                                               QObject *parent)
    : QVLibraryExchangeService(parent)
{
    bind(mainContext, settings);
}

QVLibraryExchangeRates::~QVLibraryExchangeRates()
{
    // Unbinding detaches the store, so a fetch that outlives the service finds no library.
    releaseLibrary();
    unbind();
}

void QVLibraryExchangeRates::registerService()
{
    // Made with no context; addObservers binds it to the library later.
    QVLibraryServices::registerMaker(QVLibraryServices::Role::Exchange, [] { return new QVLibraryExchangeRates; });
}

void QVLibraryExchangeRates::bind(QVManagedObjectContext *mainContext, QVOrdaloSettings *settings)
{
    // The old store is detached first. Building happens outside the lock, and only the swap holds
    // it.
    unbind();
    auto store = std::make_shared<QVExchangeRateStore>(mainContext, settings);
    auto exchange = QVExchangeRate::create(store);
    QMutexLocker locker(&m_lock);
    m_store = std::move(store);
    m_exchange = std::move(exchange);
}

void QVLibraryExchangeRates::unbind()
{
    QMutexLocker locker(&m_lock);
    // A fetch still running keeps the service object alive but finds no library: it only logs.
    if (m_store)
        m_store->detach();
    m_store.reset();
    m_exchange.reset();
}

std::shared_ptr<QVExchangeRate> QVLibraryExchangeRates::exchange() const
{
    QMutexLocker locker(&m_lock);
    // Returns a copy of the shared pointer, so a caller keeps the exchange alive even if unbind
    // runs right after.
    return m_exchange;
}

void QVLibraryExchangeRates::addObservers()
{
    // Binds only when the library is a QVOrdaloLibrary; otherwise the service stays unbound and
    // every update answers false.
    if (auto *library = qobject_cast<QVOrdaloLibrary *>(this->library()))
        bind(library->moc(), library->settings());
}

void QVLibraryExchangeRates::removeObservers()
{
    unbind();
}

bool QVLibraryExchangeRates::updateExchangeRateFromCache(DocumentEntity &document)
{
    const auto exchange = this->exchange();
    if (!exchange)
        return false;
    // Works on a snapshot, and the document is written only when the cache answered.
    QVExchangeRateDocument snapshot = QVExchangeRateStore::snapshotOfDocument(document);
    if (!exchange->updateExchangeRateFromCache(snapshot))
        return false;
    QVExchangeRateStore::applySnapshot(snapshot, document);
    // Ticket 0 takes a new ticket, so the answer of any fetch still running for this uid no longer
    // changes the state.
    setFetchState(snapshot.uid, FetchState::None, 0);
    return true;
}

QVLibraryExchangeRates::FetchState QVLibraryExchangeRates::fetchStateOf(const QString &uid) const
{
    QMutexLocker locker(&m_fetchLock);
    // An unknown uid reads as None.
    return m_fetches.value(uid, {0, FetchState::None}).second;
}

quint64 QVLibraryExchangeRates::setFetchState(const QString &uid, FetchState state, quint64 ticket)
{
    {
        QMutexLocker locker(&m_fetchLock);
        auto &entry = m_fetches[uid];
        // A stale ticket changes nothing. For example, if a fetch holds 5 and a cache hit later
        // took 6, the fetch's answer with 5 returns 6 untouched. Ticket 0 starts a new attempt:
        // with m_lastTicket at 6 it gets 7.
        if (ticket != 0 && entry.first != ticket)
            return entry.first;
        if (ticket == 0)
            ticket = entry.first = ++m_lastTicket;
        if (entry.second == state)
            return ticket;
        entry.second = state;
    }
    // The signal is sent outside the lock, on the main queue, and only while the service still
    // exists.
    QPointer<QVLibraryExchangeRates> self(this);
    QVMainQueue::async([self, uid] {
        if (self)
            emit self->fetchStateChanged(uid);
    });
    return ticket;
}

void QVLibraryExchangeRates::asyncUpdateExchangeRateForDocument(const DocumentEntity &document,
                                                                std::function<void(bool converted)> done)
{
    const auto exchange = this->exchange();
    if (!exchange) {
        // With no exchange bound, done still answers false, asynchronously on the main queue.
        if (done)
            QVMainQueue::async([done] { done(false); });
        return;
    }
    const QVExchangeRateDocument snapshot = QVExchangeRateStore::snapshotOfDocument(document);
    if (!exchange->requiresExchangeRateUpdateForDocument(snapshot)) {
        // No fetch is needed, so the exchange answers directly and the fetch state is not tracked.
        exchange->asyncUpdateExchangeRateForDocument(snapshot, std::move(done));
        return;
    }
    // The window says when a rate could not be fetched; what the document holds stays as it is.
    const QString uid = snapshot.uid;
    // Pending under a fresh ticket, which the callback passes back so that only this attempt can
    // settle it.
    const quint64 ticket = setFetchState(uid, FetchState::Pending, 0);
    QPointer<QVLibraryExchangeRates> self(this);
    exchange->asyncUpdateExchangeRateForDocument(snapshot, [self, uid, ticket, done](bool converted) {
        if (self)
            self->setFetchState(uid, converted ? FetchState::None : FetchState::Failed, ticket);
        // done runs even when the service is gone.
        if (done)
            done(converted);
    });
}

void QVLibraryExchangeRates::updateExchangeRateForDocument(DocumentEntity *document)
{
    if (document)
        updateExchangeRateForDocument(*document, {});
}

void QVLibraryExchangeRates::updateExchangeRateForDocument(DocumentEntity &document,
                                                           std::function<void(bool converted)> done)
{
    if (updateExchangeRateFromCache(document)) {
        // Posted rather than called, so callers get an asynchronous answer on either path.
        if (done)
            QVMainQueue::async([done] { done(true); });
        return;
    }
    asyncUpdateExchangeRateForDocument(document, std::move(done));
}
