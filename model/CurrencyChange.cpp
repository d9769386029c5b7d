#include "model/CurrencyChange.h"

#include "model/DocumentEntity.h"
#include "model/ExchangeRateStore.h"
#include "model/LibraryExchangeRates.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVPrivateManagedObjectContext.h"
#include "model/QVUndoManager.h"

#include "recognition/QVExchangeRate.h"

#include "platform/queue/QVMainQueue.h"

#include "kit/QVLog.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QWaitCondition>

#include <optional>

struct CurrencyChange::Shared {
    std::atomic<bool> cancelled{false};
    QPointer<CurrencyChange> owner; // read on the main thread only
    // The long undo group this change opened (main thread only): every batch it saves is taken back in one step.
    QPointer<QVUndoManager> undoGroup;
};

namespace {

struct Pending {
    QVManagedObjectID id;
    QString dayKey;
};

// Waits on the work's thread for the answers of the days asked for, which arrive on the main thread.
class DayFetches {
public:
    void add()
    {
        QMutexLocker locker(&m_lock);
        ++m_open;
    }
    void done(bool cached)
    {
        QMutexLocker locker(&m_lock);
        --m_open;
        (cached ? m_fetched : m_failed)++;
        m_changed.wakeAll();
    }
    // False when stopped before every answer came.
    bool wait(const std::atomic<bool> &cancelled, const std::function<void(qint64 answered)> &progress)
    {
        QMutexLocker locker(&m_lock);
        qint64 reported = -1;
        while (m_open > 0 && !cancelled) {
            if (m_fetched + m_failed != reported) {
                reported = m_fetched + m_failed;
                progress(reported);
            }
            m_changed.wait(&m_lock, 100);
        }
        return m_open == 0;
    }
    qint64 fetched() const { return m_fetched; }
    qint64 failed() const { return m_failed; }

private:
    QMutex m_lock;
    QWaitCondition m_changed;
    qint64 m_open = 0;
    qint64 m_fetched = 0;
    qint64 m_failed = 0;
};

void clearValues(DocumentEntity &document)
{
    document.setExchangeRate(std::nullopt);
    document.setExchangeRateDate(QDateTime());
    document.setAmount(std::nullopt);
}

} // namespace

CurrencyChange::CurrencyChange(QVManagedObjectContext *mainContext, std::shared_ptr<QVExchangeRate> exchange,
                               const QString &newCurrency, QObject *parent)
    : QObject(parent), m_mainContext(mainContext), m_exchange(std::move(exchange)), m_currency(newCurrency),
      m_shared(std::make_shared<Shared>())
{
    qRegisterMetaType<CurrencyChangeResult>();
    m_shared->owner = this;
}

CurrencyChange::CurrencyChange(QVOrdaloLibrary *library, const QString &newCurrency, QObject *parent)
    : CurrencyChange(library ? library->moc() : nullptr, nullptr, newCurrency, parent)
{
    if (!library)
        return;
    if (auto *rates = qobject_cast<LibraryExchangeRates *>(library->service(LibraryServices::Role::Exchange)))
        m_exchange = rates->exchange();
}

CurrencyChange::~CurrencyChange()
{
    m_shared->cancelled = true;
}

QVPredicate CurrencyChange::affectedPredicate(const QString &newCurrency)
{
    return *QVPredicate::parse(
        QStringLiteral("currencyCode != %@ OR exchangeRate != nil OR exchangeRateDate != nil OR amount != nil"),
        {newCurrency});
}

void CurrencyChange::cancel()
{
    m_shared->cancelled = true;
}

void CurrencyChange::start()
{
    if (m_started)
        return;
    m_started = true;
    m_running = true;
    const std::shared_ptr<Shared> shared = m_shared;
    auto finish = [shared](const CurrencyChangeResult &result) {
        QVMainQueue::async([shared, result] {
            if (QVUndoManager *undo = shared->undoGroup) {
                // The turn's changes join the group before it closes.
                if (shared->owner && shared->owner->m_mainContext)
                    shared->owner->m_mainContext->processPendingChanges();
                undo->endLongGroup();
                shared->undoGroup = nullptr;
            }
            if (CurrencyChange *owner = shared->owner) {
                owner->m_running = false;
                emit owner->finished(result);
            }
        });
    };
    QVManagedObjectContext *mainContext = m_mainContext;
    if (!mainContext) {
        CurrencyChangeResult result;
        result.saved = false;
        finish(result);
        return;
    }
    // One undo step for the whole change, however many batches it saves; a group already open (an import's)
    // takes it in.
    if (auto *undo = qobject_cast<QVUndoManager *>(mainContext->undoManager()); undo && !undo->groupActive()) {
        undo->beginLongGroup();
        shared->undoGroup = undo;
    }
    const std::shared_ptr<QVExchangeRate> exchange = m_exchange;
    const QString currency = m_currency;
    QThread *thread = QThread::create([mainContext, exchange, currency, shared, finish] {
        CurrencyChangeResult result;
        qint64 total = 0;
        qint64 done = 0;
        QElapsedTimer sinceReport;
        sinceReport.start();
        auto report = [&](bool force) {
            if (!force && sinceReport.elapsed() < 50)
                return;
            sinceReport.restart();
            QVMainQueue::async([shared, done = done, total = total] {
                if (CurrencyChange *owner = shared->owner)
                    emit owner->progressChanged(done, total);
            });
        };
        QVPrivateManagedObjectContext moc(mainContext);
        QVError error;
        // The documents with their stored values in one read, not one read each.
        const auto documents = moc.fetch(
            QVFetchRequest(DocumentEntity::entityName(), CurrencyChange::affectedPredicate(currency)), &error);
        if (!documents) {
            QVLogError(QStringLiteral("Currency change: documents not fetched: %1").arg(error.localizedDescription()));
            result.saved = false;
            return finish(result);
        }
        total = documents->size();
        report(true);

        // Clear, batch by batch, and convert at once what the cache has a rate for; the other documents are noted
        // with their day. Many documents share a day: its key is made and its rate read once per currency.
        QList<Pending> pending;
        QHash<QString, QDateTime> days;
        QHash<QDateTime, QString> keys;
        QHash<QString, std::optional<QVDecimal>> rates; // day key and currency: the cache's rate, none without
        QSet<QString> uncached;
        auto convert = [&](DocumentEntity &document, ExchangeRateDocument &snapshot, const QString &key) {
            const QString rateKey = key + QLatin1Char(' ') + snapshot.currencyCode;
            auto rate = rates.constFind(rateKey);
            if (rate == rates.constEnd()) {
                ExchangeRateDocument probe = snapshot;
                rate = rates.insert(rateKey, exchange->updateExchangeRateFromCache(probe)
                                                 ? std::optional<QVDecimal>(probe.exchangeRate)
                                                 : std::nullopt);
            }
            if (!*rate)
                return false;
            QVExchangeRate::applyRate(snapshot, **rate, QVExchangeRate::dayOfDocument(snapshot));
            ExchangeRateStore::applySnapshot(snapshot, document);
            ++result.converted;
            return true;
        };
        for (qsizetype start = 0; start < documents->size() && !shared->cancelled;
             start += CurrencyChange::kBatchSize) {
            const qsizetype end = std::min(documents->size(), start + CurrencyChange::kBatchSize);
            for (qsizetype i = start; i < end; ++i) {
                auto *document = dynamic_cast<DocumentEntity *>(documents->at(i));
                if (!document)
                    continue;
                clearValues(*document);
                ++result.cleared;
                ExchangeRateDocument snapshot = ExchangeRateStore::snapshotOfDocument(*document);
                if (!exchange || !exchange->requiresExchangeRateUpdateForDocument(snapshot))
                    continue;
                const QDateTime day = QVExchangeRate::dayOfDocument(snapshot);
                auto key = keys.constFind(day);
                if (key == keys.constEnd())
                    key = keys.insert(day, QVExchangeRate::dayKey(day));
                if (!uncached.contains(*key) && !days.contains(*key)) {
                    if (!QVExchangeRate::hasCachedDay(day))
                        uncached.insert(*key);
                    days.insert(*key, day);
                }
                if (uncached.contains(*key))
                    pending.append({document->objectID(), *key});
                else
                    convert(*document, snapshot, *key);
            }
            result.saved = moc.saveToParent() && result.saved;
            done = end;
            report(false);
        }
        if (shared->cancelled) {
            result.cancelled = true;
            return finish(result);
        }

        // Each day that is not cached is asked for once.
        DayFetches fetches;
        const QStringList missing(uncached.cbegin(), uncached.cend());
        total = documents->size() + missing.size() + pending.size();
        report(true);
        for (const QString &key : std::as_const(missing)) {
            fetches.add();
            QVExchangeRate::fetchDay(days.value(key), currency, [&fetches](bool cached) { fetches.done(cached); });
        }
        const qint64 beforeDays = done;
        if (!fetches.wait(shared->cancelled, [&](qint64 answered) {
                done = beforeDays + answered;
                report(false);
            })) {
            // The answers still to come call back into `fetches`: wait for them, without reporting.
            fetches.wait(std::atomic<bool>(false), [](qint64) {});
            result.cancelled = true;
            return finish(result);
        }
        result.daysFetched = fetches.fetched();
        result.daysFailed = fetches.failed();
        done = beforeDays + missing.size();
        report(true);

        // Then convert the documents of the fetched days from the cache.
        for (qsizetype start = 0; start < pending.size() && !shared->cancelled; start += CurrencyChange::kBatchSize) {
            const qsizetype end = std::min(pending.size(), start + CurrencyChange::kBatchSize);
            for (qsizetype i = start; i < end; ++i) {
                auto *document = dynamic_cast<DocumentEntity *>(moc.existingObject(pending.at(i).id));
                if (!document)
                    continue;
                ExchangeRateDocument snapshot = ExchangeRateStore::snapshotOfDocument(*document);
                convert(*document, snapshot, pending.at(i).dayKey);
            }
            result.saved = moc.saveToParent() && result.saved;
            done = documents->size() + missing.size() + end;
            report(false);
        }
        result.cancelled = shared->cancelled;
        report(true);
        finish(result);
    });
    thread->setObjectName(QStringLiteral("Currency change"));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
