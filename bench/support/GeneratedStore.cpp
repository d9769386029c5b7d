/*
 * Builds benchmark libraries and times the sqlite3 shell. generate fills a new store through a
 * managed object context and writes it in one save. makeLibrary creates a package and fills its
 * store that way, and openLibrary opens a package through the shared library controller. shellMs
 * feeds a whole script to one sqlite3 process and reads the timing back from clock lines in its
 * output.
 */
#include "bench/support/GeneratedStore.h"

#include "model/OrdaloModel.h"
#include "model/QVLibrary.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/store/QVManagedObjectContext.h"

#include "kit/QVDecimal.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace benchstore {

void generate(const QString &path, int documents)
{
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(path, OrdaloModel::sharedModel(), &error);
    if (!store) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(error.toString()));
        std::exit(1);
    }
    QVManagedObjectContext moc(store);
    // With end-of-turn saves off, the inserts are written by the explicit save after the loop.
    moc.setSavesAtEndOfTurn(false);
    // Fixed seed: the same document count gives the same values on every run.
    QRandomGenerator random(42);
    auto make = [&](const QString &entity, int n) {
        QList<QVManagedObject *> list;
        for (int i = 0; i < n; ++i) {
            auto *o = moc.insertObject(entity);
            o->setValue(QStringLiteral("title"), QStringLiteral("%1 %2").arg(entity.left(3)).arg(i));
            list.append(o);
        }
        return list;
    };
    const auto senders = make(QStringLiteral("SenderEntity"), 500);
    const auto categories = make(QStringLiteral("CategoryEntity"), 30);
    const auto tags = make(QStringLiteral("TagEntity"), 40);
    // Dates fall within 3650 days of the start of 2015, in UTC, and every payment date that is set
    // is that start itself.
    const qint64 start = QDateTime(QDate(2015, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    for (int i = 0; i < documents; ++i) {
        auto *d = moc.insertObject(QStringLiteral("DocumentEntity"));
        d->setValue(QStringLiteral("title"), QStringLiteral("Receipt %1").arg(i));
        d->setValue(QStringLiteral("uid"), QString::number(random.generate64(), 16));
        d->setValue(QStringLiteral("gross"), QVariant::fromValue(QVDecimal::fromInteger(random.bounded(100000), 2)));
        d->setValue(QStringLiteral("currencyCode"), random.bounded(10) ? QStringLiteral("EUR") : QStringLiteral("USD"));
        d->setValue(QStringLiteral("date"),
                    QDateTime::fromMSecsSinceEpoch(start + qint64(random.bounded(10 * 365)) * 86400000, Qt::UTC));
        // Shares follow from bounded: bounded(3) is nonzero in two of three draws, bounded(4) == 0
        // in one of four, so 1000 documents get about 667 payment dates, 250 confirmed, 100 in the
        // inbox and 50 archived.
        if (random.bounded(3))
            d->setValue(QStringLiteral("paymentDate"), QDateTime::fromMSecsSinceEpoch(start, Qt::UTC));
        if (random.bounded(4) == 0)
            d->setValue(QStringLiteral("confirmed"), true);
        if (random.bounded(10) == 0)
            d->setValue(QStringLiteral("inbox"), true);
        if (random.bounded(20) == 0)
            d->setValue(QStringLiteral("archived"), true);
        // bounded(400) gives 0 to 399, so the content is 200 to 599 repetitions of one word.
        d->setValue(QStringLiteral("content"), QStringLiteral("word ").repeated(200 + int(random.bounded(400))));
        // About nine in ten documents get a sender, four in five a category and one in three a
        // single tag, each drawn uniformly from the lists made above.
        if (random.bounded(10))
            d->setToOne(QStringLiteral("sender"), senders[int(random.bounded(senders.size()))]);
        if (random.bounded(5))
            d->setToOne(QStringLiteral("category"), categories[int(random.bounded(categories.size()))]);
        if (random.bounded(3) == 0)
            d->addToMany(QStringLiteral("tags"), tags[int(random.bounded(tags.size()))]);
    }
    if (!moc.save(&error)) {
        std::fprintf(stderr, "cannot save: %s\n", qPrintable(error.toString()));
        std::exit(1);
    }
    // As a library that grew over time has them: the planner's statistics, taken after the inserts.
    store->refreshStatistics();
    store->close();
}

bool makeLibrary(const QString &package, int documents)
{
    if (!QVOrdaloLibrary::createDocumentAtURL(QUrl::fromLocalFile(package)))
        return false;
    // generate ends the process instead of returning on failure, so this answers true whenever the
    // package was created.
    generate(QDir(package).filePath(QVLibrary::kStoreFileName), documents);
    return true;
}

QVOrdaloLibrary *openLibrary(const QString &package, bool display)
{
    QVOrdaloLibrary *opened = nullptr;
    // The library is whatever the completion callback passes; its flag and error are not read.
    QVLibraryController::sharedController()->openDocument(
        QUrl::fromLocalFile(package), display,
        [&](QVOrdaloLibrary *library, bool, const QVError &) { opened = library; });
    return opened;
}

double shellMs(const QString &path, const QStringList &statements, double *wallMs, int rounds, QStringList *output)
{
    QProcess shell;
    QElapsedTimer wall;
    wall.start();
    shell.start(QStringLiteral("sqlite3"), {path});
    // The shell's clock in whole milliseconds, read before and after each round's statements: a round is timed as a
    // whole, so statements under a millisecond each still add up (".timer" rounds every statement on its own).
    const QByteArray clock =
        "SELECT 'SHELLCLOCK ' || CAST(round((julianday('now') - 2440587.5) * 86400000.0) AS INTEGER);\n";
    // Negative cache_size counts KiB, so 64 MiB of page cache; the ROUND markers bracket each
    // round's output so it can be split apart afterwards.
    QByteArray script = "PRAGMA cache_size=-65536;\n.print ROUND\n";
    for (int r = 0; r < rounds; ++r) {
        script += clock;
        for (const QString &statement : statements) {
            // Dot-commands at its start each end at their line; the SQL after them ends with a semicolon. Without
            // it the SQL ran on into the round's clock, and the round was lost to the shell's syntax error.
            QString text = QString(statement).replace(kRound, QString::number(r));
            // Example: ".mode csv\nSELECT 1" with r = 2 gives the line ".mode csv" and then
            // "SELECT 1;".
            while (text.startsWith(QLatin1Char('.'))) {
                const qsizetype end = text.indexOf(QLatin1Char('\n'));
                script += (end < 0 ? text : text.left(end)).toUtf8() + "\n";
                text = end < 0 ? QString() : text.mid(end + 1);
            }
            if (!text.trimmed().isEmpty())
                script += text.toUtf8() + ";\n";
        }
        script += clock + ".print ROUND\n";
    }
    shell.write(script);
    shell.closeWriteChannel();
    shell.waitForFinished(-1);
    // A failing shell only has its error printed; any round that still wrote both clock lines is
    // counted.
    if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        std::fprintf(stderr, "sqlite3: %s\n", shell.readAllStandardError().constData());
    if (wallMs)
        *wallMs = double(wall.nsecsElapsed()) / 1e6;
    static const QRegularExpression clockLine(QStringLiteral("^SHELLCLOCK ([0-9]+)$"),
                                              QRegularExpression::MultilineOption);
    // With three rounds there are four markers and five parts: the first holds what came before
    // the first round, the last what came after, so the rounds are parts 1 to 3.
    const QStringList parts = QString::fromUtf8(shell.readAllStandardOutput()).split(QStringLiteral("ROUND\n"));
    double best = -1;
    for (int r = 1; r < parts.size() - 1; ++r) {
        QList<qint64> clocks;
        for (auto it = clockLine.globalMatch(parts[r]); it.hasNext();)
            clocks.append(it.next().captured(1).toLongLong());
        // A round without exactly two clock lines, as when an error or an output mode left changed
        // stops them, is left out.
        if (clocks.size() != 2)
            continue;
        const double round = double(clocks.last() - clocks.first());
        best = best < 0 ? round : std::min(best, round);
        // Cleared on each counted round, so only the last counted round's lines remain.
        if (output) {
            output->clear();
            for (const QString &line : parts[r].split(u'\n', Qt::SkipEmptyParts))
                if (!line.startsWith(QStringLiteral("SHELLCLOCK ")))
                    output->append(line);
        }
    }
    // Answers 0 when no round was counted.
    return std::max(best, 0.0);
}

} // namespace benchstore
