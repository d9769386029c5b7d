// Pick-up benchmark: a generated library of N documents (default 10,000) made through the library's own model, one
// of them shown in the inspector on screen (offscreen). Each round is a click on a found amount as the document
// detail takes it (the value assigned to the gross as one undo step, saved), timed until the amount pane's gross
// field shows the new value, the event loop turning as the window's does. Beside it, the sqlite3 shell runs the same
// document's UPDATE of its gross and reads the value back on the same file (fastest of three rounds).
// Usage: pickup_bench [documents] [rounds]   (--help prints this)

#include "bench/support/BenchProcess.h"
#include "bench/support/GeneratedStore.h"

#include "window/inspector/QVInfoGross.h"
#include "window/inspector/QVInfoViewController.h"
#include "window/inspector/QVViewControllersListedView.h"

#include "values/QVDecimalTransformer.h"

#include "model/DocumentEntity.h"
#include "model/ModelStartup.h"
#include "model/QVLibrary.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVOrdaloSettings.h"
#include "model/ValuePickUp.h"

#include "recognition/QVFoundNumber.h"

#include "platform/store/QVManagedObjectContext.h"

#include "widgets/QVTextField.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

const char *kUsage =
    "Usage: pickup_bench [documents] [rounds]\n"
    "Generates a library of that many documents (default 10000), shows one in the inspector offscreen and times "
    "[rounds] (default 20) clicks on a found amount: the gross assigned as one undo step and saved, until the amount "
    "pane's gross field shows it (min, median, max). Reference: the sqlite3 shell updating that document's gross and "
    "reading it back on the same store file, fastest of three rounds.\n";

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.size() > 2) {
        std::printf("%s", kUsage);
        return args.contains(QStringLiteral("--help")) ? 0 : 2;
    }
    const int documents = args.size() > 0 ? args.at(0).toInt() : 10000;
    const int rounds = args.size() > 1 ? args.at(1).toInt() : 20;
    if (documents <= 0 || rounds <= 0) {
        std::printf("%s", kUsage);
        return 2;
    }
    qv::startModelSide();
    QVInfoViewController::registerClasses();
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Bench.ordalo"));
    if (!QVOrdaloLibrary::createDocumentAtURL(QUrl::fromLocalFile(package)))
        return 1;
    const QString storePath = QDir(package).filePath(QVLibrary::kStoreFileName);
    std::printf("%d documents (generating…)\n", documents);
    std::fflush(stdout);
    benchstore::generate(storePath, documents);
    QVOrdaloLibrary *library = nullptr;
    QVLibraryController::sharedController()->openDocument(
        QUrl::fromLocalFile(package), false, [&](QVOrdaloLibrary *opened, bool, const QVError &) { library = opened; });
    if (!library) {
        std::fprintf(stderr, "cannot open the library\n");
        return 1;
    }
    QVManagedObjectContext &moc = *library->moc();
    const auto ids = moc.fetchObjectIDs(QVFetchRequest(DocumentEntity::entityName()));
    if (!ids || ids->isEmpty()) {
        std::fprintf(stderr, "no documents\n");
        return 1;
    }
    const QVManagedObjectID shownID = ids->at(ids->size() / 2);
    auto *document = dynamic_cast<DocumentEntity *>(moc.existingObject(shownID));
    // The library currency, so the pane shows no converted amount and no rate is fetched.
    document->setCurrencyCode(library->settingForKey(QStringLiteral("QVDefaultCurrency")).toString());
    moc.save();
    const QString uid = document->uid();

    QVInfoViewController inspector;
    inspector.configure();
    inspector.view()->resize(320, 900);
    inspector.view()->show();
    inspector.setRepresentedObject(QVariant::fromValue(shownID));
    QApplication::processEvents();
    auto *pane =
        qobject_cast<QVInfoGross *>(inspector.listViewController()->paneController(QStringLiteral("QVInfoGross")));
    if (!pane || !pane->grossTextField()) {
        std::fprintf(stderr, "no amount pane\n");
        return 1;
    }
    const QList<QVDecimal> rates = library->settings()->taxRatesForAnalyze();
    QList<double> times;
    for (int round = 0; round < rounds; ++round) {
        const qint64 cents = 100000 + round * 137;
        QVFoundNumber found(cents, 2);
        const QVDecimal expected = QVDecimal::fromAmountInteger(cents);
        QElapsedTimer timer;
        timer.start();
        ValuePickUp::apply(*document, found, {}, rates);
        while (QVDecimalTransformer::decimalFromText(pane->grossTextField()->text()) != expected) {
            QApplication::processEvents();
            if (msSince(timer) > 10000) {
                std::fprintf(stderr, "the pane did not show %s\n", qPrintable(expected.toString()));
                return 1;
            }
        }
        times.append(msSince(timer));
    }
    std::sort(times.begin(), times.end());
    inspector.setRepresentedObject({});
    QVLibraryController::sharedController()->closeAllDocuments();

    const QString update =
        QStringLiteral("UPDATE \"DocumentEntity\" SET \"gross\" = '1234.56' WHERE \"uid\" = '%1';\n"
                       ".once /dev/null\nSELECT \"gross\" FROM \"DocumentEntity\" WHERE \"uid\" = '%1'")
            .arg(uid);
    const double shell = benchstore::shellMs(storePath, {update});
    std::printf("click to amount pane, %d rounds         min %8.2f ms  median %8.2f ms  max %8.2f ms\n", rounds,
                times.first(), times.at(times.size() / 2), times.last());
    std::printf("sqlite3 shell: UPDATE and read back      %8.2f ms   ratio (median) %.1fx\n", shell,
                shell > 0 ? times.at(times.size() / 2) / shell : 0.0);
    return 0;
}
