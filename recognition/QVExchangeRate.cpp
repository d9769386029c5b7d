/*
 * Looks up currency rates for a document's day from a web service, keeps each day's answer in a
 * memory cache and a cache file, and writes the converted amount back onto the document. Static
 * helpers build the request address, parse an answer of "code<TAB>rate" lines and derive a factor
 * between two currencies, with the euro as base. Cache reads and writes all hold s_cacheMutex and
 * go through cachedDayText and storeDayText. Network work is posted to the main queue, and replies
 * finish there. asyncUpdateExchangeRateForDocument and finishFetch then look the document up again
 * by uid and convert it only if its day and currencies are unchanged.
 */
#include "recognition/QVExchangeRate.h"

#include "kit/AtomicSaveFile.h"
#include "kit/Date.h"
#include "kit/FileWrite.h"
#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "platform/defaults/QVUserDefaults.h"
#include "platform/queue/QVMainQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

const QString kDefaultServiceAddress = QStringLiteral("https://rates.morvask.com");
const QString kServiceAddressKey = QStringLiteral("ExchangeRateServiceAddress");
const QString kEuro = QStringLiteral("EUR");

// Guards only s_serviceAddress; an invalid s_serviceAddress means "not set", so serviceAddress
// falls through to the user setting.
QMutex s_addressMutex;
QUrl s_serviceAddress;

// One lock for the memory cache and the cache files.
QMutex s_cacheMutex;
// Maps a day key to the raw answer text. An empty value counts as not cached, so cachedDayText
// goes on to the file.
QHash<QString, QString> s_memoryCache;

// Main thread only; parented to the application so it goes at quit.
QNetworkAccessManager *networkManager()
{
    // The lazy creation has no lock, so this is only reached from closures run by
    // QVMainQueue::async.
    static QNetworkAccessManager *manager = nullptr;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

bool isCurrencyCode(QStringView code)
{
    // Only three ASCII capitals pass: "USD" is accepted, while "usd" and "US" are rejected.
    if (code.size() != 3)
        return false;
    for (QChar c : code) {
        if (c < u'A' || c > u'Z')
            return false;
    }
    return true;
}

// The lines of a well-formed answer as code → rate; nullopt for anything else.
std::optional<QHash<QString, QVDecimal>> parseAnswer(const QString &text)
{
    QHash<QString, QVDecimal> rates;
    const QStringList lines = text.split(u'\n');
    // One bad line rejects the whole answer, so a partly broken download is never cached or used.
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Blank lines are skipped, but the fields below come from the untrimmed line, so a code
        // with leading blanks fails isCurrencyCode.
        if (line.trimmed().isEmpty())
            continue;
        const QStringList fields = line.split(u'\t');
        if (fields.size() != 2 || !isCurrencyCode(fields.at(0)))
            return std::nullopt;
        const QString number = fields.at(1).trimmed();
        // Signs, exponents and thousands separators are rejected here. QChar::isDigit also accepts
        // digits outside ASCII.
        for (QChar c : number) {
            if (!c.isDigit() && c != u'.')
                return std::nullopt;
        }
        const QVDecimal rate = QVDecimal::fromString(number);
        // A zero rate is rejected because handleParseRates divides by the from-rate.
        if (rate.isNaN() || rate.isZero() || rate.isNegative())
            return std::nullopt;
        // A later line for the same code overrides an earlier one.
        rates.insert(fields.at(0), rate);
    }
    if (rates.isEmpty())
        return std::nullopt;
    return rates;
}

} // namespace

std::shared_ptr<QVExchangeRate> QVExchangeRate::create(std::weak_ptr<ExchangeRateLibrary> library)
{
    return std::shared_ptr<QVExchangeRate>(new QVExchangeRate(std::move(library)));
}

QVExchangeRate::QVExchangeRate(std::weak_ptr<ExchangeRateLibrary> library) : m_library(std::move(library)) {}

QUrl QVExchangeRate::serviceAddress()
{
    {
        QMutexLocker locker(&s_addressMutex);
        // The lock is released before the settings are read. The setting is read again on every
        // call, so a change to it takes effect without a restart.
        if (s_serviceAddress.isValid())
            return s_serviceAddress;
    }
    // Only a web address is taken from the user's settings; anything else falls back to the default.
    QUrl configured(QVUserDefaults::standardUserDefaults().stringForKey(kServiceAddressKey));
    if (configured.isValid() && !configured.host().isEmpty() &&
        (configured.scheme() == QLatin1String("https") || configured.scheme() == QLatin1String("http")))
        return configured;
    return QUrl(kDefaultServiceAddress);
}

void QVExchangeRate::setServiceAddress(const QUrl &address)
{
    QMutexLocker locker(&s_addressMutex);
    s_serviceAddress = address;
}

QUrl QVExchangeRate::requestAddress(const QString &dayKey)
{
    QUrl url = serviceAddress();
    QString path = url.path();
    // Dropping one trailing slash avoids a double slash: a base path "/api/" with key "2018-03-12"
    // gives "/api/rates/2018-03-12".
    if (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/rates/") + dayKey);
    return url;
}

QStringList QVExchangeRate::supportedCurrencyCodes()
{
    static const QStringList codes =
        QStringLiteral("AUD,BGN,BRL,CAD,CHF,CNY,CZK,DKK,EEK,EUR,GBP,HKD,HRK,HUF,IDR,INR,JPY,KRW,LTL,LVL,MXN,MYR,NOK,"
                       "NZD,PHP,PLN,RON,RUB,SEK,SGD,THB,TRY,USD,ZAR")
            .split(u',');
    return codes;
}

QString QVExchangeRate::cacheFolder()
{
    const QString caches = qv::qvPrivateCacheFolder();
    // With no private cache folder this returns empty, and cacheFileForDayKey then returns empty
    // too, so storeDayText only logs.
    if (caches.isEmpty())
        return {};
    return qv::qvMakeDirs(QDir(caches).filePath(QStringLiteral("ExchangeRates")));
}

QString QVExchangeRate::cacheFileForDayKey(const QString &dayKey)
{
    const QString folder = cacheFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(dayKey);
}

QVDecimal QVExchangeRate::applyExchangeRate(const QVDecimal &rate, const QVDecimal &amount)
{
    // Example: amount 100 at rate 0.772727 gives 77.2727, which is stored as 77.27.
    return (amount * rate).roundedToDecimalPlaces(2, QVDecimal::RoundingMode::Plain);
}

QString QVExchangeRate::dayKey(const QDateTime &day)
{
    return qv::formatDate(day, QStringLiteral("yyyy-MM-dd"));
}

QDateTime QVExchangeRate::dayOfDocument(const ExchangeRateDocument &document)
{
    if (document.date.isValid())
        return document.date;
    // A document without a date is converted at today's rate, so the day it falls on depends on
    // when conversion runs.
    return QDate::currentDate().startOfDay().toUTC();
}

bool QVExchangeRate::isWellFormedAnswer(const QString &text)
{
    return parseAnswer(text).has_value();
}

std::optional<QVDecimal> QVExchangeRate::handleParseRates(const QString &text, const QString &fromCode,
                                                          const QString &toCode, QString *problem)
{
    // Rates are given per euro, so the factor from A to B is B's rate divided by A's. With USD
    // 1.10 and GBP 0.85, USD→GBP is (1 ÷ 1.10) × 0.85 ≈ 0.7727, and EUR→USD is 1 × 1.10.
    const auto rates = parseAnswer(text);
    if (!rates) {
        if (problem)
            *problem = QStringLiteral("not an answer of rate lines");
        return std::nullopt;
    }
    // The euro is the base and need not be listed; any other currency must be, or nothing is converted.
    auto rateOf = [&](const QString &code) -> std::optional<QVDecimal> {
        // A listed euro line wins over the implicit 1.
        if (rates->contains(code))
            return rates->value(code);
        if (code == kEuro)
            return QVDecimal::one();
        if (problem)
            *problem = QStringLiteral("no rate for %1").arg(code);
        return std::nullopt;
    };
    const auto from = rateOf(fromCode);
    const auto to = rateOf(toCode);
    if (!from || !to)
        return std::nullopt;
    return (QVDecimal::one() / *from) * *to;
}

void QVExchangeRate::applyRate(ExchangeRateDocument &document, const QVDecimal &rate, const QDateTime &day)
{
    document.exchangeRate = rate;
    document.exchangeRateDate = day;
    // The rate and day are stored with the result, so a later reader can tell which day's rate
    // produced the amount.
    document.amount = applyExchangeRate(rate, document.gross);
}

void QVExchangeRate::clearMemoryCache()
{
    QMutexLocker locker(&s_cacheMutex);
    s_memoryCache.clear();
}

QString QVExchangeRate::defaultCurrencyCode() const
{
    const auto library = m_library.lock();
    // When the library is gone this is empty, which makes requiresExchangeRateUpdateForDocument
    // false.
    return library ? library->defaultCurrencyCode() : QString();
}

bool QVExchangeRate::requiresExchangeRateUpdateForDocument(const ExchangeRateDocument &document) const
{
    const QString from = document.currencyCode;
    const QString to = defaultCurrencyCode();
    const QStringList &codes = supportedCurrencyCodes();
    // Unsupported or equal codes need no rate, so the cache and network paths both stop at once
    // for them.
    return !from.isEmpty() && !to.isEmpty() && codes.contains(from) && codes.contains(to) && from != to;
}

namespace {
// The cached text of a day (memory first, then its file); empty when none is usable. Under s_cacheMutex.
QString cachedDayText(const QString &key)
{
    // The caller must hold s_cacheMutex: this reads and inserts into s_memoryCache without a lock
    // of its own.
    QString text = s_memoryCache.value(key);
    if (!text.isEmpty())
        return text;
    QFile file(QVExchangeRate::cacheFileForDayKey(key));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    text = QString::fromUtf8(file.readAll());
    // A damaged or foreign file is logged and treated as missing, so the next fetch overwrites it.
    if (!QVExchangeRate::isWellFormedAnswer(text)) {
        QVLogError(QStringLiteral("Ignoring unusable exchange data file: %1").arg(file.fileName()));
        return {};
    }
    // Loading into memory here means a day's file is read and checked once per process, until
    // clearMemoryCache.
    s_memoryCache.insert(key, text);
    return text;
}

void storeDayText(const QString &key, const QByteArray &body)
{
    QMutexLocker locker(&s_cacheMutex);
    // The memory entry is set even if the file write fails, so the day stays usable in this
    // process.
    s_memoryCache.insert(key, QString::fromUtf8(body));
    const QString path = QVExchangeRate::cacheFileForDayKey(key);
    // AtomicSaveFile's commit publishes the file only after the whole body is written, so
    // cachedDayText never sees half a file.
    AtomicSaveFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly) || !qv::writeAll(file, body) || !file.commit())
        QVLogError(QStringLiteral("Exchange data not cached: %1 %2").arg(path, file.errorString()));
}
} // namespace

bool QVExchangeRate::hasCachedDay(const QDateTime &day)
{
    return hasCachedDayKey(dayKey(day));
}

bool QVExchangeRate::hasCachedDayKey(const QString &dayKey)
{
    QMutexLocker locker(&s_cacheMutex);
    // Besides answering, this loads a valid cache file into memory.
    return !cachedDayText(dayKey).isEmpty();
}

void QVExchangeRate::fetchDay(const QDateTime &day, const QString &toCode, std::function<void(bool cached)> done)
{
    const QString key = dayKey(day);
    const QUrl url = requestAddress(key);
    QVMainQueue::async([key, url, toCode, done = std::move(done)] {
        QNetworkReply *reply = networkManager()->get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, key, url, toCode, done] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray body = reply->readAll();
            QString problem;
            // Errors are checked in order: transport, then status or empty body, then content.
            // Only the first problem found is logged.
            if (reply->error() != QNetworkReply::NoError)
                problem = reply->errorString();
            else if (status != 200 || body.isEmpty())
                problem = QStringLiteral("HTTP status %1, %2 bytes").arg(status).arg(body.size());
            else if (!handleParseRates(QString::fromUtf8(body), kEuro, toCode, &problem))
                problem = problem.isEmpty() ? QStringLiteral("no rates") : problem;
            if (!problem.isEmpty()) {
                QVLogError(
                    QStringLiteral("Some error while fetching exchange data: %1 %2").arg(url.toString(), problem));
                if (done)
                    done(false);
                return;
            }
            // Caching here does not depend on any document, unlike finishFetch, which stores the
            // answer before looking the document up.
            storeDayText(key, body);
            if (done)
                done(true);
        });
    });
}

bool QVExchangeRate::updateExchangeRateFromCache(ExchangeRateDocument &document)
{
    if (!requiresExchangeRateUpdateForDocument(document))
        return false;
    const QDateTime day = dayOfDocument(document);
    // The currency and day are re-derived from the document here, so a cache hit needs no network
    // and no library lookup beyond the default currency.
    const std::optional<QVDecimal> rate = cachedRate(dayKey(day), document.currencyCode);
    if (!rate)
        return false;
    applyRate(document, *rate, day);
    return true;
}

std::optional<QVDecimal> QVExchangeRate::cachedRate(const QString &dayKey, const QString &fromCode) const
{
    QString text;
    {
        // The lock covers only the cache read. Parsing works on the copied text, so other threads
        // are not blocked by it.
        QMutexLocker locker(&s_cacheMutex);
        text = cachedDayText(dayKey);
    }
    if (text.isEmpty())
        return std::nullopt;
    QString problem;
    const auto rate = handleParseRates(text, fromCode, defaultCurrencyCode(), &problem);
    if (!rate)
        QVLogError(QStringLiteral("No exchange rate for %1: %2").arg(dayKey, problem));
    return rate;
}

bool QVExchangeRate::updateExchangeRateForDocument(ExchangeRateDocument &document,
                                                   std::function<void(bool converted)> done)
{
    // On a cache hit, done is not called; the return value is the only signal. Otherwise done runs
    // later from the fetch.
    if (updateExchangeRateFromCache(document))
        return true;
    asyncUpdateExchangeRateForDocument(document, std::move(done));
    return false;
}

void QVExchangeRate::asyncUpdateExchangeRateForDocument(const ExchangeRateDocument &document,
                                                        std::function<void(bool converted)> done)
{
    if (!requiresExchangeRateUpdateForDocument(document)) {
        // The false is posted rather than called directly, so done always runs after this returns.
        if (done)
            QVMainQueue::async([done] { done(false); });
        return;
    }
    // Only copies of the document's fields go into the closures. The document itself may be gone
    // when the reply comes, so finishFetch looks it up again by uid.
    const QString uid = document.uid;
    const QString fromCode = document.currencyCode;
    const QString toCode = defaultCurrencyCode();
    const QDateTime day = dayOfDocument(document);
    const QString key = dayKey(day);
    const QUrl url = requestAddress(key);
    // The running fetch keeps the service alive until it completes.
    auto self = shared_from_this();
    QVMainQueue::async([self, uid, fromCode, toCode, day, key, url, done = std::move(done)] {
        QNetworkRequest request(url);
        QNetworkReply *reply = networkManager()->get(request);
        QObject::connect(
            reply, &QNetworkReply::finished, reply, [self, reply, uid, fromCode, toCode, day, key, url, done] {
                reply->deleteLater();
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                const QByteArray body = reply->readAll();
                // Only transport and HTTP failures are handled here. Content checks and caching
                // happen in finishFetch, which runs on the main thread as well.
                if (reply->error() != QNetworkReply::NoError || status != 200 || body.isEmpty()) {
                    const QString error = reply->error() != QNetworkReply::NoError
                                              ? reply->errorString()
                                              : QStringLiteral("HTTP status %1, %2 bytes").arg(status).arg(body.size());
                    QVLogError(
                        QStringLiteral("Some error while fetching exchange data: %1 %2").arg(url.toString(), error));
                    if (done)
                        done(false);
                    return;
                }
                // self keeps this object alive until the reply arrives, even if every other owner
                // has released it.
                self->finishFetch(uid, fromCode, toCode, key, day, body, done);
            });
    });
}

void QVExchangeRate::finishFetch(const QString &uid, const QString &fromCode, const QString &toCode, const QString &key,
                                 const QDateTime &day, const QByteArray &body, std::function<void(bool)> done)
{
    // Capturing done by reference is fine because finish is only called before finishFetch
    // returns.
    auto finish = [&done](bool converted) {
        if (done)
            done(converted);
    };
    const QString text = QString::fromUtf8(body);
    // Only an answer that gives both rates is kept: an error page or a missing currency caches nothing, so
    // the next trigger asks again.
    QString problem;
    const auto rate = handleParseRates(text, fromCode, toCode, &problem);
    if (!rate) {
        QVLogError(QStringLiteral("Some error while fetching exchange data: %1 %2")
                       .arg(requestAddress(key).toString(), problem));
        return finish(false);
    }
    // The answer is cached before the library and document checks, so a good answer is kept even
    // when no document can take the rate.
    storeDayText(key, body);
    const auto library = m_library.lock();
    if (!library) {
        QVLogError(QStringLiteral("No valid private moc for: %1 %2 %3").arg(uid, fromCode, toCode));
        return finish(false);
    }
    auto document = library->exchangeRateDocumentWithUid(uid);
    if (!document) {
        QVLogError(QStringLiteral("Not able to find doc again: %1").arg(uid));
        return finish(false);
    }
    // The document may have changed while the request ran: convert only what was asked for.
    if (dayKey(dayOfDocument(*document)) != key || document->currencyCode != fromCode ||
        library->defaultCurrencyCode() != toCode) {
        QVLogError(QStringLiteral("Something does not match: %1 %2").arg(key, rate->toString()));
        return finish(false);
    }
    applyRate(*document, *rate, day);
    // done reports the library's save result, so true means the converted document was stored.
    finish(library->saveExchangeRateDocument(*document));
}
