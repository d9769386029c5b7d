// The import operation on files: a text PDF stored and recognised, duplicates by file key and by content, the OCR
// threshold, the error message form, a cancel at each checkpoint, delete after import, a replacement file and a
// re-analysis.
#include "tests/support/ImportTestSupport.h"

#include "model/DocumentFiles.h"
#include "model/DocumentInfo.h"
#include "model/FileReferenceEntity.h"
#include "model/ManagedObjectContextKit.h"

#include "kit/Digest.h"
#include "kit/Log.h"
#include "kit/PackageFolder.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"

#include "platform/trash/QVTrash.h"

#include <QMutex>
#include <QScopeGuard>
#include <QThread>

namespace {

using importtest::ImportTest;
using Outcome = QVImportOperation::Outcome;

QString md5Of(const QString &path)
{
    return qv::md5HexString(importtest::readAll(path));
}

TEST_F(ImportTest, ATextPDFIsStoredAsItIsWithItsValuesAndIsADuplicateThereafter)
{
    const QString path = item(QStringLiteral("invoice.pdf"));
    importtest::writeTextPDF(path, importtest::invoiceLines());
    auto session = std::make_shared<QVImportSession>();
    const auto operation = runFile(path, session);
    ASSERT_EQ(operation->outcome(), Outcome::Imported) << operation->errorMessage().toStdString();

    DocumentEntity *document = documentOf(operation);
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->isBusy());
    EXPECT_EQ(document->title(), QStringLiteral("invoice.pdf"));
    EXPECT_EQ(document->gross(), QVDecimal::fromString(QStringLiteral("119")));
    EXPECT_EQ(document->currencyCode(), QStringLiteral("EUR"));
    EXPECT_EQ(document->date().toLocalTime().date(), QDate(2024, 3, 12));
    EXPECT_FALSE(document->value(QStringLiteral("ocr")).toBool());
    EXPECT_EQ(document->value(QStringLiteral("importGroupDate")).toDateTime(), session->date());
    EXPECT_FALSE(document->originalFile());
    EXPECT_TRUE(document->value(QStringLiteral("urlString")).isNull());
    // Stored once, byte for byte, with the digest of what was written.
    const QString stored = storedPath(document->documentFile());
    EXPECT_EQ(md5Of(stored), md5Of(path));
    EXPECT_EQ(document->documentFile()->storage()->md5(), md5Of(path));
    ASSERT_EQ(document->documentFile()->references().size(), 1);
    EXPECT_EQ(document->documentFile()->references().first()->path(), path);
    EXPECT_EQ(session->importCount(), 1);
    EXPECT_TRUE(session->errorMessages().isEmpty());
    EXPECT_EQ(storedFiles().size(), 1);

    // Dropped again after the batch: known by its place; a copy under another name: known by its content.
    m_library->tempDuplicates().removeAllObjects();
    auto again = std::make_shared<QVImportSession>();
    EXPECT_EQ(runFile(path, again)->outcome(), Outcome::Duplicate);
    m_library->tempDuplicates().removeAllObjects();
    ASSERT_TRUE(QFile::copy(path, item(QStringLiteral("copy.pdf"))));
    EXPECT_EQ(runFile(item(QStringLiteral("copy.pdf")), again)->outcome(), Outcome::Duplicate);
    EXPECT_EQ(documents().size(), 1);
    EXPECT_EQ(again->importCount(), 0);
    // The twin is listed again under the new batch, marked as duplicate.
    EXPECT_EQ(document->value(QStringLiteral("statusCode")).toInt(), DocumentEntity::kDuplicateStatusCode);
    EXPECT_EQ(document->value(QStringLiteral("importGroupDate")).toDateTime(), again->date());
    EXPECT_EQ(DocumentInfo::infoObjectForKey(*document, QStringLiteral("duplicate")).toString(),
              item(QStringLiteral("copy.pdf")));
}

TEST_F(ImportTest, EightCharactersOfTextAreRecognisedByOCRNineAreNot)
{
    struct Row {
        const char *name;
        QString text;
        bool ocr;
    };
    const QList<Row> rows{{"8 characters", QStringLiteral("  ABCDEFGH  "), true},
                          {"9 characters", QStringLiteral("ABCDEFGHI"), false}};
    for (const Row &row : rows) {
        const QString path = item(QString::fromLatin1(row.name) + QStringLiteral(".pdf"));
        importtest::writeTextPDF(path, {row.text});
        const auto operation = runFile(path);
        ASSERT_EQ(operation->outcome(), Outcome::Imported) << row.name;
        DocumentEntity *document = documentOf(operation);
        EXPECT_EQ(document->value(QStringLiteral("ocr")).toBool(), row.ocr) << row.name;
        // Recognised by OCR: the searchable PDF is stored, the PDF as received beside it.
        EXPECT_EQ(document->originalFile() != nullptr, row.ocr) << row.name;
        EXPECT_EQ(md5Of(storedPath(document->documentFile())) == md5Of(path), !row.ocr) << row.name;
        if (row.ocr) {
            EXPECT_EQ(md5Of(storedPath(document->originalFile())), md5Of(path)) << row.name;
        }
    }
}

TEST_F(ImportTest, AScannedPDFIsStoredAsItsSearchablePDFWithTheScanBesideIt)
{
    const QString path = item(QStringLiteral("scan.pdf"));
    importtest::writeScannedPDF(path, importtest::invoiceLines());
    const auto operation = runFile(path);
    ASSERT_EQ(operation->outcome(), Outcome::Imported) << operation->errorMessage().toStdString();
    DocumentEntity *document = documentOf(operation);
    EXPECT_TRUE(document->value(QStringLiteral("ocr")).toBool());
    EXPECT_EQ(document->gross(), QVDecimal::fromString(QStringLiteral("119")));
    ASSERT_TRUE(document->originalFile());
    EXPECT_EQ(document->originalFile()->storage()->uti(), QStringLiteral("com.adobe.pdf"));
    EXPECT_EQ(md5Of(storedPath(document->originalFile())), md5Of(path));
    EXPECT_EQ(document->documentFile()->storage()->md5(), md5Of(storedPath(document->documentFile())));
    // The two files and nothing else: the scan written before its text was found missing is not left behind.
    EXPECT_EQ(storedFiles().size(), 2);
}

TEST_F(ImportTest, AFailedItemLeavesOneMessageNoDocumentAndCanBeHandedInAgain)
{
    const QString broken = item(QStringLiteral("broken.pdf"));
    importtest::writeBytes(broken, "%PDF-1.4 not really");
    auto session = std::make_shared<QVImportSession>();
    auto bytes = std::make_shared<QVImportOperation>();
    bytes->setLibrary(m_library);
    bytes->setImportSession(session);
    bytes->setImportData("%PDF-1.4 no title either", QVTypeIdentifier::PDF);
    run({fileOperation(broken, session), bytes});

    QStringList messages = session->errorMessages();
    messages.sort();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], QStringLiteral("Unknown: PDF corrupt!"));
    EXPECT_EQ(messages[1], QStringLiteral("broken.pdf: PDF corrupt!"));
    EXPECT_EQ(session->importCount(), 0);
    EXPECT_TRUE(documents().isEmpty());
    EXPECT_TRUE(storedFiles().isEmpty());
    // Its keys were given back: handed in again it is tried again, not skipped as a duplicate.
    EXPECT_EQ(runFile(broken)->outcome(), Outcome::Failed);

    // A file gone before it could be read fails with the reason, under its own name.
    const QString vanishing = item(QStringLiteral("vanishing.pdf"));
    importtest::writeTextPDF(vanishing, importtest::invoiceLines());
    auto gone = fileOperation(vanishing, session);
    gone->setCheckpointObserver([&](const QString &checkpoint) {
        if (checkpoint == QLatin1String("intake"))
            QFile::remove(vanishing);
    });
    run({gone});
    EXPECT_EQ(gone->outcome(), Outcome::Failed);
    EXPECT_TRUE(session->errorMessages().last().startsWith(QStringLiteral("vanishing.pdf: ")));
    EXPECT_TRUE(documents().isEmpty());
}

// A library renamed while its import ran (a file manager, a synced folder) was split: the records went with the
// package, the stored files into a half package made anew at the old path, and the import told of no error. Here the
// rename comes in the middle of the second of three items run one after the other: the first stays whole in the moved
// package, the second fails with the reason, the third ends at once with it, and nothing is made at the old path.
TEST_F(ImportTest, ALibraryRenamedDuringAnImportStaysWholeAndTheBatchStops)
{
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths.append(item(QStringLiteral("invoice-%1.pdf").arg(i)));
        importtest::writeTextPDF(paths.last(), {QStringLiteral("Rechnung %1 ueber %2,00 EUR").arg(i).arg(10 + i)});
    }
    const QString old = packagePath();
    const QString moved = packagePath(QStringLiteral("Moved.ordalo"));
    auto session = std::make_shared<QVImportSession>();
    QList<std::shared_ptr<QVImportOperation>> operations;
    for (const QString &path : std::as_const(paths)) {
        operations.append(fileOperation(path, session));
        // In this order, one after the other.
        if (operations.size() > 1)
            operations.last()->addDependency(operations[operations.size() - 2]);
    }
    operations[1]->setCheckpointObserver([&](const QString &checkpoint) {
        if (checkpoint == QLatin1String("intake"))
            ASSERT_TRUE(QDir().rename(old, moved));
    });
    run(operations);

    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_EQ(operations[0]->outcome(), Outcome::Imported);
    for (int i : {1, 2}) {
        EXPECT_EQ(operations[i]->outcome(), Outcome::Failed) << i;
        EXPECT_TRUE(operations[i]->errorMessage().contains(PackageFolder::movedText(old))) << i;
    }
    EXPECT_EQ(session->stopReason(), PackageFolder::movedText(old));
    EXPECT_EQ(session->importCount(), 1);
    // Every document of the store with its stored file, in the package that holds the store.
    const QList<DocumentEntity *> kept = documents();
    ASSERT_EQ(kept.size(), 1);
    // And no record of a file that was not stored.
    EXPECT_EQ(qv::count(*m_library->moc(), QStringLiteral("FileStorageEntity")), 1);
    EXPECT_EQ(qv::count(*m_library->moc(), QStringLiteral("FileEntity")), 1);
    const QString key = kept[0]->documentFile()->storage()->uid();
    EXPECT_EQ(QDir(moved + QStringLiteral("/Documents")).entryList(QDir::Files), QStringList{key});
    EXPECT_EQ(md5Of(moved + QStringLiteral("/Documents/") + key), md5Of(paths[0]));
}

QMutex s_logLock;
QStringList s_logLines;
void recordLog(qv::log::Level level, const char *, const QString &message)
{
    QMutexLocker locker(&s_logLock);
    s_logLines.append(QStringLiteral("%1 %2").arg(int(level)).arg(message));
}

// An empty file is bad input, not a fault of ours: whatever its type, it fails with the user's message that it is
// empty (not what the type's road would make of no bytes), leaves nothing, and the log has a plain error, no
// assertion with its backtrace.
TEST_F(ImportTest, AnEmptyItemFailsWithAPlainErrorAndNoAssertion)
{
    const struct {
        const char *file;
        const char *language;
        const char *message;
    } cases[] = {
        {"empty.pdf", "en", "empty.pdf: The file is empty."},   {"empty.png", "en", "empty.png: The file is empty."},
        {"empty.eml", "en", "empty.eml: The file is empty."},   {"leer.pdf", "de_DE", "leer.pdf: Die Datei ist leer."},
        {"leer.jpg", "de_DE", "leer.jpg: Die Datei ist leer."},
    };
    const auto english = qScopeGuard([] { qv::setLocalizationLanguage(QStringLiteral("en")); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // English has no table: its texts are the program's own.
        ASSERT_EQ(qv::setLocalizationLanguage(QString::fromLatin1(c.language)), qstrcmp(c.language, "en") != 0);
        const QString empty = item(QString::fromLatin1(c.file));
        importtest::writeBytes(empty, QByteArray());
        auto session = std::make_shared<QVImportSession>();
        s_logLines.clear();
        qv::log::setSink(&recordLog);
        const auto unhook = qScopeGuard([] { qv::log::setSink(nullptr); });
        run({fileOperation(empty, session)});
        qv::log::setSink(nullptr);

        EXPECT_EQ(session->errorMessages(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(documents().isEmpty());
        EXPECT_TRUE(storedFiles().isEmpty());
        QMutexLocker locker(&s_logLock);
        const QString log = s_logLines.join(QLatin1Char('\n'));
        EXPECT_FALSE(log.contains(QStringLiteral("assertion"))) << qPrintable(log);
        EXPECT_TRUE(log.contains(QStringLiteral("0 Nothing to import, the item is empty: ") +
                                 QUrl::fromLocalFile(empty).toDisplayString()))
            << qPrintable(log);
    }
}

TEST_F(ImportTest, ACancelAtAnyCheckpointLeavesNothingAndForgetsTheItem)
{
    // Eight characters of text: the item passes every checkpoint, the OCR ones included.
    const QString path = item(QStringLiteral("short.pdf"));
    importtest::writeTextPDF(path, {QStringLiteral("ABCDEFGH")});
    const QStringList checkpoints{QStringLiteral("intake"),    QStringLiteral("marked"),    QStringLiteral("extract"),
                                  QStringLiteral("extracted"), QStringLiteral("reextract"), QStringLiteral("values"),
                                  QStringLiteral("store")};
    for (const QString &at : checkpoints) {
        auto session = std::make_shared<QVImportSession>();
        auto operation = fileOperation(path, session);
        QStringList seen;
        QVImportOperation *raw = operation.get();
        operation->setCheckpointObserver([&seen, at, raw](const QString &checkpoint) {
            seen.append(checkpoint);
            if (checkpoint == at)
                raw->cancel();
        });
        run({operation});
        EXPECT_EQ(seen.last(), at);
        EXPECT_EQ(operation->outcome(), Outcome::Cancelled) << at.toStdString();
        EXPECT_TRUE(documents().isEmpty()) << at.toStdString();
        EXPECT_TRUE(storedFiles().isEmpty()) << at.toStdString();
        EXPECT_EQ(session->importCount(), 0) << at.toStdString();
        EXPECT_TRUE(session->errorMessages().isEmpty()) << at.toStdString();
    }
    EXPECT_EQ(runFile(path)->outcome(), Outcome::Imported);
}

TEST_F(ImportTest, DeleteAfterImportMovesOnlyMarkedItemsWhoseDocumentsStillExist)
{
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toLocal8Bit());
    const QStringList names{QStringLiteral("marked.pdf"), QStringLiteral("unmarked.pdf"),
                            QStringLiteral("deleted.pdf")};
    for (int i = 0; i < names.size(); ++i)
        importtest::writeTextPDF(item(names[i]), {QStringLiteral("Beleg Nummer %1 ueber 10,00 EUR").arg(i)});
    importtest::writeBytes(item(QStringLiteral("failing.pdf")), "%PDF-1.4 broken");
    auto session = std::make_shared<QVImportSession>();
    QList<std::shared_ptr<QVImportOperation>> operations;
    for (const QString &name : {names[0], names[1], names[2], QStringLiteral("failing.pdf")}) {
        operations.append(fileOperation(item(name), session));
        operations.last()->setDeleteAfterImport(name != names[1]);
    }
    run(operations);
    ASSERT_EQ(session->importCount(), 3);
    // The user deletes one document before its file's move is due.
    DocumentEntity *deleted = documentOf(operations[2]);
    m_library->moc()->deleteObject(deleted);
    // The moves are due two seconds after their items ended, on timers made before this one: it fires after them
    // (its own due time later than theirs by more than a coarse timer's slack), however busy the machine.
    bool movesDue = false;
    QTimer::singleShot(2500, Qt::PreciseTimer, [&movesDue] { movesDue = true; });
    ASSERT_TRUE(testsupport::waitUntil([&movesDue] { return movesDue; }));

    EXPECT_FALSE(QFile::exists(item(names[0])));
    EXPECT_TRUE(QFile::exists(QVTrash::homeTrashPath() + QStringLiteral("/files/marked.pdf")));
    EXPECT_TRUE(QFile::exists(item(names[1])));
    EXPECT_TRUE(QFile::exists(item(names[2])));
    EXPECT_TRUE(QFile::exists(item(QStringLiteral("failing.pdf"))));
}

TEST_F(ImportTest, AReplacementKeepsTheDocumentsValuesAndAReanalysisRecognisesThemAgain)
{
    const QString first = item(QStringLiteral("first.pdf"));
    importtest::writeTextPDF(first, importtest::invoiceLines());
    const auto imported = runFile(first);
    ASSERT_EQ(imported->outcome(), Outcome::Imported);
    DocumentEntity *document = documentOf(imported);
    const QString firstStored = storedPath(document->documentFile());

    const QString second = item(QStringLiteral("second.pdf"));
    importtest::writeTextPDF(second, {QStringLiteral("Korrigierte Rechnung"), QStringLiteral("Datum: 01.07.2025"),
                                      QStringLiteral("Gesamtbetrag 500,00 USD")});
    auto replacement = fileOperation(second, std::make_shared<QVImportSession>());
    replacement->setObjectID(document->objectID());
    run({replacement});
    ASSERT_EQ(replacement->outcome(), Outcome::Imported) << replacement->errorMessage().toStdString();
    EXPECT_EQ(documents().size(), 1);
    EXPECT_EQ(document->gross(), QVDecimal::fromString(QStringLiteral("119")));
    EXPECT_EQ(document->date().toLocalTime().date(), QDate(2024, 3, 12));
    EXPECT_TRUE(document->value(QStringLiteral("content")).toString().contains(QStringLiteral("Korrigierte")));
    EXPECT_EQ(md5Of(storedPath(document->documentFile())), md5Of(second));
    EXPECT_TRUE(QFile::exists(firstStored)); // the earlier stored file stays in the package

    DocumentFiles::resetForRescan(*document);
    document->setBusy(true);
    testsupport::waitUntil([&] { return !m_library->moc()->hasChanges(); });
    auto reanalysis = std::make_shared<QVImportOperation>();
    reanalysis->setLibrary(m_library);
    reanalysis->setObjectID(document->objectID());
    run({reanalysis});
    ASSERT_EQ(reanalysis->outcome(), Outcome::Imported) << reanalysis->errorMessage().toStdString();
    EXPECT_FALSE(document->isBusy());
    EXPECT_EQ(document->gross(), QVDecimal::fromString(QStringLiteral("500")));
    EXPECT_EQ(document->currencyCode(), QStringLiteral("USD"));
    EXPECT_EQ(document->date().toLocalTime().date(), QDate(2025, 7, 1));
    EXPECT_EQ(md5Of(storedPath(document->documentFile())), md5Of(second));
}

} // namespace
