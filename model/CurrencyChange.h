#pragma once
// Re-rates a library's documents after its default currency changed. Every document whose currency is not the
// new default loses its exchange rate, rate date and converted amount and is converted again at its day's rate;
// documents in the new default lose them too, since they need none. The work runs on a thread of its own: a batch
// of documents at a time, the store reads their currency, day and gross and writes the three values in one
// transaction, without loading the documents, and the main context takes each batch in (undo, notifications), so
// that the main thread never waits long. Each day that is not cached is asked of the exchange-rate service once.
// A day that cannot be fetched leaves its documents without converted values until a later request succeeds.
// Progress and the end are told on the main thread; stopping takes effect between batches, and what was saved
// stays saved. The whole change is one undo step.

#include "platform/predicate/QVPredicate.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class QVExchangeRate;
class QVManagedObjectContext;
class QVOrdaloLibrary;

struct CurrencyChangeResult {
    qint64 cleared = 0;   // documents whose rate values were cleared
    qint64 converted = 0; // documents converted at the new currency
    qint64 daysFetched = 0;
    qint64 daysFailed = 0;
    bool cancelled = false;
    bool saved = true; // every batch reached the store
};
Q_DECLARE_METATYPE(CurrencyChangeResult)

class CurrencyChange : public QObject {
    Q_OBJECT
public:
    // Documents per transaction.
    static constexpr int kBatchSize = 500;

    // `exchange` converts into the library's default currency, which must already be `newCurrency`.
    CurrencyChange(QVManagedObjectContext *mainContext, std::shared_ptr<QVExchangeRate> exchange,
                   const QString &newCurrency, QObject *parent = nullptr);
    // The library's main context and exchange-rate service; an object that finishes at once without a library.
    CurrencyChange(QVOrdaloLibrary *library, const QString &newCurrency, QObject *parent = nullptr);
    // Stops the work; it ends on its own thread (a save in progress completes).
    ~CurrencyChange() override;

    // The documents the change clears: a currency other than the new one, or any of the three values set.
    static QVPredicate affectedPredicate(const QString &newCurrency);

    // Starts the work once; main thread.
    void start();
    void cancel();
    bool isRunning() const { return m_running; }
    QString currency() const { return m_currency; }

signals:
    // Steps done of all steps (each cleared document, each day asked for, each converted document).
    void progressChanged(qint64 done, qint64 total);
    void finished(const CurrencyChangeResult &result);

private:
    struct Shared;
    QPointer<QVManagedObjectContext> m_mainContext;
    std::shared_ptr<QVExchangeRate> m_exchange;
    QString m_currency;
    std::shared_ptr<Shared> m_shared;
    bool m_running = false;
    bool m_started = false;
};
