#include "model/CurrencyChange.h"

#include "model/DocumentEntity.h"
#include "model/LibraryExchangeRates.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVPrivateManagedObjectContext.h"
#include "model/QVUndoManager.h"

#include "recognition/QVExchangeRate.h"

#include "platform/queue/QVMainQueue.h"

#include "kit/Log.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <optional>
#include <unordered_map>

struct CurrencyChange::Shared {
    std::atomic<bool> cancelled{false};
    QPointer<CurrencyChange> owner; // read on the main thread only
    // The long undo group this change opened (main thread only): every batch it saves is taken back in one step.
    QPointer<QVUndoManager> undoGroup;
};

namespace {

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

// A batch's view of a document: the values it reads and writes, the rates of the days from the cache. Many
// documents share a date and many dates a day: a date's day key is made once, a day's cache looked at once and
// its rate read once per currency, so that a document costs two lookups and its amount.
class CurrencyChangeRates {
public:
    enum Key { Code, Date, Gross, Rate, RateDate, Amount };
    static const QStringList &keys()
    {
        static const QStringList s_keys{QStringLiteral("currencyCode"),
                                        QStringLiteral("date"),
                                        QStringLiteral("gross"),
                                        QStringLiteral("exchangeRate"),
                                        QStringLiteral("exchangeRateDate"),
                                        QStringLiteral("amount")};
        return s_keys;
    }

    // The cache's rate of one day in one currency, read at the first conversion that needs it.
    struct DayRate {
        bool read = false;
        QVariant rate; // none without a rate
    };
    // One document date in one currency.
    struct DateRate {
        QString key;         // the day key
        QDateTime day;       // the date, to ask the day for
        QVariant rateDate;   // as the store keeps a date: whole milliseconds, UTC
        bool cached = false; // the cache had the day when it was first asked
        DayRate *rate = nullptr;
    };

    explicit CurrencyChangeRates(std::shared_ptr<QVExchangeRate> exchange) : m_exchange(std::move(exchange)) {}

    static void clear(std::vector<QVariant> &values)
    {
        values[Rate] = QVariant();
        values[RateDate] = QVariant();
        values[Amount] = QVariant();
    }
    // The date of a document to convert, with its day; none when its currency is not converted.
    DateRate *dateToConvert(const std::vector<QVariant> &values)
    {
        if (!m_exchange)
            return nullptr;
        const QString code = values[Code].toString();
        auto currency = m_currencies.find(code);
        if (currency == m_currencies.end()) {
            ExchangeRateDocument probe;
            probe.currencyCode = code;
            currency = m_currencies.insert(code, {m_exchange->requiresExchangeRateUpdateForDocument(probe), {}});
        }
        if (!currency->converts)
            return nullptr;
        // The document's date, or the start of today without one.
        ExchangeRateDocument probe;
        probe.date = values[Date].toDateTime();
        const QDateTime day = QVExchangeRate::dayOfDocument(probe);
        const qint64 ms = day.toMSecsSinceEpoch();
        auto date = currency->dates.find(ms);
        if (date != currency->dates.end())
            return &*date;
        DateRate made;
        auto key = m_keys.constFind(ms);
        if (key == m_keys.constEnd())
            key = m_keys.insert(ms, QVExchangeRate::dayKey(day));
        made.key = *key;
        made.day = day;
        made.rateDate = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        auto cached = m_cachedDays.constFind(made.key);
        if (cached == m_cachedDays.constEnd())
            cached = m_cachedDays.insert(made.key, QVExchangeRate::hasCachedDayKey(made.key));
        made.cached = *cached;
        std::unique_ptr<DayRate> &rate = m_rates[made.key + QLatin1Char(' ') + code];
        if (!rate)
            rate = std::make_unique<DayRate>();
        made.rate = rate.get();
        return &*currency->dates.insert(ms, std::move(made));
    }
    // Rate, rate date and amount at the cache's rate of the day (the amount only with a gross); false without one.
    bool convert(std::vector<QVariant> &values, const DateRate &date)
    {
        DayRate &rate = *date.rate;
        if (!rate.read) {
            rate.read = true;
            const std::optional<QVDecimal> cached = m_exchange->cachedRate(date.key, values[Code].toString());
            if (cached && !cached->isNaN())
                rate.rate = QVariant::fromValue(*cached);
        }
        if (!rate.rate.isValid())
            return false;
        values[Rate] = rate.rate;
        values[RateDate] = date.rateDate;
        const std::optional<QVDecimal> gross = BaseEntity::decimalOf(values[Gross]);
        // A document without gross has no converted amount either, only the rate of its day.
        values[Amount] = gross ? BaseEntity::decimalVariant(QVExchangeRate::applyExchangeRate(
                                     *static_cast<const QVDecimal *>(rate.rate.constData()), *gross))
                               : QVariant();
        return true;
    }

private:
    struct Currency {
        bool converts = false;
        QHash<qint64, DateRate> dates; // by date
    };
    std::shared_ptr<QVExchangeRate> m_exchange;
    QHash<QString, Currency> m_currencies;
    QHash<qint64, QString> m_keys; // by date
    QHash<QString, bool> m_cachedDays;
    std::unordered_map<QString, std::unique_ptr<DayRate>> m_rates; // by day key and currency
};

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
            // Told a turn later: what the last batch's turn left for its end is done by then, so that whoever is
            // told finds the whole change one undo step and the main context saved.
            QVMainQueue::async([shared, result] {
                if (CurrencyChange *owner = shared->owner) {
                    owner->m_running = false;
                    emit owner->finished(result);
                }
            });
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
        // Only the IDs: each batch's values are read and written by the store in one transaction, without objects.
        const auto documents = moc.fetchObjectIDs(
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
        CurrencyChangeRates rates(exchange);
        QList<QVManagedObjectID> pending;
        QHash<QString, QDateTime> uncached; // day key: the day to ask for
        auto save = [&](const QList<QVManagedObjectID> &ids, const QVManagedObjectContext::RowUpdate &update) {
            QVError failure;
            if (moc.updateStoredRows(ids, CurrencyChangeRates::keys(), update, &failure))
                return true;
            QVLogError(QStringLiteral("Currency change: a batch was not saved: %1").arg(failure.toString()));
            result.saved = false;
            return false;
        };
        for (qsizetype start = 0; start < documents->size() && !shared->cancelled;
             start += CurrencyChange::kBatchSize) {
            const qsizetype end = std::min(documents->size(), start + CurrencyChange::kBatchSize);
            QList<QVManagedObjectID> convertedLater;
            QHash<QString, QDateTime> newDays;
            const qint64 clearedBefore = result.cleared;
            const qint64 convertedBefore = result.converted;
            const bool saved = save(documents->mid(start, end - start), [&](qint64 pk, std::vector<QVariant> &values) {
                CurrencyChangeRates::clear(values);
                ++result.cleared;
                const CurrencyChangeRates::DateRate *date = rates.dateToConvert(values);
                if (!date)
                    return;
                if (!date->cached) {
                    if (!uncached.contains(date->key))
                        newDays.insert(date->key, date->day);
                    convertedLater.append(moc.objectIDForPk(pk));
                } else if (rates.convert(values, *date)) {
                    ++result.converted;
                }
            });
            // What a batch that failed did is not counted, and it has nothing to convert later.
            if (saved) {
                pending += convertedLater;
                uncached.insert(newDays);
            } else {
                result.cleared = clearedBefore;
                result.converted = convertedBefore;
            }
            done = end;
            report(false);
        }
        if (shared->cancelled) {
            result.cancelled = true;
            return finish(result);
        }

        // Each day that is not cached is asked for once.
        DayFetches fetches;
        const QStringList missing = uncached.keys();
        total = documents->size() + missing.size() + pending.size();
        report(true);
        for (const QString &key : std::as_const(missing)) {
            fetches.add();
            QVExchangeRate::fetchDay(uncached.value(key), currency, [&fetches](bool cached) { fetches.done(cached); });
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

        // Then convert the documents of the fetched days from the cache, from their values as they are now.
        for (qsizetype start = 0; start < pending.size() && !shared->cancelled; start += CurrencyChange::kBatchSize) {
            const qsizetype end = std::min(pending.size(), start + CurrencyChange::kBatchSize);
            const qint64 convertedBefore = result.converted;
            if (!save(pending.mid(start, end - start), [&](qint64, std::vector<QVariant> &values) {
                    if (const CurrencyChangeRates::DateRate *date = rates.dateToConvert(values);
                        date && rates.convert(values, *date))
                        ++result.converted;
                }))
                result.converted = convertedBefore;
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
