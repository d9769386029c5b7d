// Currency change benchmark: a generated library of N documents (EUR, CHF and USD over one year, the foreign ones
// converted) made through the library's own model; the library currency changes from EUR to USD as the settings
// pane does it (CurrencyChange: clear in batches, one request per uncached day to a local rate server, convert
// from the cache), timed and beside the sqlite3 shell running one UPDATE that clears and converts the same rows at
// the same rates on a copy of the same store. While the change runs, a 2 ms main-thread timer measures the longest
// stall of the main thread. Then the change back to EUR, with every day cached.
// Usage: currency_bench [documents[,documents...]]   (default 2000,10000; --help prints this)

#include "bench/support/GeneratedStore.h"
#include "model/DocumentEntity.h"
#include "model/ModelStartup.h"

#include "model/CurrencyChange.h"
#include "model/LibraryExchangeRates.h"
#include "model/QVLibraryController.h"
#include "model/QVManagedObjectKit.h"
#include "model/QVOrdaloLibrary.h"

#include "recognition/QVExchangeRate.h"

#include "kit/QVDecimal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

const char *kUsage =
    "Usage: currency_bench [documents[,documents...]]\n"
    "Changes the currency of a generated library of each size (default 2000 and 10000 documents) from EUR to USD\n"
    "(every day's rates fetched from a local server) and back (every day cached) as the settings do, beside one\n"
    "UPDATE in the sqlite3 shell that clears the documents of the new currency and converts the others at the same\n"
    "rates in one transaction (its own .timer), and prints time per document and the main thread's longest stall.\n";

// Answers every "/rates/<day>" with the same two rates.
class RateServer : public QTcpServer {
public:
    RateServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_pending[socket] += socket->readAll();
                    if (!m_pending[socket].contains("\r\n\r\n"))
                        return;
                    m_pending.remove(socket);
                    ++requests;
                    const QByteArray body = "USD\t1.0850\nCHF\t0.9530\n";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }
    int requests = 0;

private:
    QHash<QTcpSocket *, QByteArray> m_pending;
};

QVOrdaloLibrary *openLibrary(const QString &path)
{
    QVOrdaloLibrary *opened = nullptr;
    QVLibraryController::sharedController()->openDocument(
        QUrl::fromLocalFile(path), false, [&](QVOrdaloLibrary *library, bool, const QVError &) { opened = library; });
    return opened;
}

void generate(QVOrdaloLibrary &library, int count)
{
    QVManagedObjectContext &moc = *library.moc();
    QRandomGenerator random(24);
    const QDate first(2023, 1, 1);
    for (int i = 0; i < count; ++i) {
        auto *document = qv::makeWithMOC<DocumentEntity>(moc);
        const int kind = i % 10;
        const QString currency = kind < 4   ? QStringLiteral("EUR")
                                 : kind < 7 ? QStringLiteral("CHF")
                                            : QStringLiteral("USD");
        document->setCurrencyCode(currency);
        const QVDecimal gross =
            QVDecimal::fromString(QStringLiteral("%1.%2").arg(random.bounded(1, 5000)).arg(random.bounded(10, 99)));
        document->setGross(gross);
        document->setDate(
            QDateTime(first.addDays(random.bounded(365)), QTime(12, 0), QTimeZone("Europe/Berlin")).toUTC());
        if (currency != QLatin1String("EUR")) {
            const QVDecimal rate = QVDecimal::fromString(currency == QLatin1String("CHF") ? u"1.0493" : u"0.9217");
            document->setExchangeRate(rate);
            document->setExchangeRateDate(document->date());
            document->setAmount(gross * rate);
        }
    }
    moc.save();
}

struct Run {
    double ms = 0;
    double longestStallMs = 0;
    CurrencyChangeResult result;
};

Run change(QVOrdaloLibrary &library, const QString &currency)
{
    library.settings()->setObjectForKey(currency, QStringLiteral("QVDefaultCurrency"));
    CurrencyChange work(&library, currency);
    Run run;
    QEventLoop loop;
    QObject::connect(&work, &CurrencyChange::finished, &loop, [&](const CurrencyChangeResult &result) {
        run.result = result;
        loop.quit();
    });
    QElapsedTimer lastTick;
    QTimer meter;
    meter.setTimerType(Qt::PreciseTimer);
    meter.setInterval(2);
    QObject::connect(&meter, &QTimer::timeout, [&] {
        run.longestStallMs = std::max(run.longestStallMs, double(lastTick.nsecsElapsed()) / 1e6);
        lastTick.restart();
    });
    QElapsedTimer timer;
    timer.start();
    lastTick.start();
    meter.start();
    work.start();
    loop.exec();
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    meter.stop();
    return run;
}

void row(const char *step, double ours, double shell, int count)
{
    if (shell > 0)
        std::printf("%-44s %10.1f ms %10.1f ms %8.1fx %7.1f us\n", step, ours, shell, ours / shell, ours * 1e3 / count);
    else
        std::printf("%-44s %10.1f ms %13s %9s %7.1f us\n", step, ours, "-", "", ours * 1e3 / count);
    std::fflush(stdout);
}

// One size: a new library of `count` documents, changed EUR -> USD (every day fetched) and back (every day cached).
int benchSize(int count, RateServer &server, const QString &folder, double &longestStall)
{
    QVExchangeRate::clearMemoryCache();
    QDir(QVExchangeRate::cacheFolder()).removeRecursively();
    server.requests = 0;
    const QString path = QDir(folder).filePath(QStringLiteral("Bench-%1.ordalo").arg(count));
    QVOrdaloLibrary::createDocumentAtURL(QUrl::fromLocalFile(path));
    QVOrdaloLibrary *library = openLibrary(path);
    if (!library) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    library->settings()->setObjectForKey(QStringLiteral("EUR"), QStringLiteral("QVDefaultCurrency"));
    generate(*library, count);
    QVLibraryController::sharedController()->closeAllDocuments();
    // The shell works on a copy of the same store, taken while the library is closed.
    const QString copy = QDir(folder).filePath(QStringLiteral("reference-%1.sqlite").arg(count));
    QFile::copy(QDir(path).filePath(QStringLiteral("Database.sqlite")), copy);
    library = openLibrary(path);
    if (!library) {
        std::fprintf(stderr, "cannot reopen %s\n", qPrintable(path));
        return 1;
    }

    std::printf("\ncurrency change on %d documents (40%% EUR, 30%% CHF, 30%% USD, dates over 2023)\n", count);
    std::printf("%-44s %13s %13s %9s %10s\n", "step", "ours", "sqlite3", "ratio", "ours/doc");
    const double update = benchstore::shellMs(
        copy, {QStringLiteral("BEGIN"),
               // Clears the dollar documents and converts the others at the server's
               // rates, as the change does.
               QStringLiteral("UPDATE \"DocumentEntity\" SET \"exchangeRate\" = CASE \"currencyCode\" WHEN "
                              "'USD' THEN NULL ELSE CAST(CASE \"currencyCode\" WHEN 'CHF' THEN 1.0850 / 0.9530 "
                              "ELSE 1.0850 END AS TEXT) END, \"exchangeRateDate\" = CASE \"currencyCode\" WHEN "
                              "'USD' THEN NULL ELSE \"date\" END, \"amount\" = CASE \"currencyCode\" WHEN 'USD' "
                              "THEN NULL ELSE printf('%.2f', CAST(\"gross\" AS REAL) * CASE \"currencyCode\" "
                              "WHEN 'CHF' THEN 1.0850 / 0.9530 ELSE 1.0850 END) END WHERE \"currencyCode\" IS "
                              "NOT 'USD' OR \"exchangeRate\" IS NOT NULL OR \"exchangeRateDate\" IS NOT NULL "
                              "OR \"amount\" IS NOT NULL"),
               QStringLiteral("COMMIT")});
    const Run toDollar = change(*library, QStringLiteral("USD"));
    row("EUR -> USD, 365 days fetched (clear+convert)", toDollar.ms, update, count);
    std::printf("  cleared %lld, converted %lld, days fetched %lld, failed %lld, requests %d\n",
                static_cast<long long>(toDollar.result.cleared), static_cast<long long>(toDollar.result.converted),
                static_cast<long long>(toDollar.result.daysFetched), static_cast<long long>(toDollar.result.daysFailed),
                server.requests);
    const Run toEuro = change(*library, QStringLiteral("EUR"));
    row("USD -> EUR, every day cached", toEuro.ms, update, count);
    std::printf("  cleared %lld, converted %lld\n", static_cast<long long>(toEuro.result.cleared),
                static_cast<long long>(toEuro.result.converted));
    longestStall = std::max({longestStall, toDollar.longestStallMs, toEuro.longestStallMs});
    QVLibraryController::sharedController()->closeAllDocuments();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.size() > 1) {
        std::printf("%s", kUsage);
        return args.contains(QStringLiteral("--help")) ? 0 : 2;
    }
    QList<int> sizes;
    for (const QString &size : (args.isEmpty() ? QStringLiteral("2000,10000") : args.first()).split(u','))
        sizes.append(size.toInt());
    if (std::any_of(sizes.cbegin(), sizes.cend(), [](int size) { return size <= 0; })) {
        std::printf("%s", kUsage);
        return 2;
    }
    qv::startModelSide();
    LibraryExchangeRates::registerService();
    RateServer server;
    QVExchangeRate::setServiceAddress(server.address());
    QTemporaryDir dir;
    double stall = 0;
    for (const int count : std::as_const(sizes))
        if (const int status = benchSize(count, server, dir.path(), stall))
            return status;
    std::printf("\nmain thread's longest stall while changing: %.1f ms (goal under 100 ms: %s)\n", stall,
                stall < 100 ? "met" : "MISSED");
    return 0;
}
