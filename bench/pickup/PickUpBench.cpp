// Pick-up benchmark: a generated library of N documents (default 10,000) made through the library's own model, one
// of them shown in the document detail on screen (offscreen): its page (a stored one-page PDF) with four found
// amounts, the inspector beside it. Each round is two mouse clicks on the page's found amounts, each one undo step
// and saved: a plain click sets the gross, an Alt+click sets the tax as the line of its rate (the old line removed).
// Each is timed from the click until the amount pane shows the new value (the gross, then the net), the event loop
// turning as the window's does. Beside it, the sqlite3 shell does the store's writes for the same clicks on a copy
// of the store made before them, each followed by the read of the row the pane shows.
// Usage: pickup_bench [documents] [rounds]   (--help prints this)

#include "bench/support/BenchClock.h"
#include "bench/support/GeneratedStore.h"

#include "window/inspector/QVInfoGross.h"
#include "window/inspector/QVInfoViewController.h"
#include "window/inspector/QVViewControllersListedView.h"
#include "window/pdfview/QVPDFController.h"
#include "window/pdfview/QVPDFDetailViewController.h"
#include "window/pdfview/QVPDFView.h"

#include "values/QVDecimalTransformer.h"

#include "model/DocumentEntity.h"
#include "model/DocumentInfo.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/ManagedObjectKit.h"
#include "model/ModelStartup.h"
#include "model/QVLibrary.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVOrdaloSettings.h"
#include "model/QVStorage.h"
#include "model/TaxValueEntity.h"

#include "recognition/QVFoundNumber.h"

#include "platform/store/QVManagedObjectContext.h"

#include "gui/widgets/QVTextField.h"

#include "kit/AtomicSaveFile.h"
#include "kit/Digest.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

using benchsupport::msSince;

const char *kPickUpBenchUsage =
    "Usage: pickup_bench [documents] [rounds]\n"
    "Generates a library of that many documents (default 10000), shows one in the document detail offscreen (its "
    "page with four found amounts, the inspector beside it) and times [rounds] (default 20) rounds of two mouse "
    "clicks on the page, each one undo step and saved: a click on an amount setting the gross, until the amount "
    "pane's gross field shows it, and an Alt+click setting the tax as the 19 % line, until the pane's net field "
    "shows gross less tax (min, median, max and mean of each). Goal: every click shown under 50 ms.\n"
    "Reference: the sqlite3 shell on a copy of the store as it was before the clicks, doing the writes the store "
    "makes for the same clicks, each click one transaction (the gross set; the old line and its side row deleted by "
    "key, the new line and its side row inserted, the tax set, the line entity's key counter raised), each followed "
    "by the read of the row the pane shows (gross, tax, net, amount, currency, rate and its date) with the "
    "document's tax lines joined. The shell's clock counts whole milliseconds, so the rounds' clicks are repeated "
    "to 1000 at least; fastest of three runs, each on a fresh copy, per click; its writes are checked.\n";

// At about 0.1 ms a click, a run of the shell long enough for its millisecond clock.
constexpr int kShellClicks = 1000;

struct ClickTimes {
    QList<double> ms;
    double min() const { return *std::min_element(ms.begin(), ms.end()); }
    double max() const { return *std::max_element(ms.begin(), ms.end()); }
    double median() const
    {
        QList<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.at(sorted.size() / 2);
    }
    double mean() const { return std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size()); }
};

// Turns the event loop until the field shows the value; false after ten seconds.
bool waitForField(const QVTextField *field, const QVDecimal &value, const QElapsedTimer &since)
{
    while (QVDecimalTransformer::decimalFromText(field->text()) != value) {
        QApplication::processEvents();
        if (msSince(since) > 10000) {
            std::fprintf(stderr, "the pane did not show %s\n", qPrintable(value.toString()));
            return false;
        }
    }
    return true;
}

// The found amounts on the shown document's page (page points): two grosses, then the 19 % tax of each.
struct FoundAmount {
    qint64 cents;
    QRectF box;
};
const QList<FoundAmount> kFound = {{100000, QRectF(150, 640, 80, 16)},
                                   {100137, QRectF(150, 580, 80, 16)},
                                   {15966, QRectF(150, 520, 80, 16)},
                                   {15988, QRectF(150, 460, 80, 16)}};

// A one-page PDF stored as the document's file, and the amounts recognition would have found on it.
bool givePage(DocumentEntity &document)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.drawText(QPointF(500, 500), QStringLiteral("Invoice"));
    }
    QVManagedObjectContext &moc = *document.managedObjectContext();
    FileStorageEntity *storage = FileStorageEntity::make(moc);
    AtomicSaveFile out(QVStorage(document.basePath()).storagePathForKey(storage->uid()));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return false;
    storage->setSize(bytes.size());
    storage->setMd5(qv::md5HexString(bytes));
    auto *file = qv::makeWithMOC<FileEntity>(moc);
    file->setStorage(storage);
    document.setToOne(QStringLiteral("documentFile"), file);
    QVariantList numbers;
    for (const FoundAmount &amount : kFound) {
        auto found = std::make_shared<QVFoundNumber>(amount.cents, 2);
        found->bbox = amount.box;
        numbers.append(qv::variantWithFoundElement(found));
    }
    DocumentInfo::setInfoObject(
        document, QVariantMap{{QStringLiteral("info"), QVariantMap{{QStringLiteral("numbers"), numbers}}}});
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.size() > 2) {
        std::printf("%s", kPickUpBenchUsage);
        return args.contains(QStringLiteral("--help")) ? 0 : 2;
    }
    const int documents = args.size() > 0 ? args.at(0).toInt() : 10000;
    const int rounds = args.size() > 1 ? args.at(1).toInt() : 20;
    if (documents <= 0 || rounds <= 0) {
        std::printf("%s", kPickUpBenchUsage);
        return 2;
    }
    qv::startModelSide();
    QVInfoViewController::registerClasses();
    QVPDFDetailViewController::registerClasses();
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Bench.ordalo"));
    const QString storePath = QDir(package).filePath(QVLibrary::kStoreFileName);
    std::printf("%d documents (generating…)\n", documents);
    std::fflush(stdout);
    if (!benchstore::makeLibrary(package, documents))
        return 1;
    QVOrdaloLibrary *library = benchstore::openLibrary(package);
    if (!library) {
        std::fprintf(stderr, "cannot open the library\n");
        return 1;
    }
    const auto ids = library->moc()->fetchObjectIDs(QVFetchRequest(DocumentEntity::entityName()));
    if (!ids || ids->isEmpty()) {
        std::fprintf(stderr, "no documents\n");
        return 1;
    }
    const QVManagedObjectID shownID = ids->at(ids->size() / 2);
    {
        auto *shown = dynamic_cast<DocumentEntity *>(library->moc()->existingObject(shownID));
        // The library currency, so the pane shows no converted amount and no rate is fetched; a 7 % line that the
        // first Alt+click replaces.
        shown->setCurrencyCode(library->settingForKey(QStringLiteral("QVDefaultCurrency")).toString());
        shown->setGross(QVDecimal::fromAmountInteger(10700));
        shown->setTaxForRate(QVDecimal::fromAmountInteger(700), QVDecimal::fromInteger(7));
        if (!givePage(*shown)) {
            std::fprintf(stderr, "cannot store the document's page\n");
            return 1;
        }
        library->moc()->save();
    }
    // The reference works on the store as it is before the first click: closed, so it is one file.
    QVLibraryController::sharedController()->closeAllDocuments();
    const QString copy = dir.filePath(QStringLiteral("reference.sqlite"));
    if (!QFile::copy(storePath, copy)) {
        std::fprintf(stderr, "cannot copy the store\n");
        return 1;
    }
    library = benchstore::openLibrary(package);
    if (!library) {
        std::fprintf(stderr, "cannot open the library again\n");
        return 1;
    }
    library->settings()->setTaxRates({QStringLiteral("19"), QStringLiteral("7")});
    QVManagedObjectContext &moc = *library->moc();
    auto *document = dynamic_cast<DocumentEntity *>(moc.existingObject(shownID));
    if (!document) {
        std::fprintf(stderr, "the shown document is gone\n");
        return 1;
    }

    QVPDFDetailViewController detail;
    detail.view()->resize(1100, 850);
    detail.view()->show();
    QApplication::setActiveWindow(detail.view());
    detail.setRepresentedObject(QVariant::fromValue(shownID));
    QVPDFView *page = detail.pdfController()->pdfView();
    QElapsedTimer loading;
    loading.start();
    while (!page->isIdle() || page->overlays().size() != kFound.size()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (msSince(loading) > 20000) {
            std::fprintf(stderr, "the page did not show its %d found amounts\n", int(kFound.size()));
            return 1;
        }
    }
    auto *inspector = qobject_cast<QVInfoViewController *>(detail.infoController());
    auto *pane = inspector ? qobject_cast<QVInfoGross *>(
                                 inspector->listViewController()->paneController(QStringLiteral("QVInfoGross")))
                           : nullptr;
    if (!pane || !pane->grossTextField() || !pane->netTextField()) {
        std::fprintf(stderr, "no amount pane\n");
        return 1;
    }
    // Where a found amount shows: the overlay over its box (the overlays are rebuilt after every click).
    const auto centreOf = [page](const FoundAmount &found) {
        for (qsizetype i = 0; i < page->overlays().size(); ++i)
            if (page->overlays().at(i).box == found.box)
                return page->overlayFrame(int(i)).center().toPoint();
        return QPoint(-1, -1);
    };
    QWidget *viewport = page->viewport();
    ClickTimes grossTimes, taxTimes;
    QStringList grossValues, taxValues;
    for (int round = 0; round < rounds; ++round) {
        // The two grosses in turn, each with the 19 % tax it holds, so the rate worked out is one of the library's.
        const FoundAmount &grossFound = kFound[round % 2];
        const FoundAmount &taxFound = kFound[2 + round % 2];
        const QVDecimal gross = QVDecimal::fromAmountInteger(grossFound.cents);
        const QVDecimal tax = QVDecimal::fromAmountInteger(taxFound.cents);
        const QPoint grossAt = centreOf(grossFound);
        QTest::mouseMove(viewport, grossAt);
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, grossAt);
        if (!waitForField(pane->grossTextField(), gross, timer))
            return 1;
        grossTimes.ms.append(msSince(timer));
        const QPoint taxAt = centreOf(taxFound);
        QTest::mouseMove(viewport, taxAt);
        timer.restart();
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::AltModifier, taxAt);
        if (!waitForField(pane->netTextField(), gross - tax, timer))
            return 1;
        taxTimes.ms.append(msSince(timer));
        if (document->taxValues().size() != 1 || document->tax() != tax) {
            std::fprintf(stderr, "the Alt+click did not store one line of %s\n", qPrintable(tax.toString()));
            return 1;
        }
        grossValues.append(gross.toString());
        taxValues.append(tax.toString());
        QTest::mouseMove(viewport, QPoint(3, 3));
    }
    const qint64 pk = shownID.pk();
    // Each Alt+click stored its line under the next key of the line's entity: the shell uses the same keys.
    const qint64 lastLineKey = document->taxValues().first()->objectID().pk();
    detail.setRepresentedObject({});
    QVLibraryController::sharedController()->closeAllDocuments();

    // The same clicks in the shell, each the statements the store runs for it, then the row the pane shows.
    QString reading;
    qint64 entity = 0;
    {
        QStringList lines;
        benchstore::shellMs(copy,
                            {QStringLiteral("SELECT \"Z_PK\" FROM \"TaxValueEntity\" WHERE \"document\" = %1").arg(pk),
                             QStringLiteral("SELECT \"Z_ENT\" FROM \"Z_ENTITIES\" WHERE \"name\" = 'TaxValueEntity'")},
                            nullptr, 1, &lines);
        if (lines.size() != 2) {
            std::fprintf(stderr, "the store copy has not the document's line\n");
            return 1;
        }
        reading = lines.first();
        entity = lines.last().toLongLong();
    }
    const QString readRow =
        QStringLiteral(".once /dev/null\nSELECT d.\"gross\", d.\"tax\", d.\"net\", d.\"amount\", d.\"currencyCode\", "
                       "d.\"exchangeRate\", d.\"exchangeRateDate\", group_concat(t.\"percent\" || ':' || t.\"amount\") "
                       "FROM \"DocumentEntity\" d LEFT JOIN \"TaxValueEntity\" t ON t.\"document\" = d.\"Z_PK\" "
                       "WHERE d.\"Z_PK\" = %1 GROUP BY d.\"Z_PK\"")
            .arg(pk);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // As the store's connection: write-ahead log (kept in the file), synchronous NORMAL.
    QStringList grossClicks{QStringLiteral("PRAGMA synchronous=NORMAL")}, taxClicks = grossClicks;
    qint64 previousLine = reading.toLongLong();
    // The shell's clock counts whole milliseconds, so it repeats the rounds' clicks until a run holds enough of them
    // to be timed to a few per cent; the lines it stores take the keys after ours.
    const int shellClicks = std::max(rounds, kShellClicks);
    for (int click = 0; click < shellClicks; ++click) {
        const int round = click % rounds;
        grossClicks << QStringLiteral(
                           "BEGIN IMMEDIATE; UPDATE \"DocumentEntity\" SET \"gross\" = '%1' WHERE \"Z_PK\" = %2; "
                           "COMMIT")
                           .arg(grossValues[round])
                           .arg(pk)
                    << readRow;
        const qint64 line = lastLineKey - rounds + 1 + click;
        const QString uid = QUuid::createUuid().toString(QUuid::Id128);
        taxClicks << QStringLiteral(
                         "BEGIN IMMEDIATE; DELETE FROM \"TaxValueEntity\" WHERE \"Z_PK\" = %1; DELETE FROM "
                         "\"Z_APART_TaxValueEntity\" WHERE \"Z_PK\" = %1; UPDATE \"DocumentEntity\" SET "
                         "\"tax\" = '%2' WHERE \"Z_PK\" = %3; INSERT INTO \"TaxValueEntity\" (\"Z_PK\", \"amount\", "
                         "\"document\", \"dateCreated\", \"taxRate\", \"dateUpdated\", \"title\", \"archived\", "
                         "\"name\", \"uid\", \"workspace\", \"type\", \"deviceUID\", \"currencyCode\", \"percent\", "
                         "\"color\", \"index\") VALUES (%4, '%2', %3, %5, NULL, %5, '', NULL, NULL, '%6', NULL, NULL, "
                         "NULL, 'EUR', '19', NULL, NULL); INSERT INTO \"Z_APART_TaxValueEntity\" (\"Z_PK\", "
                         "\"keyValueData\", "
                         "\"notes\") VALUES (%4, NULL, NULL); UPDATE \"Z_ENTITIES\" SET \"Z_MAX\" = max(\"Z_MAX\", %7) "
                         "WHERE \"Z_ENT\" = %8; COMMIT")
                         .arg(previousLine)
                         .arg(taxValues[round])
                         .arg(pk)
                         .arg(line)
                         .arg(now + click)
                         .arg(uid)
                         .arg(line & ((qint64(1) << 40) - 1))
                         .arg(entity)
                  << readRow;
        previousLine = line;
    }
    // Each run on its own copy of the store as it was before the clicks (a line's key is stored once), fastest of
    // three.
    const QString run = dir.filePath(QStringLiteral("run.sqlite"));
    const auto shellPerClick = [&](const QStringList &clicks) {
        double best = -1;
        for (int attempt = 0; attempt < 3; ++attempt) {
            QFile::remove(run);
            if (!QFile::copy(copy, run))
                return -1.0;
            const double ms = benchstore::shellMs(run, clicks, nullptr, 1);
            best = best < 0 ? ms : std::min(best, ms);
        }
        return best / shellClicks;
    };
    const double grossShell = shellPerClick(grossClicks);
    const double taxShell = shellPerClick(taxClicks);
    // The reference did the work: after the last Alt+click its line is the document's one line, its amount the tax.
    {
        QStringList check;
        benchstore::shellMs(run,
                            {QStringLiteral("SELECT d.\"tax\", count(t.\"Z_PK\"), max(t.\"amount\") FROM "
                                            "\"DocumentEntity\" d LEFT JOIN \"TaxValueEntity\" t ON t.\"document\" = "
                                            "d.\"Z_PK\" WHERE d.\"Z_PK\" = %1 GROUP BY d.\"Z_PK\"")
                                 .arg(pk)},
                            nullptr, 1, &check);
        const QString want = QStringLiteral("%1|1|%1").arg(taxValues[(shellClicks - 1) % rounds]);
        if (check != QStringList{want}) {
            std::fprintf(stderr, "the shell's writes did not all take: %s, want %s\n", qPrintable(check.join(u' ')),
                         qPrintable(want));
            return 1;
        }
    }
    std::printf(
        "%d rounds on %d documents            min       median    max       mean      shell     ratio (median)\n",
        rounds, documents);
    const auto row = [](const char *name, const ClickTimes &ours, double shell) {
        std::printf("%-36s%7.2f ms %7.2f ms %7.2f ms %7.2f ms %7.3f ms %6.1fx\n", name, ours.min(), ours.median(),
                    ours.max(), ours.mean(), shell, shell > 0 ? ours.median() / shell : 0.0);
    };
    row("click: the gross, to the pane", grossTimes, grossShell);
    row("Alt+click: the tax line, to the net", taxTimes, taxShell);
    const bool met = grossTimes.max() < 50 && taxTimes.max() < 50;
    std::printf("goal: every click shown under 50 ms: %s\n", met ? "met" : "MISSED");
    return 0;
}
