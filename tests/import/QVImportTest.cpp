// The import service on a real library: queue start order and the one-time migrations, progress steps and the
// one Undo of a whole import, stopping one analysis or everything, closing while the queue waits, and the batch
// entry (order, repeated items, the one error summary).
#include "tests/support/ImportTestSupport.h"
#include "tests/support/LocalHttpServer.h"

#include "import/PendingImports.h"
#include "import/QVImport.h"
#include "import/RunningImports.h"

#include "model/DocumentFiles.h"
#include "model/DocumentInfo.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVOrdaloSettings.h"
#include "model/QVUndoManager.h"
#include "model/TaxValueEntity.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/predicate/QVPredicate.h"
#include "platform/queue/QVBlockOperation.h"
#include "platform/store/QVPersistentStoreCoordinator.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "kit/QVLogFormatter.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace importtest;
using namespace Qt::StringLiterals;

namespace {

QMutex s_reportLock;
QStringList s_reportLines;
void recordReport(qv::log::Level, const char *, const QString &message)
{
    QMutexLocker locker(&s_reportLock);
    s_reportLines.append(message);
}

class ImportQueueTest : public ImportTest {
protected:
    void SetUp() override
    {
        QVImport::registerService();
        ImportTest::SetUp();
        m_libraryID = m_library->moc()->persistentStoreCoordinator()->storeUUID();
    }
    void TearDown() override
    {
        ImportTest::TearDown();
        LibraryServices::registerMaker(LibraryServices::Role::Import, {});
    }
    QVImport *service() const { return qobject_cast<QVImport *>(m_library->importService()); }
    // The library's own identifier, which its pending lists are signed for.
    QString m_libraryID;
    // A library made before the migrations: none of them is marked done.
    void markMigrationsUndone()
    {
        for (const QString &key : QVImport::migrationKeys())
            m_library->settings()->setObjectForKey(false, key);
        ASSERT_TRUE(m_library->settings()->synchronize());
    }
    QStringList queuedNames() const
    {
        QStringList names;
        for (const auto &operation : service()->importQueue().operations())
            names << operation->name();
        return names;
    }
    void startQueue()
    {
        service()->configure();
        service()->kickOffImports();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return service()->importQueue().operationCount() == 0 && service()->progress().max == 0; }, 60000));
        testsupport::waitUntil([&] { return service()->importQueue().maxConcurrentOperationCount() == 8; });
    }
    // The items of the pending list with their marks: "a.pdf 1", "a.pdf 2 failed".
    QStringList pendingMarks() const
    {
        QStringList found;
        const QJsonArray items =
            QJsonDocument::fromJson(readAll(QDir(packagePath()).filePath(PendingImports::fileName())))
                .object()
                .value(u"items"_s)
                .toArray();
        for (const QJsonValue &value : items)
            found.append(QUrl(value[u"url"_s].toString()).fileName() + u" "_s +
                         QString::number(value[u"cuts"_s].toInt()) +
                         (value[u"failed"_s].toBool() ? u" failed"_s : QString()));
        return found;
    }
    // With a.pdf cut off twice and b.pdf once: b is resumed and imported, a only named, and the list keeps a alone.
    void expectBResumedAndANamed()
    {
        startQueue();
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return documents().size() == 1 && !documents()[0]->isBusy(); }, 120000));
        EXPECT_EQ(documents()[0]->title(), QStringLiteral("b.pdf"));
        ASSERT_EQ(m_presenter.messages(), QStringList{u"Imports that stopped Ordalo were not resumed"_s});
        EXPECT_TRUE(m_presenter.alerts[0].informativeText.contains(item(QStringLiteral("a.pdf"))));
        ASSERT_TRUE(testsupport::waitUntil([&] { return pendingMarks() == QStringList{u"a.pdf 2 failed"_s}; }));
    }
    // One invoice imported and its analysis done, with the queue started.
    void importOneInvoice()
    {
        writeTextPDF(item(QStringLiteral("a.pdf")), invoiceLines());
        startQueue();
        service()->importFiles(QStringList{item(QStringLiteral("a.pdf"))});
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return documents().size() == 1 && !documents().first()->isBusy(); }, 120000));
    }
};

TEST_F(ImportQueueTest, MigrationsAndStartUpRunFirstOnOneLaneThenTheQueueWidens)
{
    QVImport *import = service();
    ASSERT_TRUE(import);
    EXPECT_TRUE(import->importQueue().isSuspended());
    markMigrationsUndone();
    // Work handed over before the window shows, e.g. files opened at launch.
    writeTextPDF(item(QStringLiteral("early.pdf")), invoiceLines());
    auto early = fileOperation(item(QStringLiteral("early.pdf")), std::make_shared<QVImportSession>());
    import->addOperation(early, nullptr);
    import->configure();
    QList<std::shared_ptr<QVOperation>> steps;
    QStringList names;
    for (const auto &operation : import->importQueue().operations())
        if (operation != early)
            steps << operation, names << operation->name();
    EXPECT_EQ(names, (QVImport::migrationKeys() + QStringList{QStringLiteral("start-up")}));
    std::atomic<bool> stepsDoneFirst{false};
    early->setCheckpointObserver([&](const QString &checkpoint) {
        if (checkpoint != QLatin1String("intake"))
            return;
        bool done = true;
        for (const auto &step : steps)
            done = done && step->isFinished();
        stepsDoneFirst = done;
    });
    EXPECT_EQ(import->importQueue().maxConcurrentOperationCount(), 1);
    import->kickOffImports();
    ASSERT_TRUE(testsupport::waitUntil([&] { return import->importQueue().operationCount() == 0; }, 60000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return import->importQueue().maxConcurrentOperationCount() == 8; }));
    EXPECT_TRUE(stepsDoneFirst.load());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (const QString &key : QVImport::migrationKeys())
            if (!m_library->settings()->objectForKey(key).toBool())
                return false;
        return true;
    }));

    // Marked steps never run again: the next start queues the start-up step alone.
    const QUrl url = QUrl::fromLocalFile(packagePath());
    closeAll();
    m_library = open(url);
    ASSERT_TRUE(m_library);
    service()->configure();
    EXPECT_EQ(queuedNames(), QStringList{QStringLiteral("start-up")});

    // Each step's mark went into the store with its work: a quit before the settings were written loses none.
    for (const QString &key : QVImport::migrationKeys())
        EXPECT_EQ(m_library->moc()->persistentStoreCoordinator()->metadataValue(key), QStringLiteral("1"))
            << key.toStdString();
    closeAll();
    m_library = open(url);
    ASSERT_TRUE(m_library);
    markMigrationsUndone();
    service()->configure();
    EXPECT_EQ(queuedNames(), QStringList{QStringLiteral("start-up")});
    for (const QString &key : QVImport::migrationKeys())
        EXPECT_TRUE(m_library->settings()->objectForKey(key).toBool()) << key.toStdString();
}

TEST_F(ImportQueueTest, ANewLibraryIsMadeAtTheCurrentVersion)
{
    for (const QString &key : QVImport::migrationKeys())
        EXPECT_TRUE(m_library->settings()->objectForKey(key).toBool()) << key.toStdString();
    service()->configure();
    EXPECT_EQ(queuedNames(), QStringList{QStringLiteral("start-up")});
}

TEST_F(ImportQueueTest, TaxMigrationOnOlderDocuments)
{
    auto make = [&](const char *gross, const char *tax) {
        auto *document = qv::makeWithMOC<DocumentEntity>(*m_library->moc());
        document->setValue(QStringLiteral("confirmed"), true);
        if (gross)
            document->setValue(QStringLiteral("gross"),
                               QVariant::fromValue(QVDecimal::fromString(QString::fromLatin1(gross))));
        document->setValue(QStringLiteral("tax"), QVariant::fromValue(QVDecimal::fromString(QString::fromLatin1(tax))));
        return document;
    };
    // 119 with 19 gives rate 19, one of the library's rates; 100 with 7 gives 7.5, which is not; no gross cannot
    // be checked.
    m_library->settings()->setTaxRates({QStringLiteral("19"), QStringLiteral("7")});
    auto *known = make("119", "19");
    auto *unknown = make("100", "7");
    auto *noGross = make(nullptr, "5");
    auto *zero = make("50", "0");
    zero->setPlainTaxForRate(QVDecimal(3), QVDecimal(7));
    ASSERT_TRUE(qv::saveAndHandleError(*m_library->moc()));
    markMigrationsUndone();
    startQueue();
    ASSERT_TRUE(testsupport::waitUntil([&] { return zero->taxValues().isEmpty(); }));

    ASSERT_EQ(known->taxValues().size(), 1);
    EXPECT_EQ(known->taxForRate(QVDecimal(19)), std::optional<QVDecimal>(QVDecimal(19)));
    EXPECT_TRUE(known->value(QStringLiteral("confirmed")).toBool());
    EXPECT_TRUE(unknown->taxValues().isEmpty());
    EXPECT_EQ(unknown->tax(), std::optional<QVDecimal>(QVDecimal(7)));
    EXPECT_FALSE(unknown->value(QStringLiteral("confirmed")).toBool());
    EXPECT_FALSE(noGross->value(QStringLiteral("confirmed")).toBool());
    EXPECT_FALSE(zero->tax().has_value());
}

TEST_F(ImportQueueTest, ProgressStepsAndOneUndoForTheWholeImport)
{
    startQueue();
    QList<QPair<qint64, qint64>> steps;
    QVNotificationCenter::defaultCenter().addObserver(
        this, NOTIFICATION_shouldUpdateProgressUI, [&](const QVNotification &notification) {
            const QVariantMap numbers = notification.object.toMap();
            steps.append({numbers.value(QStringLiteral("max")).toLongLong(),
                          numbers.value(QStringLiteral("value")).toLongLong()});
        });
    auto session = std::make_shared<QVImportSession>();
    service()->importQueue().setSuspended(true);
    for (const char *name : {"a.pdf", "b.pdf", "c.pdf"}) {
        writeTextPDF(item(QLatin1String(name)), QStringList(invoiceLines()) << QString::fromLatin1(name));
        service()->addImportFromURL(QUrl::fromLocalFile(item(QLatin1String(name))), session);
    }
    service()->importQueue().setSuspended(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return steps.size() == 6; }, 120000));
    QVNotificationCenter::defaultCenter().removeObserver(this);
    const QList<QPair<qint64, qint64>> expected{{1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {0, 0}};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(documents().size(), 3);
    EXPECT_FALSE(m_library->undoManager()->groupActive());

    m_library->undoManager()->undo();
    EXPECT_TRUE(documents().isEmpty());
}

TEST_F(ImportQueueTest, StoppingOneAnalysisAndEverything)
{
    auto *document = qv::makeWithMOC<DocumentEntity>(*m_library->moc());
    document->setBusy(true);
    ASSERT_TRUE(qv::saveAndHandleError(*m_library->moc()));
    QVImport *import = service();
    // The queue waits (no window yet): what is queued has not started.
    ASSERT_TRUE(import->analyzeDocument(document->objectID()));
    EXPECT_TRUE(import->stopAnalyzeOperationForPosition(document));
    EXPECT_FALSE(document->isBusy());
    EXPECT_FALSE(import->stopAnalyzeOperationForPosition(document));

    for (int i = 0; i < 3; ++i)
        import->addImportFromURL(QUrl::fromLocalFile(item(QStringLiteral("none.pdf"))), nullptr);
    std::atomic<int> calls{0};
    std::atomic<bool> onMain{true};
    std::atomic<qint64> countAtCall{-1};
    EXPECT_TRUE(import->stopAllWithCompletionBlock([&] {
        onMain = qv::isMainThread();
        countAtCall = import->importQueue().operationCount();
        ++calls;
    }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls.load() > 0; }));
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(onMain.load());
    EXPECT_EQ(countAtCall.load(), 0);
}

// An analysis cut off by the end of the run or the library's close leaves its document at work, so that the next
// open analyses it again; the user's stop ends its work. A document brought back from a stored file whose analysis a
// quit cut off was marked done without any text, and no open analysed it again.
TEST_F(ImportQueueTest, AnAnalysisCutOffByTheEndOfTheRunLeavesItsDocumentAtWork)
{
    ASSERT_NO_FATAL_FAILURE(importOneInvoice());
    const QUrl url = QUrl::fromLocalFile(packagePath());
    const struct {
        const char *stop;
        std::function<void(QVImport &)> cut;
        bool atWork;
    } cases[] = {
        {"the end of the run", [](QVImport &import) { import.stopAllAndWait(); }, true},
        {"the library's close", [](QVImport &import) { import.stopForClose({}); }, true},
        {"the user's stop", [](QVImport &import) { import.stopAllWithCompletionBlock({}); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stop);
        DocumentEntity *document = documents().first();
        document->setValue(QStringLiteral("statusMessage"), QStringLiteral("Reanalyze"));
        document->setBusy(true);
        ASSERT_TRUE(qv::saveAndHandleError(*m_library->moc()));
        QVImport *import = service();
        // The queue starts the analysis only once it is watched: it could pass its first point before.
        import->importQueue().setSuspended(true);
        ASSERT_TRUE(import->analyzeDocument(document->objectID()));
        std::shared_ptr<QVImportOperation> analysis;
        for (const auto &operation : import->importQueue().operations())
            if (auto found = std::dynamic_pointer_cast<QVImportOperation>(operation))
                analysis = found;
        ASSERT_TRUE(analysis);
        // Held at its first point until it is cancelled: cut off while it runs.
        std::atomic<bool> running{false};
        QVImportOperation *held = analysis.get();
        analysis->setCheckpointObserver([&running, held](const QString &) {
            running = true;
            while (!held->isCancelled())
                QThread::yieldCurrentThread();
        });
        import->importQueue().setSuspended(false);
        ASSERT_TRUE(testsupport::waitUntil([&] { return running.load(); }, 60000));
        c.cut(*import);
        ASSERT_TRUE(testsupport::waitUntil([&] { return analysis->isFinished(); }, 60000));
        // What the store holds once the library has closed, as the next open finds it.
        closeAll();
        m_library = open(url);
        ASSERT_TRUE(m_library);
        ASSERT_EQ(documents().size(), 1);
        EXPECT_EQ(documents().first()->isBusy(), c.atWork);
        // Analysed again before the next case (the window's open queues that).
        startQueue();
        if (documents().first()->isBusy()) {
            ASSERT_TRUE(service()->analyzeDocument(documents().first()->objectID()));
        }
        // Every analysis ended, so that the next case holds its own: the open may have queued one besides.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return !documents().first()->isBusy() && service()->importQueue().operationCount() == 0; }, 120000));
    }
}

// A re-analysis asked to force OCR recognises the pages of a PDF that has text of its own, once: the flag is
// dropped from the info, and the earlier PDF becomes the original.
TEST_F(ImportQueueTest, ForcedOCRReachesTheAnalysisOnce)
{
    ASSERT_NO_FATAL_FAILURE(importOneInvoice());
    DocumentEntity *document = documents().first();
    EXPECT_FALSE(document->value(QStringLiteral("ocr")).toBool());
    EXPECT_EQ(document->originalFile(), nullptr);

    DocumentFiles::resetForRescan(*document);
    DocumentInfo::setInfoObjectForKey(*document, true, QStringLiteral("forceOCR"));
    document->setValue(QStringLiteral("statusMessage"), QStringLiteral("Forced OCR"));
    document->setBusy(true);
    ASSERT_TRUE(qv::saveAndHandleError(*m_library->moc()));
    ASSERT_TRUE(service()->analyzeDocument(document->objectID()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !document->isBusy(); }, 120000));
    EXPECT_TRUE(document->value(QStringLiteral("ocr")).toBool());
    EXPECT_FALSE(DocumentInfo::infoObjectForKey(*document, QStringLiteral("forceOCR")).isValid());
    EXPECT_NE(document->originalFile(), nullptr);
    EXPECT_TRUE(document->gross().has_value());
}

TEST_F(ImportQueueTest, ClosingWhileTheQueueWaitsEnds)
{
    writeTextPDF(item(QStringLiteral("a.pdf")), invoiceLines());
    service()->importFiles(QStringList{item(QStringLiteral("a.pdf"))});
    EXPECT_GT(service()->importQueue().operationCount(), 0);
    EXPECT_TRUE(QVLibraryController::sharedController()->closeAllDocuments());
    m_library = nullptr;
}

// Items handed over but not run when the program ends (a quit right after the first launch, before the window
// started the queue) are queued again when the library opens next; items the user stopped are not.
TEST_F(ImportQueueTest, ItemsNotRunByTheEndOfTheRunAreImportedAtTheNextOpen)
{
    const QString pending = QDir(packagePath()).filePath(QStringLiteral("PendingImports.json"));
    for (const QString &name :
         {QStringLiteral("a.pdf"), QStringLiteral("b.pdf"), QStringLiteral("gone.pdf"), QStringLiteral("stopped.pdf")})
        writeTextPDF(item(name), invoiceLines() + QStringList{name});
    auto session = std::make_shared<QVImportSession>();
    session->setNotes(QStringLiteral("from the share sheet"));
    service()->importFiles(
        QVariantList{item(QStringLiteral("a.pdf")), item(QStringLiteral("b.pdf")), item(QStringLiteral("gone.pdf"))},
        session);
    EXPECT_TRUE(QFileInfo::exists(pending)) << "written before anything runs";
    service()->stopAllAndWait();
    closeAll();
    QFile::remove(item(QStringLiteral("gone.pdf")));

    m_library = open(QUrl::fromLocalFile(packagePath()));
    ASSERT_TRUE(m_library);
    startQueue();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QList<DocumentEntity *> done = documents();
            return done.size() == 2 && !done[0]->isBusy() && !done[1]->isBusy();
        },
        120000));
    for (DocumentEntity *document : documents()) {
        EXPECT_FALSE(document->isBusy());
        EXPECT_EQ(document->notes(), QStringLiteral("from the share sheet"));
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(pending); }))
        << "every item ended: nothing pending";

    // The user's stop ends the items for good.
    service()->importQueue().setSuspended(true);
    service()->importFiles(QStringList{item(QStringLiteral("stopped.pdf"))});
    std::atomic<bool> stopped{false};
    service()->stopAllWithCompletionBlock([&] { stopped = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return stopped.load(); }));
    closeAll();
    m_library = open(QUrl::fromLocalFile(packagePath()));
    ASSERT_TRUE(m_library);
    startQueue();
    EXPECT_EQ(documents().size(), 2);
    EXPECT_FALSE(QFileInfo::exists(pending));
}

// The library closed the moment an item has ended (its document saved, the end of its run still on its way to the
// main thread, as when the user opens another library just then): the item is off the pending list, which would
// have it imported again at the next open.
TEST_F(ImportQueueTest, AClosingLibraryKeepsNoEndedItemPending)
{
    writeTextPDF(item(QStringLiteral("a.pdf")), invoiceLines());
    startQueue();
    const QString pending = QDir(packagePath()).filePath(QStringLiteral("PendingImports.json"));
    bool closed = false;
    QVNotificationCenter::defaultCenter().addObserver(this, NOTIFICATION_didImportItem, [&](const QVNotification &) {
        if (std::exchange(closed, true))
            return;
        closeAll();
    });
    service()->importFiles(QStringList{item(QStringLiteral("a.pdf"))});
    ASSERT_TRUE(testsupport::waitUntil([&] { return closed; }));
    QVNotificationCenter::defaultCenter().removeObserver(this);
    m_library = nullptr;
    EXPECT_FALSE(QFileInfo::exists(pending)) << readAll(pending).constData();
}

// A store repaired with records lost, and files an earlier analysis left: each stored file no record names is
// brought back as a document and analysed, and then placed by its bytes and text. A document the store kept without
// its file records (A) or with its file record but not its storage record (B) takes its file back with its own
// values; a copy of a kept document's file (C) and a file with the text of a kept document that has its file (E) go
// aside, no twins; the file of a document the store lost (D) is a document again, and the info file D left goes.
// The user is told where they went.
TEST_F(ImportQueueTest, FilesBroughtBackGoBackToTheirDocumentsOrAsideAndNoneBecomesATwin)
{
    const QStringList names{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};
    QStringList paths;
    for (const QString &name : names) {
        paths.append(item(name + u".pdf"_s));
        writeTextPDF(paths.last(), invoiceLines() + QStringList{u"invoice "_s + name});
    }
    startQueue();
    service()->importFiles(paths);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QList<DocumentEntity *> done = documents();
            return done.size() == 5 && std::none_of(done.cbegin(), done.cend(), [](auto *d) { return d->isBusy(); });
        },
        120000));
    // Every item ended, its pending list gone: none is resumed at the next open.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return service()->importQueue().operationCount() == 0 &&
                   !QFileInfo::exists(QDir(packagePath()).filePath(PendingImports::fileName()));
        },
        60000));
    QHash<QString, DocumentEntity *> byName;
    for (DocumentEntity *document : documents())
        byName.insert(document->value(u"content"_s).toString().section(u"invoice "_s, -1).trimmed(), document);
    ASSERT_EQ(byName.size(), 5);
    QHash<QString, QString> uids, stored;
    for (const QString &name : names) {
        byName[name]->setName(u"RE-"_s + name);
        uids.insert(name, byName[name]->uid());
        stored.insert(name, DocumentFiles::pdfFilePath(*byName[name]));
    }
    const QString lostInfo = DocumentInfo::infoFilePath(*byName[u"d"_s]);
    const QByteArray lostPDF = readAll(stored[u"d"_s]), lostInfoBytes = readAll(lostInfo);
    ASSERT_TRUE(m_library->deleteDocumentsForGood({byName[u"d"_s]}));
    closeAll();
    // What a repair or a restore leaves: D's files without its record, and files no record of the store names.
    const auto put = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    put(stored[u"d"_s], lostPDF);
    put(lostInfo, lostInfoBytes);
    const QString documentsFolder = packagePath() + u"/Documents/"_s;
    put(documentsFolder + u"0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c.pdf"_s, readAll(stored[u"c"_s]));
    writeTextPDF(documentsFolder + u"0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e.pdf"_s,
                 invoiceLines() + QStringList{u"invoice e"_s}, u"an earlier analysis"_s);
    ASSERT_NE(readAll(documentsFolder + u"0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e.pdf"_s), readAll(stored[u"e"_s]));
    int status = -1;
    testsupport::runCommand(
        u"sqlite3"_s,
        {packagePath() + u"/Database.sqlite"_s,
         u"DELETE FROM FileStorageEntity WHERE file IN (SELECT documentFile FROM DocumentEntity WHERE uid IN ('%1', "
         "'%2')); DELETE FROM FileEntity WHERE document IN (SELECT Z_PK FROM DocumentEntity WHERE uid = '%1'); "
         "UPDATE DocumentEntity SET documentFile = NULL WHERE uid = '%1'; UPDATE FileEntity SET storage = NULL WHERE "
         "document IN (SELECT Z_PK FROM DocumentEntity WHERE uid = '%2'); DELETE FROM Z_APART_FileEntity WHERE Z_PK "
         "NOT IN (SELECT Z_PK FROM FileEntity); DELETE FROM Z_APART_FileStorageEntity WHERE Z_PK NOT IN (SELECT Z_PK "
         "FROM FileStorageEntity);"_s.arg(uids[u"a"_s], uids[u"b"_s])},
        &status);
    ASSERT_EQ(status, 0);

    m_library = open(QUrl::fromLocalFile(packagePath()));
    ASSERT_TRUE(m_library);
    EXPECT_EQ(documents().size(), 9) << "each file brought back as a document";
    m_presenter.alerts.clear();
    m_library->makeWindowControllers();
    service()->kickOffImports();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const QList<DocumentEntity *> done = documents();
            return !m_presenter.alerts.isEmpty() && service()->importQueue().operationCount() == 0 &&
                   done.size() == 5 && std::none_of(done.cbegin(), done.cend(), [](auto *d) { return d->isBusy(); });
        },
        120000));
    const QList<DocumentEntity *> after = documents();
    ASSERT_EQ(after.size(), 5);
    QStringList texts;
    for (DocumentEntity *document : after) {
        EXPECT_FALSE(document->isBusy());
        EXPECT_FALSE(DocumentFiles::pdfFilePath(*document).isEmpty()) << "every document has its file";
        texts.append(document->value(u"content"_s).toString());
    }
    texts.removeDuplicates();
    EXPECT_EQ(texts.size(), 5) << "no twins";
    for (const QString &name : {u"a"_s, u"b"_s}) {
        const auto found =
            qv::fetchWithMOC<DocumentEntity>(*m_library->moc(), QVPredicate::parse(u"uid == %@"_s, {uids[name]}));
        ASSERT_TRUE(found && found->size() == 1);
        EXPECT_EQ(found->first()->name(), u"RE-"_s + name) << "its own values";
        EXPECT_EQ(DocumentFiles::pdfFilePath(*found->first()), stored[name]) << "its file again";
        EXPECT_EQ(found->first()->value(u"statusMessage"_s).toString(), QString());
    }
    EXPECT_FALSE(QFileInfo::exists(lostInfo)) << "D is back: its old info file is no sign of a loss";
    const QStringList aside = QDir(packagePath()).entryList({u"Recovered Files *"_s}, QDir::Dirs);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(QDir(packagePath() + u'/' + aside.first()).entryList(QDir::Files),
              (QStringList{u"0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c.pdf"_s, u"0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e.pdf"_s}));
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(m_presenter.alerts[0].informativeText,
              u"2 stored files brought back went back to the documents the database kept without them. 1 is a "
              "document again, among the recent imports. 2 held what documents of the library have (their files or "
              "their texts) and were kept in the folder “%1” inside the library."_s.arg(aside.first()));
}

// A package can come from elsewhere: its pending list is queued again only when this program wrote it for this user
// and this library (its HMAC made with the user's own key over the library's path), and even then only with the rules
// of anything from outside: the regular files of the batch and web addresses outside this machine and its network.
TEST_F(ImportQueueTest, APendingListIsResumedOnlyWhenWrittenHereAndOnlyWithItsRegularFilesAndOutsideAddresses)
{
    writeTextPDF(item(QStringLiteral("served.pdf")), invoiceLines() + QStringList{QStringLiteral("served")});
    testsupport::LocalHttpServer server;
    server.answers.insert(QStringLiteral("/x.pdf"), {200, readAll(item(QStringLiteral("served.pdf")))});
    ASSERT_TRUE(QDir().mkpath(item(QStringLiteral("folder"))));
    writeTextPDF(item(QStringLiteral("folder/mine.pdf")), invoiceLines() + QStringList{QStringLiteral("mine")});
    writeTextPDF(item(QStringLiteral("kept.pdf")), invoiceLines() + QStringList{QStringLiteral("kept")});
    ASSERT_TRUE(QFile::link(item(QStringLiteral("kept.pdf")), item(QStringLiteral("link.pdf"))));
    const QString pending = QDir(packagePath()).filePath(PendingImports::fileName());
    const QString local = server.address().toString() + QStringLiteral("/x.pdf");
    const auto entry = [](const QString &url) { return QJsonObject{{QStringLiteral("url"), url}}; };
    const QJsonArray hostile{entry(QUrl::fromLocalFile(item(QStringLiteral("folder"))).toString()),
                             entry(QUrl::fromLocalFile(item(QStringLiteral("folder/mine.pdf"))).toString()),
                             entry(local)};
    // This user's list of another library, copied into this one: signed, but for that library.
    const QString otherLibrary = m_dir.filePath(QStringLiteral("Other.ordalo"));
    ASSERT_TRUE(QDir().mkpath(otherLibrary));
    {
        PendingImports other(otherLibrary, QStringLiteral("ANOTHER-LIBRARY"));
        other.add({QUrl::fromLocalFile(item(QStringLiteral("folder/mine.pdf")))}, QString());
    }
    // A list signed before lists named their library: nothing tells which library it was written for.
    const QByteArray unbound = QMessageAuthenticationCode::hash(QJsonDocument(hostile).toJson(QJsonDocument::Compact),
                                                                PendingImports::userKey(), QCryptographicHash::Sha256)
                                   .toHex();
    const struct {
        const char *name;
        QByteArray bytes;
    } foreign[] = {
        {"a plain list, as an older program or anyone else writes it", QJsonDocument(hostile).toJson()},
        {"a list signed with another key",
         QJsonDocument(QJsonObject{{QStringLiteral("items"), hostile},
                                   {QStringLiteral("hmac"), QString(QStringLiteral("ab")).repeated(32)}})
             .toJson()},
        {"a list of another library of this user", readAll(QDir(otherLibrary).filePath(PendingImports::fileName()))},
        {"a list signed for no library",
         QJsonDocument(
             QJsonObject{{QStringLiteral("items"), hostile}, {QStringLiteral("hmac"), QString::fromLatin1(unbound)}})
             .toJson()},
    };
    closeAll();
    for (const auto &c : foreign) {
        SCOPED_TRACE(c.name);
        QFile file(pending);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        m_presenter.alerts.clear();
        m_presenter.answers = {QStringLiteral("Don’t Import")};
        m_library = open(QUrl::fromLocalFile(packagePath()));
        ASSERT_TRUE(m_library);
        startQueue();
        EXPECT_TRUE(documents().isEmpty());
        EXPECT_TRUE(server.requests.isEmpty());
        // Not resumed, but named to the user and let go only once the user says so.
        ASSERT_EQ(m_presenter.messages(), QStringList{QStringLiteral("Imports cut off were not resumed")});
        EXPECT_TRUE(m_presenter.alerts[0].informativeText.contains(item(QStringLiteral("folder/mine.pdf"))))
            << qPrintable(m_presenter.alerts[0].informativeText);
        closeAll();
        EXPECT_FALSE(QFileInfo::exists(pending));
        EXPECT_FALSE(QFileInfo::exists(QDir(packagePath()).filePath(PendingImports::asideFileName())));
    }
    m_presenter.alerts.clear();

    // Written here: the batch's regular file comes back, the rest is left out.
    {
        PendingImports list(packagePath(), m_libraryID);
        list.add({QUrl::fromLocalFile(item(QStringLiteral("kept.pdf"))),
                  QUrl::fromLocalFile(item(QStringLiteral("link.pdf"))),
                  QUrl::fromLocalFile(item(QStringLiteral("folder"))), QUrl(local),
                  QUrl(QStringLiteral("http://192.168.1.1/x.pdf"))},
                 QStringLiteral("resumed"));
    }
    m_library = open(QUrl::fromLocalFile(packagePath()));
    ASSERT_TRUE(m_library);
    startQueue();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(pending); }, 60000));
    ASSERT_EQ(documents().size(), 1);
    EXPECT_EQ(documents().first()->value(QStringLiteral("title")).toString(), QStringLiteral("kept.pdf"));
    EXPECT_TRUE(server.requests.isEmpty());
    // What is left out is named.
    ASSERT_EQ(m_presenter.messages(), QStringList{QStringLiteral("Not every import cut off could be imported again")});
    for (const QString &left : {item(QStringLiteral("link.pdf")), item(QStringLiteral("folder")), local,
                                QStringLiteral("http://192.168.1.1/x.pdf")})
        EXPECT_TRUE(m_presenter.alerts[0].informativeText.contains(left))
            << qPrintable(left) << " in " << qPrintable(m_presenter.alerts[0].informativeText);
}

// A library moved (a renamed folder, a disk mounted elsewhere, a restored copy) keeps the imports a kill cut off: its
// list is bound to the library's own identifier, not to its path. What the kill left of them (documents with a title
// and nothing else) goes once the list is judged, and only where the item is resumed or named; one whose item no list
// holds stays, in the Trash. A list of an earlier build, signed over the path, is resumed where the library lay when
// it was written; moved since, its items are named, kept aside until the user answers, and imported again on request.
TEST_F(ImportQueueTest, AMovedLibraryResumesItsImportsAndNamesAListItCannotResume)
{
    for (const char *name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"})
        writeTextPDF(item(QLatin1String(name)), invoiceLines() + QStringList{QLatin1String(name)});
    service()->importFiles(QVariantList{item(QStringLiteral("a.pdf")), item(QStringLiteral("b.pdf"))});
    // What a kill leaves: an item's document busy with its title, and one of an item no list holds.
    for (const auto &[title, path] : {std::pair{QStringLiteral("a.pdf"), item(QStringLiteral("a.pdf"))},
                                      std::pair{QStringLiteral("lost.pdf"), QStringLiteral("/nowhere/lost.pdf")}}) {
        auto *left = static_cast<DocumentEntity *>(m_library->moc()->insertObject(DocumentEntity::entityName()));
        left->setValue(QStringLiteral("title"), title);
        left->setValue(QStringLiteral("originalFilePath"), path);
        left->setBusy(true);
    }
    m_library->saveDocument();
    service()->stopAllAndWait();
    closeAll();
    const QString moved = m_dir.filePath(QStringLiteral("Moved/Books.ordalo"));
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("Moved"))));
    ASSERT_TRUE(QDir().rename(packagePath(), moved));

    const auto titles = [&](const QString &predicate) {
        QStringList found;
        for (QVManagedObject *object :
             qv::fetch(*m_library->moc(), DocumentEntity::entityName(), QVPredicate::parse(predicate))
                 .value_or(QList<QVManagedObject *>()))
            found.append(object->value(QStringLiteral("title")).toString());
        found.sort();
        return found;
    };
    const auto importedTitles = [&] {
        QStringList done = titles(QStringLiteral("busy != TRUE AND archived != TRUE"));
        return done;
    };
    m_library = open(QUrl::fromLocalFile(moved));
    ASSERT_TRUE(m_library);
    EXPECT_EQ(titles(QStringLiteral("busy == TRUE")), QStringList()) << "the item's document goes, it is resumed";
    EXPECT_EQ(titles(QStringLiteral("archived == TRUE")), QStringList{QStringLiteral("lost.pdf")});
    startQueue();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return importedTitles() == QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf")};
        },
        120000));
    EXPECT_TRUE(m_presenter.alerts.isEmpty());
    closeAll();

    // A list as an earlier build signed it, over the package's path.
    const auto writeUnmovedList = [](const QString &package, const QString &file) {
        const QJsonArray items{
            QJsonObject{{QStringLiteral("url"), QString::fromLatin1(QUrl::fromLocalFile(file).toEncoded())},
                        {QStringLiteral("notes"), QString()}}};
        QMessageAuthenticationCode mac(QCryptographicHash::Sha256, PendingImports::userKey());
        mac.addData("Ordalo pending imports", sizeof "Ordalo pending imports");
        mac.addData(QFileInfo(package).canonicalFilePath().toUtf8());
        mac.addData("", 1);
        mac.addData(QJsonDocument(items).toJson(QJsonDocument::Compact));
        QFile list(QDir(package).filePath(PendingImports::fileName()));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(QJsonDocument(QJsonObject{{QStringLiteral("items"), items},
                                             {QStringLiteral("hmac"), QString::fromLatin1(mac.result().toHex())}})
                       .toJson());
    };
    writeUnmovedList(moved, item(QStringLiteral("c.pdf")));
    m_library = open(QUrl::fromLocalFile(moved));
    ASSERT_TRUE(m_library);
    startQueue();
    ASSERT_TRUE(testsupport::waitUntil([&] { return importedTitles().size() == 3; }, 120000));
    EXPECT_TRUE(importedTitles().contains(QStringLiteral("c.pdf")));
    EXPECT_TRUE(m_presenter.alerts.isEmpty());
    closeAll();

    // Moved after it was written: named, and kept aside while the user does not answer.
    writeUnmovedList(moved, item(QStringLiteral("d.pdf")));
    ASSERT_TRUE(QDir().rename(moved, packagePath()));
    const QString aside = QDir(packagePath()).filePath(PendingImports::asideFileName());
    for (const QString &answer : {QString(), QStringLiteral("Import Again")}) {
        m_presenter.alerts.clear();
        m_presenter.answers = {answer};
        m_library = open(QUrl::fromLocalFile(packagePath()));
        ASSERT_TRUE(m_library);
        startQueue();
        ASSERT_EQ(m_presenter.messages(), QStringList{QStringLiteral("Imports cut off were not resumed")});
        EXPECT_TRUE(m_presenter.alerts[0].informativeText.contains(item(QStringLiteral("d.pdf"))))
            << qPrintable(m_presenter.alerts[0].informativeText);
        EXPECT_EQ(m_presenter.alerts[0].buttons,
                  (QStringList{QStringLiteral("Import Again"), QStringLiteral("Don’t Import")}));
        if (answer.isEmpty()) {
            EXPECT_TRUE(QFileInfo::exists(aside));
            EXPECT_FALSE(QFileInfo::exists(QDir(packagePath()).filePath(PendingImports::fileName())));
            EXPECT_EQ(importedTitles().size(), 3);
            closeAll();
        }
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return importedTitles().size() == 4; }, 120000));
    EXPECT_TRUE(importedTitles().contains(QStringLiteral("d.pdf")));
    EXPECT_FALSE(QFileInfo::exists(aside));
}

// An item whose import the end of the run cut off (a crash while it ran: its busy document is found at the next open)
// is resumed once; cut off again, it stays in the signed list marked as failed, is named at each open and is imported
// again only at the user's word. Each cut is in the list before anything is resumed.
TEST_F(ImportQueueTest, AnItemCutOffTwiceIsNotResumedButNamedUntilTheUserAnswers)
{
    const QString pending = QDir(packagePath()).filePath(PendingImports::fileName());
    for (const char *name : {"a.pdf", "b.pdf"})
        writeTextPDF(item(QLatin1String(name)), invoiceLines() + QStringList{QLatin1String(name)});
    // What a crash leaves of the imports it cut off: their documents busy with their items.
    const auto crash = [&](const QStringList &names) {
        for (const QString &name : names) {
            auto *left = static_cast<DocumentEntity *>(m_library->moc()->insertObject(DocumentEntity::entityName()));
            left->setValue(QStringLiteral("title"), name);
            left->setValue(QStringLiteral("originalFilePath"), item(name));
            left->setBusy(true);
        }
        m_library->saveDocument();
        service()->stopAllAndWait();
        closeAll();
    };
    service()->importFiles(QStringList{item(QStringLiteral("a.pdf")), item(QStringLiteral("b.pdf"))});
    crash({QStringLiteral("a.pdf"), QStringLiteral("b.pdf")});

    m_library = open(QUrl::fromLocalFile(packagePath()));
    ASSERT_TRUE(m_library);
    EXPECT_EQ(pendingMarks(), (QStringList{u"a.pdf 1"_s, u"b.pdf 1"_s})) << "written before anything is resumed";
    crash({QStringLiteral("a.pdf")});

    // b is resumed once more; a is named, and stays failed while the alert is dismissed.
    m_library = open(QUrl::fromLocalFile(packagePath()));
    ASSERT_TRUE(m_library);
    ASSERT_EQ(pendingMarks(), (QStringList{u"a.pdf 2 failed"_s, u"b.pdf 1"_s}));
    expectBResumedAndANamed();
    closeAll();

    // The user lets it go: it leaves the list, and nothing is imported.
    m_presenter.alerts.clear();
    m_presenter.answers = {u"Don’t Import"_s};
    m_library = open(QUrl::fromLocalFile(packagePath()));
    ASSERT_TRUE(m_library);
    startQueue();
    EXPECT_EQ(m_presenter.messages(), QStringList{u"Imports that stopped Ordalo were not resumed"_s});
    EXPECT_FALSE(QFileInfo::exists(pending));
    EXPECT_EQ(documents().size(), 1);
}

// A crash or a kill in an item's first moments (its file read, a mail parsed, a page printed) leaves no document: the
// record of what ran tells the next open. It counts as a cut as one found by the document an import left does, and
// never twice with it; cut off twice, the item is named and not resumed.
TEST_F(ImportQueueTest, AnItemCutOffBeforeItStoredAnythingCountsAsCut)
{
    const QString running = QDir(packagePath()).filePath(RunningImports::fileName());
    for (const char *name : {"a.pdf", "b.pdf"})
        writeTextPDF(item(QLatin1String(name)), invoiceLines() + QStringList{QLatin1String(name)});
    const QUrl a = QUrl::fromLocalFile(item(QStringLiteral("a.pdf")));
    const QUrl b = QUrl::fromLocalFile(item(QStringLiteral("b.pdf")));
    // The crash cut off a's import once it had saved its busy document too.
    auto *left = static_cast<DocumentEntity *>(m_library->moc()->insertObject(DocumentEntity::entityName()));
    left->setValue(QStringLiteral("title"), QStringLiteral("a.pdf"));
    left->setValue(QStringLiteral("originalFilePath"), item(QStringLiteral("a.pdf")));
    left->setBusy(true);
    m_library->saveDocument();
    service()->stopAllAndWait();
    closeAll();
    // What the crash leaves: the items listed and on the record of what runs, nothing stored. Each operation begins
    // (without a library it fails right after) and the process ends before the operation does.
    const auto crashInTheFirstMoments = [&](const QList<QUrl> &urls) {
        PendingImports list(packagePath(), m_libraryID);
        list.add({a, b}, QString());
        for (const QUrl &url : urls) {
            auto operation = std::make_shared<QVImportOperation>();
            operation->setURL(url);
            PendingImports::track(*operation, url, &list);
            operation->setCompletionBlock({});
            operation->start();
        }
        ASSERT_EQ(RunningImports::readLeft(packagePath(), m_libraryID), urls);
    };
    crashInTheFirstMoments({a, b});
    m_library = open(QUrl::fromLocalFile(packagePath()));
    ASSERT_TRUE(m_library);
    EXPECT_EQ(pendingMarks(), (QStringList{u"a.pdf 1"_s, u"b.pdf 1"_s})) << "each cut once, before anything resumed";
    EXPECT_FALSE(QFileInfo::exists(running));
    service()->stopAllAndWait();
    closeAll();

    crashInTheFirstMoments({a});
    m_library = open(QUrl::fromLocalFile(packagePath()));
    ASSERT_TRUE(m_library);
    ASSERT_EQ(pendingMarks(), (QStringList{u"a.pdf 2 failed"_s, u"b.pdf 1"_s}));
    expectBResumedAndANamed();
    // b ran to its end: on the record no more either.
    EXPECT_FALSE(QFileInfo::exists(running));
}

// An item is on the record, synced, before its work begins, and off it however the operation ends: at its end, at the
// user's stop, at a close or a quit. None of these is a cut.
TEST_F(ImportQueueTest, AnItemIsOnTheRecordOfWhatRunsWhileItsWorkRunsOnly)
{
    const QString running = QDir(packagePath()).filePath(RunningImports::fileName());
    writeTextPDF(item(QStringLiteral("a.pdf")), invoiceLines());
    const QUrl a = QUrl::fromLocalFile(item(QStringLiteral("a.pdf")));
    PendingImports list(packagePath(), m_libraryID);
    list.add({a}, QString());
    const struct {
        const char *name;
        std::function<void(QVImportOperation &)> end;
        QVImportOperation::Outcome outcome;
    } endings[] = {
        {"runs to its end", [](QVImportOperation &) {}, QVImportOperation::Outcome::Imported},
        {"the user's stop", [](QVImportOperation &operation) { operation.cancel(); },
         QVImportOperation::Outcome::Cancelled},
        {"a close or a quit", [](QVImportOperation &operation) { operation.cancelKeepingItsDocumentAtWork(); },
         QVImportOperation::Outcome::Cancelled},
    };
    for (const auto &ending : endings) {
        SCOPED_TRACE(ending.name);
        auto operation = fileOperation(item(QStringLiteral("a.pdf")), std::make_shared<QVImportSession>());
        PendingImports::track(*operation, a, &list);
        QList<QUrl> onRecord;
        operation->setCheckpointObserver([&, raw = operation.get()](const QString &checkpoint) {
            if (checkpoint != QLatin1String("intake"))
                return;
            onRecord = RunningImports::readLeft(packagePath(), m_libraryID);
            ending.end(*raw);
        });
        run({operation});
        EXPECT_EQ(operation->outcome(), ending.outcome);
        EXPECT_EQ(onRecord, QList<QUrl>{a});
        EXPECT_FALSE(QFileInfo::exists(running));
        if (auto *document = documentOf(operation))
            qv::deleteObjects(*m_library->moc(), {document});
        m_library->saveDocument();
    }
}

// The record is trusted as the list is: only one this user signed for this library counts, and even that one adds cuts
// to items of the verified list, nothing else. Any other is let go.
TEST_F(ImportQueueTest, AForeignOrForgedRecordOfWhatRanCountsNothing)
{
    const QString running = QDir(packagePath()).filePath(RunningImports::fileName());
    const QUrl a = QUrl::fromLocalFile(item(QStringLiteral("a.pdf")));
    const QString aText = QString::fromLatin1(a.toEncoded());
    closeAll();
    {
        PendingImports list(packagePath(), m_libraryID);
        list.add({a}, QString());
    }
    const QByteArray listBytes = readAll(QDir(packagePath()).filePath(PendingImports::fileName()));
    const auto recordOf = [&](const QJsonArray &items, const QString &library) {
        const QByteArray content = QJsonDocument(items).toJson(QJsonDocument::Compact);
        return QJsonDocument(QJsonObject{{u"running"_s, items},
                                         {u"hmac"_s, QString::fromLatin1(PendingImports::signature(
                                                         "Ordalo running imports of the library", library, content,
                                                         PendingImports::userKey()))}})
            .toJson();
    };
    // a comes after as many other items as a record counts.
    QJsonArray many;
    for (int i = 0; i < RunningImports::kMaxEntries; ++i)
        many.append(QString::fromLatin1(QUrl::fromLocalFile(item(u"other-%1.pdf"_s.arg(i))).toEncoded()));
    many.append(aText);
    const struct {
        const char *name;
        QByteArray bytes;
        QStringList marks;
    } cases[] = {
        {"unsigned", QJsonDocument(QJsonObject{{u"running"_s, QJsonArray{aText}}}).toJson(), {u"a.pdf 0"_s}},
        {"signed with another key",
         QJsonDocument(QJsonObject{{u"running"_s, QJsonArray{aText}}, {u"hmac"_s, QString(u"ab"_s).repeated(32)}})
             .toJson(),
         {u"a.pdf 0"_s}},
        {"of another library of this user", recordOf({aText}, u"ANOTHER-LIBRARY"_s), {u"a.pdf 0"_s}},
        {"the list itself put in its place", listBytes, {u"a.pdf 0"_s}},
        {"past its cap", recordOf(many, m_libraryID), {u"a.pdf 0"_s}},
        {"not JSON", QByteArray(4096, '\xff'), {u"a.pdf 0"_s}},
        {"naming an item the list does not hold",
         recordOf({QString::fromLatin1(QUrl::fromLocalFile(item(QStringLiteral("other.pdf"))).toEncoded())},
                  m_libraryID),
         {u"a.pdf 0"_s}},
        {"this user's for this library", recordOf({aText}, m_libraryID), {u"a.pdf 1"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile record(running);
            ASSERT_TRUE(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
            record.write(c.bytes);
        }
        m_library = open(QUrl::fromLocalFile(packagePath()));
        ASSERT_TRUE(m_library);
        EXPECT_EQ(pendingMarks(), c.marks);
        EXPECT_FALSE(QFileInfo::exists(running));
        service()->stopAllAndWait();
        closeAll();
    }
}

// A list is read in one pass and resumed up to its cap (lowered here); the items past it are named and leave it.
TEST_F(ImportQueueTest, APendingListIsResumedUpToItsCapAndTheRestIsNamed)
{
    const qsizetype cap = PendingImports::maxItems();
    const auto restore = qScopeGuard([&] { PendingImports::setMaxItems(cap); });
    PendingImports::setMaxItems(2);
    QList<QUrl> urls;
    for (const char *name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"}) {
        writeTextPDF(item(QLatin1String(name)), invoiceLines() + QStringList{QLatin1String(name)});
        urls.append(QUrl::fromLocalFile(item(QLatin1String(name))));
    }
    closeAll();
    {
        PendingImports list(packagePath(), m_libraryID);
        list.add(urls, QString());
    }
    m_library = open(QUrl::fromLocalFile(packagePath()));
    ASSERT_TRUE(m_library);
    startQueue();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return documents().size() == 2 && !documents()[0]->isBusy() && !documents()[1]->isBusy(); }, 120000));
    ASSERT_EQ(m_presenter.messages(), QStringList{u"Not every import cut off could be imported again"_s});
    const QString named = m_presenter.alerts[0].informativeText;
    EXPECT_TRUE(named.contains(u"2 items past the first 2 of the list are not imported again"_s))
        << named.toStdString();
    EXPECT_TRUE(named.contains(item(QStringLiteral("c.pdf"))) && named.contains(item(QStringLiteral("d.pdf"))));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !QFileInfo::exists(QDir(packagePath()).filePath(PendingImports::fileName())); }));
}

// The user's key of the pending lists is theirs alone: one that others may read (and so sign a list with), one that is
// a link (to a key someone knows) or one of another user is made again, and a list signed with it is not resumed.
TEST_F(ImportQueueTest, AKeyThatIsNotTheUsersAloneIsMadeAgain)
{
    writeTextPDF(item(QStringLiteral("kept.pdf")), invoiceLines() + QStringList{QStringLiteral("kept")});
    const QString key = QDir::cleanPath(QVLogFormatter::logFolder() + QStringLiteral("/../pending-imports.key"));
    const QString known = m_dir.filePath(QStringLiteral("known.key"));
    const struct {
        const char *name;
        std::function<bool()> expose;
    } cases[] = {
        {"readable by others", [&] { return ::chmod(QFile::encodeName(key).constData(), 0644) == 0; }},
        {"a link to a key someone knows",
         [&] { return QFile::copy(key, known) && QFile::remove(key) && QFile::link(known, key); }},
        {"another user's", [&] { return ::chown(QFile::encodeName(key).constData(), 65534, 65534) == 0; }},
    };
    closeAll();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(known);
        const QByteArray before = PendingImports::userKey();
        ASSERT_EQ(before.size(), 32);
        {
            PendingImports list(packagePath(), m_libraryID);
            list.add({QUrl::fromLocalFile(item(QStringLiteral("kept.pdf")))}, QString());
        }
        if (!c.expose()) {
            GTEST_LOG_(INFO) << "cannot be set up here (another user needs root)";
            continue;
        }
        m_library = open(QUrl::fromLocalFile(packagePath()));
        ASSERT_TRUE(m_library);
        startQueue();
        EXPECT_TRUE(documents().isEmpty());
        closeAll();
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(key).constData(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(info.st_uid, ::getuid());
        const QByteArray after = PendingImports::userKey();
        EXPECT_EQ(after.size(), 32);
        EXPECT_NE(after, before);
    }
    // Each list signed with the exposed key is named to the user instead (dismissed: kept aside for the next open).
    for (const auto &alert : std::as_const(m_presenter.alerts)) {
        EXPECT_EQ(alert.message, QStringLiteral("Imports cut off were not resumed"));
        EXPECT_TRUE(alert.informativeText.contains(item(QStringLiteral("kept.pdf"))))
            << qPrintable(alert.informativeText);
    }
}

// Without a key no list is kept, and an import a quit or a crash cuts off is not resumed: the user is told so once,
// not at every batch; the files are imported all the same.
TEST_F(ImportQueueTest, AKeyThatCannotBeHadIsToldOnce)
{
    const QString key = QDir::cleanPath(QVLogFormatter::logFolder() + QStringLiteral("/../pending-imports.key"));
    QFile::remove(key);
    ASSERT_TRUE(QDir().mkpath(key + QStringLiteral("/in the way")));
    // The test's home outlives the run: a key folder left behind would leave every later run without a key.
    const auto cleanUp = qScopeGuard([&] { QDir(key).removeRecursively(); });
    startQueue();
    for (const char *name : {"first.pdf", "second.pdf"}) {
        writeTextPDF(item(QLatin1String(name)), invoiceLines() + QStringList{QLatin1String(name)});
        service()->importFiles(QStringList{item(QLatin1String(name))});
        ASSERT_TRUE(testsupport::waitUntil([&] { return service()->importQueue().operationCount() == 0; }, 60000));
    }
    EXPECT_EQ(documents().size(), 2);
    EXPECT_FALSE(QFileInfo::exists(QDir(packagePath()).filePath(PendingImports::fileName())));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !m_presenter.alerts.isEmpty(); }, 10000));
    QCoreApplication::processEvents();
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(m_presenter.alerts[0].message, QStringLiteral("Imports cut off cannot be resumed"));
    EXPECT_TRUE(m_presenter.alerts[0].informativeText.contains(key))
        << qPrintable(m_presenter.alerts[0].informativeText);
    QDir(key).removeRecursively();
    EXPECT_EQ(PendingImports::userKey().size(), 32) << "made once it can be";
}

// The end of the run: the main event loop has stopped while an operation is saving, and its save hops to the main
// thread. The wait serves that hop, so the save reaches the library before it closes and nothing waits for ever.
TEST_F(ImportQueueTest, TheEndOfTheRunLetsASaveInFlightFinish)
{
    QVImport *import = service();
    QVOrdaloLibrary *library = m_library;
    QSemaphore started;
    std::atomic<bool> saved{false};
    auto operation = QVBlockOperation::create([&] {
        auto moc = qv::privateMOC(*library->moc());
        qv::makeWithMOC<DocumentEntity>(*moc);
        started.release();
        saved = moc->saveToParent();
    });
    import->importQueue().addOperation(operation);
    import->importQueue().setSuspended(false);
    started.acquire();
    import->stopAllAndWait();
    EXPECT_TRUE(operation->isFinished());
    EXPECT_TRUE(saved.load());
    EXPECT_EQ(documents().size(), 1);
}

// The end of the run meets a batch that has just ended (one resumed at the launch that found its file already in):
// its report is logged, not asked, so the quit goes on. Asked, it held the end of the run until someone answered;
// an offscreen run waited for ever.
TEST_F(ImportQueueTest, ABatchThatEndsAsTheRunEndsIsLoggedNotAsked)
{
    writeTextPDF(item(QStringLiteral("a.pdf")), invoiceLines());
    QVImport *import = service();
    startQueue();
    bool done = false;
    import->importFiles(QVariantList{item(QStringLiteral("a.pdf"))}, nullptr, [&] { done = true;
});
ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, 120000));
ASSERT_TRUE(m_presenter.alerts.isEmpty());

// The batch again, its completion held until its item has run; then the main thread waits, serving nothing,
// until the completion has handed its report over, and the run ends.
QVOperationQueue &queue = import->importQueue();
queue.setSuspended(true);
import->importFiles(QVariantList{item(QStringLiteral("a.pdf"))});
std::shared_ptr<QVOperation> itemRun;
std::shared_ptr<QVOperation> completion;
for (const auto &operation : queue.operations())
    (operation->name() == QLatin1String("completion") ? completion : itemRun) = operation;
ASSERT_TRUE(itemRun &&completion);
QSemaphore open;
QSemaphore handedOver;
auto gate = QVBlockOperation::create([&open] { open.acquire(); });
completion->addDependency(gate);
auto after = QVBlockOperation::create([&handedOver] { handedOver.release(); });
after->addDependency(completion);
queue.addOperation(gate);
queue.addOperation(after);
queue.setSuspended(false);
ASSERT_TRUE(testsupport::waitUntil([&] { return itemRun->isFinished(); }, 120000));
open.release();
handedOver.acquire();
s_reportLines.clear();
qv::log::setSink(&recordReport);
const auto unhook = qScopeGuard([] { qv::log::setSink(nullptr); });
import->stopAllAndWait();
qv::log::setSink(nullptr);

EXPECT_TRUE(m_presenter.alerts.isEmpty()) << qPrintable(m_presenter.messages().join(QLatin1Char('\n')));
QMutexLocker locker(&s_reportLock);
EXPECT_EQ(s_reportLines.filter(QStringLiteral("1 file was already in the library and was skipped.")).size(), 1)
    << qPrintable(s_reportLines.join(QLatin1Char('\n')));
EXPECT_EQ(documents().size(), 1);
} // namespace

TEST_F(ImportQueueTest, BatchEntryOrdersPdfsFirstOnceEachAndSummarisesErrorsOnce)
{
    writeTextPDF(item(QStringLiteral("a.pdf")), QStringList(invoiceLines()) << QStringLiteral("a"));
    writeBytes(item(QStringLiteral("x.png")), QByteArray("not an image"));
    writeBytes(item(QStringLiteral("broken.pdf")), QByteArray("%PDF-1.4 garbage"));
    QVImport *import = service();
    bool called = false;
    const auto onDone = [&] { called = true; };
    import->importFiles(QVariantList{item(QStringLiteral("x.png")), item(QStringLiteral("a.pdf")),
                                     item(QStringLiteral("a.pdf")), item(QStringLiteral("broken.pdf")),
                                     item(QStringLiteral("gone.pdf"))},
                        nullptr, onDone);
    QStringList queued;
    for (const auto &operation : import->importQueue().operations())
        if (auto file = std::dynamic_pointer_cast<QVImportOperation>(operation))
            queued << file->url().fileName();
        else
            queued << operation->name();
    EXPECT_EQ(queued, (QStringList{QStringLiteral("a.pdf"), QStringLiteral("broken.pdf"), QStringLiteral("x.png"),
                                   QStringLiteral("completion")}));

    startQueue();
    ASSERT_TRUE(testsupport::waitUntil([&] { return called; }, 120000));
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(m_presenter.alerts[0].message, QStringLiteral("2 entries failed to import."));
    EXPECT_EQ(m_presenter.alerts[0].informativeText.split(QLatin1Char('\n')).size(), 2);
    EXPECT_EQ(documents().size(), 1);

    // Nothing to queue: no completion, the callback never runs.
    bool emptyCalled = false;
    const auto onEmptyDone = [&] { emptyCalled = true; };
    import->importFiles(QVariantList{item(QStringLiteral("gone.pdf"))}, nullptr, onEmptyDone);
    EXPECT_EQ(import->importQueue().operationCount(), 0);
    testsupport::waitUntil([] { return false; }, 100);
    EXPECT_FALSE(emptyCalled);
}

// A file of a type that is not imported, handed over beside others, is named at the batch's end as a file skipped
// as a duplicate is; beside a duplicate it comes after it.
TEST_F(ImportQueueTest, FilesOfATypeNotImportedAreNamedAtTheEnd)
{
    writeTextPDF(item(QStringLiteral("new.pdf")), QStringList(invoiceLines()) << QStringLiteral("new"));
    writeBytes(item(QStringLiteral("note.txt")), QByteArray("a note"));
    writeBytes(item(QStringLiteral("table.ods")), QByteArray("PK\x03\x04"));
    QVImport *imports = service();
    startQueue();
    bool done = false;
    imports->importFiles(QVariantList{item(QStringLiteral("new.pdf")), item(QStringLiteral("note.txt"))}, nullptr,
                         [&] { done = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, 120000));
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(m_presenter.alerts[0].message,
              QStringLiteral("1 file is of a type that is not imported and was skipped: note.txt"));
    EXPECT_EQ(documents().size(), 1);

    done = false;
    imports->importFiles(QVariantList{item(QStringLiteral("new.pdf")), item(QStringLiteral("note.txt")),
                                      item(QStringLiteral("table.ods"))},
                         nullptr, [&] { done = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, 120000));
    ASSERT_EQ(m_presenter.alerts.size(), 2);
    EXPECT_EQ(m_presenter.alerts[1].message, QStringLiteral("1 file was already in the library and was skipped."));
    EXPECT_EQ(m_presenter.alerts[1].informativeText,
              QStringLiteral("2 files are of a type that is not imported and were skipped: note.txt, table.ods"));
}

// An item's keys mark it while it runs, not until the queue empties: beside a long import that keeps the queue busy, a
// file imported again is named as already in the library, and once its document is deleted it is imported again
// (while the first batch's keys lingered, both were skipped without a word).
TEST_F(ImportQueueTest, AnItemThatHasEndedIsJudgedByTheLibraryWhileTheQueueStaysBusy)
{
    writeTextPDF(item(QStringLiteral("new.pdf")), QStringList(invoiceLines()) << QStringLiteral("new"));
    QVImport *imports = service();
    startQueue();
    QSemaphore release;
    imports->importQueue().addOperation(QVBlockOperation::create([&release] { release.acquire(); }));
    const auto freeQueue = qScopeGuard([&] {
        release.release();
        EXPECT_TRUE(testsupport::waitUntil([&] { return imports->importQueue().operationCount() == 0; }, 60000));
    });
    const auto importNew = [&] {
        bool done = false;
        imports->importFiles(QVariantList{item(QStringLiteral("new.pdf"))}, nullptr, [&done] { done = true; });
        return testsupport::waitUntil([&done] { return done; }, 120000);
    };
    ASSERT_TRUE(importNew());
    ASSERT_EQ(documents().size(), 1);
    EXPECT_TRUE(m_presenter.alerts.isEmpty());

    ASSERT_TRUE(importNew());
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(m_presenter.alerts[0].message, QStringLiteral("1 file was already in the library and was skipped."));

    m_library->moc()->deleteObject(documents().constFirst());
    m_library->saveDocument();
    ASSERT_TRUE(documents().isEmpty());
    ASSERT_TRUE(importNew());
    EXPECT_EQ(documents().size(), 1);
    EXPECT_EQ(m_presenter.alerts.size(), 1);
}

// A folder of many files that are skipped or fail: the alert names the first five of each list and how many more,
// and holds every name in its details (it named all 300 of such a folder and grew taller than the screen).
TEST_F(ImportQueueTest, ALongListIsNamedByItsFirstFewWithEveryNameInTheDetails)
{
    const QString folder = m_dir.filePath(QStringLiteral("many"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList skipped;
    for (int i = 1; i <= 12; ++i) {
        skipped.append(QStringLiteral("note-%1.txt").arg(i, 2, 10, QLatin1Char('0')));
        writeBytes(folder + QLatin1Char('/') + skipped.constLast(), QByteArray("a note"));
    }
    for (int i = 1; i <= 8; ++i)
        writeBytes(folder + QStringLiteral("/empty-%1.pdf").arg(i), QByteArray());
    startQueue();
    bool done = false;
    service()->importFiles(QVariantList{folder}, nullptr, [&] { done = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, 120000));
    // The import's result (after the question whether to watch the folder).
    const auto result = std::find_if(m_presenter.alerts.cbegin(), m_presenter.alerts.cend(), [](const auto &alert) {
        return alert.message == QLatin1String("8 entries failed to import.");
    });
    ASSERT_NE(result, m_presenter.alerts.cend()) << m_presenter.messages().join(QLatin1Char('|')).toStdString();
    const LibraryPresenter::Alert &alert = *result;
    const QStringList lines = alert.informativeText.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 7) << alert.informativeText.toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("12 files are of a type that is not imported and were skipped: ") +
                               skipped.mid(0, 5).join(QStringLiteral(", ")) + QStringLiteral(" and 7 more"));
    EXPECT_EQ(lines.at(6), QStringLiteral("and 3 more"));
    const QStringList details = alert.details.split(QLatin1Char('\n'));
    for (const QString &name : std::as_const(skipped))
        EXPECT_TRUE(details.contains(name)) << name.toStdString();
    int failures = 0;
    for (const QString &line : details)
        failures += line.contains(QStringLiteral("empty-"));
    EXPECT_EQ(failures, 8) << alert.details.toStdString();
}

// A folder's links are not followed (one may lead out of it or round in a circle) but named at the batch's end, as
// files of a type not imported are; hidden files stay unnamed. A folder of nothing but links says so too.
TEST_F(ImportQueueTest, LinksInAFolderAreNotFollowedButNamedAtTheEnd)
{
    const QString folder = m_dir.filePath(QStringLiteral("inbox"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
    writeTextPDF(folder + QStringLiteral("/new.pdf"), QStringList(invoiceLines()) << QStringLiteral("new"));
    writeTextPDF(item(QStringLiteral("outside.pdf")), QStringList(invoiceLines()) << QStringLiteral("outside"));
    writeBytes(folder + QStringLiteral("/.hidden.pdf"), QByteArray("%PDF-1.4 hidden"));
    ASSERT_EQ(::symlink(QFile::encodeName(item(QStringLiteral("outside.pdf"))).constData(),
                        QFile::encodeName(folder + QStringLiteral("/b-outside.pdf")).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(folder).constData(),
                        QFile::encodeName(folder + QStringLiteral("/sub/a-loop")).constData()),
              0);
    const QString onlyLinks = m_dir.filePath(QStringLiteral("links"));
    ASSERT_TRUE(QDir().mkpath(onlyLinks));
    ASSERT_EQ(::symlink(QFile::encodeName(item(QStringLiteral("outside.pdf"))).constData(),
                        QFile::encodeName(onlyLinks + QStringLiteral("/only.pdf")).constData()),
              0);
    const auto linkAlerts = [this] {
        QStringList texts;
        for (const auto &alert : m_presenter.alerts)
            for (const QString &line : (alert.message + QLatin1Char('\n') + alert.informativeText).split(u'\n'))
                if (line.contains(QStringLiteral("not followed")))
                    texts.append(line);
        return texts;
    };

    startQueue();
    struct Case {
        QString folder;
        QString named;
        int documents;
    };
    const QList<Case> cases = {
        {folder, QStringLiteral("2 links were not followed and were skipped: a-loop, b-outside.pdf"), 1},
        {onlyLinks, QStringLiteral("1 link was not followed and was skipped: only.pdf"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.folder));
        m_presenter.alerts.clear();
        bool done = false;
        service()->importFiles(QVariantList{c.folder}, nullptr, [&] { done = true; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, 120000));
        EXPECT_EQ(linkAlerts(), QStringList{c.named});
        EXPECT_EQ(documents().size(), c.documents);
    }
}

TEST_F(ImportQueueTest, AFolderTakesNamesThatAreNotUtf8ThroughStandIns)
{
    // An old archive's Latin-1 names, which Qt cannot open by their text: a file, and one in a sub-folder whose
    // own name is Latin-1, beside a plain one.
    const QString folder = m_dir.filePath(QStringLiteral("archive"));
    const QByteArray native = QFile::encodeName(folder);
    ASSERT_TRUE(QDir().mkpath(folder));
    writeTextPDF(folder + QStringLiteral("/plain.pdf"), QStringList(invoiceLines()) << QStringLiteral("plain"));
    writeTextPDF(item(QStringLiteral("one.pdf")), QStringList(invoiceLines()) << QStringLiteral("one"));
    writeTextPDF(item(QStringLiteral("two.pdf")), QStringList(invoiceLines()) << QStringLiteral("two"));
    const QByteArray one = renameToBytes(item(QStringLiteral("one.pdf")), native, "Rechnung M\xe4rz.pdf");
    ASSERT_EQ(::mkdir((native + "/Unterlagen \xfc").constData(), 0700), 0);
    const QByteArray two =
        renameToBytes(item(QStringLiteral("two.pdf")), native + "/Unterlagen \xfc", "Beleg \xe9t\xe9.pdf");

    startQueue();
    bool done = false;
    service()->importFiles(QVariantList{folder}, nullptr, [&] { done = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, 120000));
    testsupport::waitUntil([&] { return !m_library->moc()->hasChanges(); });
    QStringList titles;
    for (DocumentEntity *document : documents()) {
        titles << document->value(QStringLiteral("title")).toString();
        EXPECT_EQ(document->gross(), QVDecimal::fromString(QStringLiteral("119")));
    }
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Beleg été.pdf"), QStringLiteral("Rechnung März.pdf"),
                                   QStringLiteral("plain.pdf")}));
    for (const auto &alert : m_presenter.alerts) // the offer to watch the folder may come; no failure
        EXPECT_FALSE(alert.message.contains(QStringLiteral("failed"))) << qPrintable(alert.message);
    // The temporary folder cannot remove names Qt cannot spell.
    ::unlink(one.constData());
    ::unlink(two.constData());
    ::rmdir((native + "/Unterlagen \xfc").constData());
}

TEST_F(ImportQueueTest, ConsolidationStoresTheSourceFileOnlyWhileItIsTheOneImported)
{
    const QString scan = item(QStringLiteral("scan.png"));
    ASSERT_TRUE(textImage(invoiceLines()).save(scan));
    const QByteArray bytes = readAll(scan);
    bool done = false;
    service()->importFiles(QVariantList{scan}, nullptr, [&] { done = true; });
    startQueue();
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, 120000));
    ASSERT_EQ(documents().size(), 1);
    DocumentEntity *document = documents().constFirst();
    // As a document of an older program: no stored original.
    ASSERT_TRUE(document->originalFile());
    document->setToOne(QStringLiteral("originalFile"), nullptr);
    ASSERT_TRUE(qv::saveAndHandleError(*m_library->moc()));

    const auto consolidate = [&] {
        m_library->settings()->setObjectForKey(false, QStringLiteral("isConsolidated"));
        service()->consolidateFiles();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return service()->importQueue().operationCount() == 0 &&
                       m_library->settings()->objectForKey(QStringLiteral("isConsolidated")).toBool();
            },
            60000));
        testsupport::waitUntil([&] { return !m_library->moc()->hasChanges(); });
    };
    // The file at the source path is another one now: it is not the document's original.
    writeBytes(scan, bytes + QByteArray("changed"));
    consolidate();
    EXPECT_FALSE(document->originalFile());
    // The file the document came from: stored.
    writeBytes(scan, bytes);
    consolidate();
    ASSERT_TRUE(document->originalFile());
    EXPECT_EQ(readAll(storedPath(document->originalFile())), bytes);
    EXPECT_EQ(document->originalFile()->storage()->md5(),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
}

} // namespace
