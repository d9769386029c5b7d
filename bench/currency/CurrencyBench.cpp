// Currency change benchmark: a generated library of N documents (EUR, CHF and USD over one year, the foreign ones
// converted) made through the library's own model; the library currency changes from EUR to USD as the settings
// pane does it (CurrencyChange: clear and convert in batches, one request per uncached day to a local rate server
// whose rates differ from day to day, convert from the cache), timed and beside the sqlite3 shell running one
// UPDATE that clears the same rows and converts them at the same day's rates (a table of the days' rates joined by
// each document's local day), rounded to cents, on a copy of the same store. Then the change back to EUR with
// every day cached, against the same UPDATE on a copy taken before it. After each step the converted values are
// compared with the shell's row by row and a digest of them is printed. While the change runs, a 2 ms main-thread
// timer measures the longest stall of the main thread. Before the change back every day of the year is cached: a
// small library has days whose documents the first step did not convert.
// Usage: currency_bench [documents[,documents...]]   (default 2000,10000; --help prints this)

#include "bench/support/GeneratedStore.h"
#include "bench/support/StallMeter.h"
#include "model/DocumentEntity.h"
#include "model/ModelStartup.h"

#include "model/CurrencyChange.h"
#include "model/LibraryExchangeRates.h"
#include "model/ManagedObjectKit.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"

#include "recognition/QVExchangeRate.h"

#include "kit/QVDecimal.h"

#include <QCoreApplication>
#include <QCryptographicHash>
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
#include <algorithm>
#include <cstdio>

namespace {

const char *kUsage =
    "Usage: currency_bench [documents[,documents...]]\n"
    "Changes the currency of a generated library of each size (default 2000 and 10000 documents) from EUR to USD\n"
    "(every day's rates fetched from a local server, different rates each day) and back (every day of the year\n"
    "cached first) as the settings do, each beside one UPDATE in the sqlite3 shell on a copy of the store taken\n"
    "before the step: it clears the documents of the new currency and converts the others at their local day's\n"
    "rates, read from a table of the days' rates, rounded to cents, in one transaction. Prints time per document,\n"
    "the main thread's longest stall, how many documents' converted values differ from the shell's and a digest of\n"
    "ours.\n";

// The rates the server gives for a day (units per euro), different from day to day.
QPair<QString, QString> ratesOfDay(const QDate &day)
{
    const int n = day.dayOfYear();
    return {QStringLiteral("1.%1").arg(500 + n % 50 * 3, 4, 10, QLatin1Char('0')),
            QStringLiteral("0.%1").arg(9300 + n % 37 * 7, 4, 10, QLatin1Char('0'))};
}

// Answers every "/rates/<yyyy-MM-dd>" with that day's rates.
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
                    const QByteArray request = m_pending.take(socket);
                    ++requests;
                    const qsizetype at = request.indexOf("/rates/");
                    const QDate day = QDate::fromString(
                        at < 0 ? QString() : QString::fromLatin1(request.mid(at + 7, 10)), Qt::ISODate);
                    const auto [usd, chf] = ratesOfDay(day);
                    const QByteArray body = "USD\t" + usd.toLatin1() + "\nCHF\t" + chf.toLatin1() + "\n";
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
    QElapsedTimer timer;
    timer.start();
    benchsupport::StallMeter meter;
    work.start();
    loop.exec();
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    run.longestStallMs = meter.stop();
    return run;
}

// The shell's step to `currency` on `store`: the days' rates into a table and the local day of each date into
// another, then one UPDATE that clears the rows of the new currency and converts the others at their local day's
// rates, rounded to cents. Timed on a fresh
// copy of `store` each time, so that every run converts the same rows; the fastest of three. The last copy,
// converted, stays at `converted`.
double referenceMs(const QString &store, const QString &currency, const QString &converted)
{
    QStringList days;
    for (QDate day(2022, 12, 1); day <= QDate(2024, 1, 31); day = day.addDays(1)) {
        const auto [usd, chf] = ratesOfDay(day);
        days.append(QStringLiteral("('%1',%2,%3)").arg(day.toString(Qt::ISODate), usd, chf));
    }
    // Units of the new currency per unit of the document's, the euro counting as 1.
    const QString per = currency == QLatin1String("USD") ? QStringLiteral("r.\"usd\"") : QStringLiteral("1.0");
    const QString rate = QStringLiteral("CASE d.\"currencyCode\" WHEN '%1' THEN NULL WHEN 'EUR' THEN %2 WHEN 'USD' "
                                        "THEN %2 / r.\"usd\" WHEN 'CHF' THEN %2 / r.\"chf\" END")
                             .arg(currency, per);
    const QStringList statements{
        QStringLiteral("BEGIN"),
        QStringLiteral("CREATE TEMP TABLE \"rates\" (\"day\" TEXT PRIMARY KEY, \"usd\" REAL, \"chf\" REAL)"),
        QStringLiteral("INSERT INTO \"rates\" VALUES ") + days.join(QLatin1Char(',')),
        // The local day of each date once, as ours makes each date's day key once.
        QStringLiteral("CREATE TEMP TABLE \"days\" (\"date\" INTEGER PRIMARY KEY, \"day\" TEXT)"),
        QStringLiteral("INSERT INTO \"days\" SELECT DISTINCT \"date\", date(\"date\" / 1000, 'unixepoch', "
                       "'localtime') FROM \"DocumentEntity\" WHERE \"date\" IS NOT NULL"),
        QStringLiteral(
            "UPDATE \"DocumentEntity\" SET \"exchangeRate\" = c.\"rate\", \"exchangeRateDate\" = CASE WHEN "
            "c.\"rate\" IS NULL THEN NULL ELSE \"DocumentEntity\".\"date\" END, \"amount\" = CASE WHEN c.\"rate\" IS "
            "NULL OR \"DocumentEntity\".\"gross\" IS NULL THEN NULL ELSE printf('%.2f', "
            "CAST(\"DocumentEntity\".\"gross\" "
            "AS REAL) * c.\"rate\") END FROM (SELECT d.\"Z_PK\" AS \"pk\", %1 AS \"rate\" FROM \"DocumentEntity\" d "
            "LEFT JOIN \"days\" y ON y.\"date\" = d.\"date\" LEFT JOIN \"rates\" r ON r.\"day\" = y.\"day\" WHERE "
            "d.\"currencyCode\" IS NOT '%2' OR d.\"exchangeRate\" IS NOT NULL OR d.\"exchangeRateDate\" IS NOT NULL OR "
            "d.\"amount\" IS NOT NULL) AS c WHERE \"DocumentEntity\".\"Z_PK\" = c.\"pk\"")
            .arg(rate, currency),
        QStringLiteral("DROP TABLE \"rates\""), QStringLiteral("DROP TABLE \"days\""), QStringLiteral("COMMIT")};
    double best = -1;
    for (int run = 0; run < 3; ++run) {
        QFile::remove(converted);
        QFile::copy(store, converted);
        const double ms = benchstore::shellMs(converted, statements, nullptr, 1);
        best = best < 0 ? ms : std::min(best, ms);
    }
    return best;
}

// Pk, rate, rate date and amount of every document, as the store holds them.
QList<QStringList> convertedRows(const QString &store)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"),
                {QStringLiteral("-separator"), QStringLiteral("|"), store,
                 QStringLiteral("SELECT \"Z_PK\", \"exchangeRate\", \"exchangeRateDate\", \"amount\" FROM "
                                "\"DocumentEntity\" ORDER BY \"Z_PK\"")});
    shell.waitForFinished(-1);
    QList<QStringList> rows;
    for (const QString &line : QString::fromUtf8(shell.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        rows.append(line.split(u'|'));
    return rows;
}

// How many documents' converted values differ from the shell's: the same rate (to 12 digits: the shell's is a
// double), the same day and the same amount in cents. And a digest of ours.
void compare(const QString &ours, const QString &shell)
{
    const QList<QStringList> a = convertedRows(ours);
    const QList<QStringList> b = convertedRows(shell);
    qsizetype differ = std::abs(a.size() - b.size());
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        const QStringList &x = a[i];
        const QStringList &y = b[i];
        if (x.size() != 4 || y.size() != 4 || x[0] != y[0] || x[2] != y[2] || x[1].isEmpty() != y[1].isEmpty() ||
            x[3].isEmpty() != y[3].isEmpty()) {
            ++differ;
            continue;
        }
        const double rateA = x[1].toDouble();
        const double rateB = y[1].toDouble();
        if ((!x[1].isEmpty() && std::abs(rateA - rateB) > 1e-12 * std::abs(rateB)) ||
            (!x[3].isEmpty() && QVDecimal::fromString(x[3]) != QVDecimal::fromString(y[3])))
            ++differ;
    }
    QCryptographicHash digest(QCryptographicHash::Md5);
    for (const QStringList &x : a)
        digest.addData(x.join(u'|').toUtf8() + '\n');
    std::printf("  %lld of %lld documents differ from the shell's values; digest of ours %s\n",
                static_cast<long long>(differ), static_cast<long long>(a.size()),
                digest.result().toHex().left(16).constData());
}

void row(const char *step, double ours, double shell, int count)
{
    if (shell > 0)
        std::printf("%-44s %10.1f ms %10.1f ms %8.1fx %7.1f us\n", step, ours, shell, ours / shell, ours * 1e3 / count);
    else
        std::printf("%-44s %10.1f ms %13s %9s %7.1f us\n", step, ours, "-", "", ours * 1e3 / count);
    std::fflush(stdout);
}

// Asks the rate server for every day of the generated dates that is not cached yet and waits for the answers.
void cacheEveryDay()
{
    int open = 0;
    for (QDate day(2023, 1, 1); day.year() == 2023; day = day.addDays(1)) {
        const QDateTime date = QDateTime(day, QTime(12, 0), QTimeZone("Europe/Berlin")).toUTC();
        if (QVExchangeRate::hasCachedDay(date))
            continue;
        ++open;
        QVExchangeRate::fetchDay(date, QStringLiteral("EUR"), [&open](bool) { --open; });
    }
    while (open > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// One size: a new library of `count` documents, changed EUR -> USD (every day fetched) and back (every day cached).
int benchSize(int count, RateServer &server, const QString &folder, double &longestStall)
{
    QVExchangeRate::clearMemoryCache();
    QDir(QVExchangeRate::cacheFolder()).removeRecursively();
    server.requests = 0;
    const QString path = QDir(folder).filePath(QStringLiteral("Bench-%1.ordalo").arg(count));
    QVOrdaloLibrary::createDocumentAtURL(QUrl::fromLocalFile(path));
    QVOrdaloLibrary *library = benchstore::openLibrary(path);
    if (!library) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    library->settings()->setObjectForKey(QStringLiteral("EUR"), QStringLiteral("QVDefaultCurrency"));
    generate(*library, count);
    QVLibraryController::sharedController()->closeAllDocuments();
    // The shell works on a copy of the same store, taken while the library is closed.
    const QString store = QDir(path).filePath(QStringLiteral("Database.sqlite"));
    const QString before = QDir(folder).filePath(QStringLiteral("before-%1.sqlite").arg(count));
    const QString shellStore = QDir(folder).filePath(QStringLiteral("reference-%1.sqlite").arg(count));
    auto reopen = [&] {
        QVLibraryController::sharedController()->closeAllDocuments();
        QFile::remove(before);
        QFile::copy(store, before);
        library = benchstore::openLibrary(path);
        if (!library)
            std::fprintf(stderr, "cannot reopen %s\n", qPrintable(path));
        return library != nullptr;
    };
    if (!reopen())
        return 1;

    std::printf("\ncurrency change on %d documents (40%% EUR, 30%% CHF, 30%% USD, dates over 2023)\n", count);
    std::printf("%-44s %13s %13s %9s %10s\n", "step", "ours", "sqlite3", "ratio", "ours/doc");
    const double toDollarShell = referenceMs(before, QStringLiteral("USD"), shellStore);
    const Run toDollar = change(*library, QStringLiteral("USD"));
    row("EUR -> USD, 365 days fetched (clear+convert)", toDollar.ms, toDollarShell, count);
    std::printf("  cleared %lld, converted %lld, days fetched %lld, failed %lld, requests %d, longest stall %.1f ms\n",
                static_cast<long long>(toDollar.result.cleared), static_cast<long long>(toDollar.result.converted),
                static_cast<long long>(toDollar.result.daysFetched), static_cast<long long>(toDollar.result.daysFailed),
                server.requests, toDollar.longestStallMs);
    compare(store, shellStore);
    // The first step asked only for the days of the documents it converted; a small library has days with
    // documents of the other currencies only. Every other day of the year is cached now, as the step says.
    cacheEveryDay();
    if (!reopen())
        return 1;
    const double toEuroShell = referenceMs(before, QStringLiteral("EUR"), shellStore);
    const Run toEuro = change(*library, QStringLiteral("EUR"));
    row("USD -> EUR, every day cached", toEuro.ms, toEuroShell, count);
    std::printf("  cleared %lld, converted %lld, longest stall %.1f ms\n",
                static_cast<long long>(toEuro.result.cleared), static_cast<long long>(toEuro.result.converted),
                toEuro.longestStallMs);
    compare(store, shellStore);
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
