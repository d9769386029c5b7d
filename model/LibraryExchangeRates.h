#pragma once
// The exchange-rate service of one open library: converts its documents' gross amounts into the library
// currency. Cached days convert at once on the document's own context; other days are fetched in the
// background and stored on the document in the library's main context on the main thread.

#include "model/LibraryServices.h"

#include <QHash>
#include <QMutex>

#include <functional>
#include <memory>

class QVExchangeRate;
class ExchangeRateStore;
class QVManagedObjectContext;
class QVOrdaloSettings;

class LibraryExchangeRates : public LibraryExchangeService {
    Q_OBJECT
public:
    // The last fetch of a document's rate in this run: none (or it converted), under way, or failed.
    enum class FetchState { None, Pending, Failed };

    // Unbound: binding it to a QVOrdaloLibrary (setLibrary) takes that library's main context and settings.
    explicit LibraryExchangeRates(QObject *parent = nullptr);
    // Bound at once to a main context and settings, without a library document.
    LibraryExchangeRates(QVManagedObjectContext *mainContext, QVOrdaloSettings *settings, QObject *parent = nullptr);
    ~LibraryExchangeRates() override;

    // Makes every library opened from now on own one of these.
    static void registerService();

    // The service of the bound library; null while unbound. Any thread.
    std::shared_ptr<QVExchangeRate> exchange() const;

    // On the document's context thread: a cached day converts at once (true); the caller saves.
    bool updateExchangeRateFromCache(DocumentEntity &document);
    // On the document's context thread: fetches the document's day; the saved document of that uid in the
    // main context is converted and saved when the answer comes. `done` runs on the main thread.
    void asyncUpdateExchangeRateForDocument(const DocumentEntity &document,
                                            std::function<void(bool converted)> done = {});
    // The cache first, else the fetch.
    void updateExchangeRateForDocument(DocumentEntity *document) override;
    void updateExchangeRateForDocument(DocumentEntity &document, std::function<void(bool converted)> done);
    // Only the latest fetch of a document counts: a newer one replaces the outcome of an older one. Any thread.
    FetchState fetchStateOf(const QString &uid) const;
    // A rate set by hand: the fetches under way neither write their answer nor report. Main thread.
    void rateSetByHand(const QString &uid);

signals:
    // The fetch state of the document with that uid changed; delivered on the main thread.
    void fetchStateChanged(const QString &uid);

protected:
    void addObservers() override;
    void removeObservers() override;

private:
    void bind(QVManagedObjectContext *mainContext, QVOrdaloSettings *settings);
    void unbind();
    std::shared_ptr<ExchangeRateStore> store() const;
    // Records the state under the lock and tells the main thread; `ticket` 0 starts a fetch (the answer is the
    // new ticket), any other only counts while it is the document's latest.
    quint64 setFetchState(const QString &uid, FetchState state, quint64 ticket);

    // Import threads convert while the main thread binds and unbinds: the pointers are read under the lock.
    mutable QMutex m_lock;
    std::shared_ptr<ExchangeRateStore> m_store;
    std::shared_ptr<QVExchangeRate> m_exchange;
    mutable QMutex m_fetchLock;
    QHash<QString, std::pair<quint64, FetchState>> m_fetches;
    quint64 m_lastTicket = 0;
};
