// ordalo-tool rate: converts one gross amount at the day's exchange rate, from the day cache when it holds
// the day, else through one request to the rate service (which is then cached).

#include "ToolCommand.h"

#include "recognition/QVExchangeRate.h"

#include <QEventLoop>
#include <QFile>
#include <QTimeZone>

namespace {

// The library of one document the command converts.
class OneDocumentLibrary : public ExchangeRateLibrary {
public:
    // Returned as the library's default currency, so it is the target of the conversion.
    QString currency;
    // The single document the service reads and writes, found under the uid "tool".
    ExchangeRateDocument document;
    QString defaultCurrencyCode() const override { return currency; }
    std::optional<ExchangeRateDocument> exchangeRateDocumentWithUid(const QString &uid) override
    {
        // Returns a copy, and only for a matching uid; any other uid finds nothing.
        return uid == document.uid ? std::optional(document) : std::nullopt;
    }
    // Replaces the held document and always reports success. The printed rate and amount are read
    // from `document` afterwards.
    bool saveExchangeRateDocument(const ExchangeRateDocument &changed) override
    {
        document = changed;
        return true;
    }
};

} // namespace

ORDALO_TOOL_COMMAND(
    "rate", "rate [--service URL] --day yyyy-MM-dd --from CODE --to CODE --gross AMOUNT", ToolApp::Core,
    [](const QStringList &args) {
        const QString usage =
            QStringLiteral("rate [--service URL] --day yyyy-MM-dd --from CODE --to CODE --gross AMOUNT");
        auto library = std::make_shared<OneDocumentLibrary>();
        library->document.uid = QStringLiteral("tool");
        // Arguments are taken as key/value pairs. A trailing key without a value is skipped by the
        // loop and rejected by the odd-size check below.
        for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
            const QString &key = args.at(i);
            const QString &value = args.at(i + 1);
            if (key == QLatin1String("--service")) {
                QVExchangeRate::setServiceAddress(QUrl(value));
            } else if (key == QLatin1String("--day")) {
                const QDate day = QDate::fromString(value, Qt::ISODate);
                if (!day.isValid())
                    return tool::usageError(usage);
                // The start of the day in local time, converted to UTC. Under UTC+1, "2018-11-01"
                // gives 2018-10-31T23:00Z.
                library->document.date = day.startOfDay().toUTC();
            } else if (key == QLatin1String("--from")) {
                library->document.currencyCode = value.toUpper();
            } else if (key == QLatin1String("--to")) {
                library->currency = value.toUpper();
            } else if (key == QLatin1String("--gross")) {
                // An unparsable amount yields NaN, which the check below rejects.
                library->document.gross = QVDecimal::fromString(value);
            } else {
                return tool::usageError(usage);
            }
        }
        if (args.size() % 2 != 0 || library->currency.isEmpty() || library->document.currencyCode.isEmpty() ||
            library->document.gross.isNaN())
            return tool::usageError(usage);

        auto service = QVExchangeRate::create(library);
        // A false answer is reported as no conversion between the two codes, and the command exits
        // 1 without a lookup.
        if (!service->requiresExchangeRateUpdateForDocument(library->document)) {
            tool::err(QStringLiteral("no conversion between %1 and %2")
                          .arg(library->document.currencyCode, library->currency));
            return 1;
        }
        // One key for the document's day serves three things: the request address, the cache file
        // name that is printed, and the day cache lookup.
        const QString key = QVExchangeRate::dayKey(QVExchangeRate::dayOfDocument(library->document));
        QString source = QStringLiteral("cache");
        // The cache is tried first. On a miss, one asynchronous request is made and the nested
        // event loop blocks until its callback quits the loop.
        if (!service->updateExchangeRateFromCache(library->document)) {
            source = QVExchangeRate::requestAddress(key).toString();
            QEventLoop loop;
            bool converted = false;
            service->asyncUpdateExchangeRateForDocument(library->document, [&](bool value) {
                converted = value;
                loop.quit();
            });
            loop.exec();
            if (!converted) {
                tool::err(QStringLiteral("no rate from %1").arg(source));
                return 1;
            }
        }
        // Reads the rate and converted amount from the library's document after the update has
        // run.
        const ExchangeRateDocument &document = library->document;
        tool::out(QStringLiteral("source: %1").arg(source));
        tool::out(QStringLiteral("rate: %1").arg(document.exchangeRate.toString()));
        tool::out(QStringLiteral("amount: %1 %2").arg(document.amount.stringValueWithPeriod(), library->currency));
        tool::out(QStringLiteral("cache file: %1").arg(QVExchangeRate::cacheFileForDayKey(key)));
        return 0;
    });
