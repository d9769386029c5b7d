// Document info files and their cache, the default IBAN, the document's files, unique export names, the reset before a
// new analysis, and the texts of the info files that stored files brought back are matched against.
#include "model/DocumentInfo.h"
#include "model/BankEntity.h"
#include "model/BroughtBackFiles.h"
#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVStorage.h"
#include "model/SampleDocuments.h"
#include "model/TaxValueEntity.h"

#include "recognition/QVFoundDate.h"

#include "values/templates/QVToken.h"

#include "platform/plist/QVKeyedArchiver.h"
#include "tests/support/TestValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The info object used throughout these tests. Its "info" map holds one bank with an IBAN, which
// the IBAN-default and metaData tests read. "duplicate" is a plain string entry.
const QVariantMap kInfo{
    {QStringLiteral("info"),
     QVariantMap{{QStringLiteral("banks"),
                  QVariantList{QVariantMap{{QStringLiteral("iban"), QStringLiteral("DE02120300000000202051")}}}}}},
    {QStringLiteral("duplicate"), QStringLiteral("Same as RE-1")}};

// Two lines the classifier takes as the sender's mark.
const QString kLetterhead = QStringLiteral("ACME Corporation Limited\nInvoice for services rendered\n");

// Same setup as the assignment fixture. TearDown clears the DocumentInfo cache, which outlives
// each store.
class DocumentInfoTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_store.isValid()) << m_store.error().toStdString(); }
    void TearDown() override { DocumentInfo::clearCache(); }

    DocumentEntity *document(const QString &title = QStringLiteral("Doc"))
    {
        auto *document = qv::makeWithMOC<DocumentEntity>(m_store.context());
        document->setTitle(title);
        return document;
    }
    // The expected location is worked out here from the package folder, separately from
    // DocumentInfo, so the tests can check infoFilePath against it.
    QString infoPath(const DocumentEntity &document) const
    {
        return QDir(m_store.packageFolder()).filePath(QStringLiteral("Infos/%1.plist").arg(document.uid()));
    }

    SampleDocuments m_store;
};

// Clearing the cache after the write forces the next read to go to the file. Equality then proves
// the round trip through the keyed archive.
TEST_F(DocumentInfoTest, WrittenAsKeyedArchiveAndReadBackFromTheFile)
{
    auto *doc = document();
    DocumentInfo::setInfoObject(*doc, kInfo);
    ASSERT_EQ(DocumentInfo::infoFilePath(*doc), infoPath(*doc));
    ASSERT_TRUE(QFile::exists(infoPath(*doc)));
    DocumentInfo::clearCache();
    EXPECT_EQ(DocumentInfo::infoObject(*doc), kInfo);
    EXPECT_EQ(DocumentInfo::infoObjectForKey(*doc, QStringLiteral("duplicate")).toString(),
              QStringLiteral("Same as RE-1"));
}

// A write of an info file is noted in flight while something may still drop its document without removing the file:
// before its record is saved, and while an import holds it (busy as saved or as here), which may find it a duplicate
// and drop it after its record was saved: the note outlives that drop, and the next open removes the file. A write for
// a saved document no import holds leaves no note and takes away one an earlier write left: a note kept until the next
// open made a repair take the document for a killed import's debris and count it lost nowhere.
TEST_F(DocumentInfoTest, AWriteIsNotedInFlightOnlyWhileSomethingMayStillDropItsDocument)
{
    // An ASSERT inside a lambda returns only from the lambda. Callers therefore wrap the setup in
    // ASSERT_NO_FATAL_FAILURE.
    const auto save = [this] { ASSERT_TRUE(m_store.save()) << m_store.error().toStdString(); };
    // before puts the document into a state before the write. noted says whether its uid must
    // appear in uidsInFlight after the write.
    struct Case {
        const char *name;
        std::function<void(DocumentEntity &)> before; // once the document is made
        bool noted;
    };
    const Case cases[] = {
        {"not saved yet", [](DocumentEntity &) {}, true},
        {"saved, its import under way",
         [&](DocumentEntity &doc) {
             doc.setBusy(true);
             save();
         },
         true},
        {"saved, its import's end not saved yet",
         [&](DocumentEntity &doc) {
             // busy is set back to false but not saved, so the saved record still shows the import
             // under way and the write is noted.
             doc.setBusy(true);
             save();
             doc.setBusy(false);
         },
         true},
        {"saved, no import holds it", [&](DocumentEntity &) { save(); }, false},
        {"saved after its import, noted by a write during it",
         [&](DocumentEntity &doc) {
             // The write during the import leaves a note. After the import's end is saved, the
             // write below must take that note away.
             doc.setBusy(true);
             save();
             DocumentInfo::setInfoObject(doc, kInfo);
             doc.setBusy(false);
             save();
         },
         false},
    };
    // Each case uses a new document titled by the case name. SCOPED_TRACE names the case in any
    // failure.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *doc = document(QString::fromLatin1(c.name));
        const QString uid = doc->uid();
        ASSERT_NO_FATAL_FAILURE(c.before(*doc));
        // The value comes before the key: the case name is stored under "duplicate".
        DocumentInfo::setInfoObjectForKey(*doc, QString::fromLatin1(c.name), QStringLiteral("duplicate"));
        EXPECT_TRUE(QFile::exists(infoPath(*doc)));
        EXPECT_EQ(DocumentInfo::uidsInFlight(m_store.packageFolder()).contains(uid), c.noted);
        // Only noted cases go on to the drop.
        if (!c.noted)
            continue;
        // Dropped as an import drops it: the note is there still once the drop is saved.
        m_store.context().deleteObject(doc);
        ASSERT_NO_FATAL_FAILURE(save());
        EXPECT_TRUE(DocumentInfo::uidsInFlight(m_store.packageFolder()).contains(uid));
    }
}

// The fourth argument receives the write as a function. Counting the calls and checking for the
// file before write() runs shows the file appears only inside that call, exactly once.
TEST_F(DocumentInfoTest, TheFileIsWrittenInsideTheCallersDiskWait)
{
    // An import item waits for the disk without its lane: the file is there once the wait has run, not before.
    auto *doc = document();
    int waits = 0;
    bool existedBefore = true;
    DocumentInfo::setInfoObjectForKey(*doc, kInfo, QStringLiteral("info"), [&](const std::function<void()> &write) {
        ++waits;
        existedBefore = QFile::exists(infoPath(*doc));
        write();
    });
    EXPECT_EQ(waits, 1);
    EXPECT_FALSE(existedBefore);
    DocumentInfo::clearCache();
    // Read back from the file after clearing the cache, the entry under "info" is the whole kInfo
    // map that was passed as the value.
    EXPECT_EQ(DocumentInfo::infoObjectForKey(*doc, QStringLiteral("info")).toMap(), kInfo);
}

TEST_F(DocumentInfoTest, TheWriteMayRunLaterOnAnotherThread)
{
    // An import item keeps the write and has a pool thread run it after the call returned: it holds what it writes.
    auto *doc = document();
    // The write is kept instead of run, so the call returns with nothing on disk.
    std::function<void()> kept;
    DocumentInfo::setInfoObjectForKey(*doc, kInfo, QStringLiteral("info"),
                                      [&](const std::function<void()> &write) { kept = write; });
    ASSERT_TRUE(kept);
    EXPECT_FALSE(QFile::exists(infoPath(*doc)));
    // Joining before reading makes sure the write on the other thread has finished.
    std::thread([&kept] { kept(); }).join();
    DocumentInfo::clearCache();
    EXPECT_EQ(DocumentInfo::infoObjectForKey(*doc, QStringLiteral("info")).toMap(), kInfo);
}

// A QVFoundDate wrapped by variantWithFoundElement survives the archive round trip and comes back
// as the same type. Its string and its UTC date are compared; the page is set but not checked.
TEST_F(DocumentInfoTest, FoundElementsOfTheRecognitionResultComeBack)
{
    auto found = std::make_shared<QVFoundDate>();
    found->string = QStringLiteral("05.03.2024");
    found->date = QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC);
    found->page = 1;
    auto *doc = document();
    DocumentInfo::setInfoObject(
        *doc, QVariantMap{
                  {QStringLiteral("info"), QVariantMap{{QStringLiteral("date"), qv::variantWithFoundElement(found)}}}});
    ASSERT_TRUE(QFile::exists(infoPath(*doc)));
    DocumentInfo::clearCache();
    const QVariantMap recognition = DocumentInfo::infoObjectForKey(*doc, QStringLiteral("info")).toMap();
    const auto back =
        std::dynamic_pointer_cast<QVFoundDate>(qv::foundElement(recognition.value(QStringLiteral("date"))));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->string, found->string);
    EXPECT_EQ(back->date, found->date);
}

// With no info file, an archived map in the document's keyValueData attribute is read as its info.
// The next setInfoObject writes the file and clears the attribute.
TEST_F(DocumentInfoTest, LegacyKeyValueDataIsReadAndDroppedOnTheNextWrite)
{
    auto *doc = document();
    doc->setValue(QStringLiteral("keyValueData"), QVKeyedArchiver::archivedData(kInfo));
    EXPECT_EQ(DocumentInfo::infoObject(*doc), kInfo);
    EXPECT_FALSE(QFile::exists(infoPath(*doc)));
    DocumentInfo::setInfoObject(*doc, kInfo);
    EXPECT_FALSE(doc->value(QStringLiteral("keyValueData")).isValid());
    EXPECT_TRUE(QFile::exists(infoPath(*doc)));
}

TEST_F(DocumentInfoTest, NilDeletesTheFileAndRecomputesMetaData)
{
    auto *doc = document();
    doc->setValue(QStringLiteral("content"), kLetterhead);
    DocumentInfo::setInfoObject(*doc, kInfo);
    // With an IBAN in the recognition result the IBAN is the mark.
    EXPECT_TRUE(doc->value(QStringLiteral("metaData")).toString().contains(QStringLiteral("de02120300000000202051")));
    // Setting nullopt removes the info and its file and recomputes metaData as the plain token
    // string from the content, which no longer holds the IBAN.
    DocumentInfo::setInfoObject(*doc, std::nullopt);
    EXPECT_FALSE(DocumentInfo::infoObject(*doc).has_value());
    EXPECT_FALSE(QFile::exists(infoPath(*doc)));
    EXPECT_EQ(doc->value(QStringLiteral("metaData")).toString(), DocumentInfo::tokenString(*doc));
    EXPECT_FALSE(doc->value(QStringLiteral("metaData")).toString().contains(QStringLiteral("de02")));

    // Setting one key when no info exists makes a map with that key only.
    DocumentInfo::setInfoObjectForKey(*doc, true, QStringLiteral("forceOCR"));
    EXPECT_EQ(DocumentInfo::infoObject(*doc), (QVariantMap{{QStringLiteral("forceOCR"), true}}));
}

// The file is deleted behind the cache. Removing an absent key still rewrites the info from the
// cache, so after the cache is cleared the file holds kInfo again.
TEST_F(DocumentInfoTest, RemovingAMissingKeyRewritesTheInfoUnchanged)
{
    auto *doc = document();
    DocumentInfo::setInfoObject(*doc, kInfo);
    QFile::remove(infoPath(*doc));
    DocumentInfo::setInfoObjectForKey(*doc, QVariant(), QStringLiteral("absent"));
    DocumentInfo::clearCache();
    EXPECT_EQ(DocumentInfo::infoObject(*doc), kInfo);
}

TEST_F(DocumentInfoTest, UnreadableFilesReadAsNoInfo)
{
    auto *doc = document();
    // No info file has been written for this document, so the folder is made before the test bytes
    // are written.
    QDir(m_store.packageFolder()).mkpath(QStringLiteral("Infos"));
    // Three unreadable cases: empty bytes, bytes that are no archive, and an archive of a string
    // instead of a map.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("not an archive"),
                                    QVKeyedArchiver::archivedData(QStringLiteral("a text, not a dictionary"))}) {
        QFile file(infoPath(*doc));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        DocumentInfo::clearCache();
        EXPECT_FALSE(DocumentInfo::infoObject(*doc).has_value()) << bytes.constData();
    }
}

// Info files of any size were read whole (up to 64 MB each) and two thousand of them kept: a file beyond the limit
// reads as no info, and the cache holds infos by their bytes, so two large ones do not stay side by side.
TEST_F(DocumentInfoTest, AnInfoFileBeyondTheLimitIsNotReadAndTheCacheCountsBytes)
{
    const qint64 saved = DocumentInfo::maxInfoBytes();
    // The scope guard restores the limit even if a fatal assertion returns early.
    const auto restore = qScopeGuard([saved] { DocumentInfo::setMaxInfoBytes(saved); });
    auto *doc = document();
    const QVariantMap large{{QStringLiteral("info"), QVariantMap{{QStringLiteral("text"), QString(5000, u'x')}}}};
    DocumentInfo::setInfoObject(*doc, large);
    const qint64 bytes = QFileInfo(infoPath(*doc)).size();
    // A limit equal to the file size still reads and one byte less does not, so the limit is
    // inclusive.
    for (const qint64 limit : {bytes, bytes - 1}) {
        DocumentInfo::setMaxInfoBytes(limit);
        DocumentInfo::clearCache();
        EXPECT_EQ(DocumentInfo::infoObject(*doc).has_value(), limit >= bytes) << limit;
    }
    DocumentInfo::setMaxInfoBytes(saved);

    // Each of these is more than half of what the cache holds: the second drives the first out.
    const QString text(20 * 1024 * 1024, u't');
    auto *first = document(QStringLiteral("First"));
    auto *second = document(QStringLiteral("Second"));
    for (DocumentEntity *each : {first, second})
        DocumentInfo::setInfoObject(*each,
                                    QVariantMap{{QStringLiteral("info"), QVariantMap{{QStringLiteral("text"), text}}}});
    // With both files gone, infos can only come from the cache. The first is no longer there,
    // while the second comes back with its full text.
    QFile::remove(infoPath(*first));
    QFile::remove(infoPath(*second));
    EXPECT_FALSE(DocumentInfo::infoObject(*first).has_value());
    EXPECT_EQ(DocumentInfo::recognisedText(DocumentInfo::infoObject(*second)).size(), text.size());
}

TEST_F(DocumentInfoTest, AUidThatIsNoPlainNameNeverReachesAPath)
{
    // Each uid is a parent reference or holds a separator. Each gives an empty infoFilePath, and
    // neither path checked below is created.
    for (const QString &uid : {QStringLiteral("../../escaped"), QStringLiteral(".."), QStringLiteral("a/b")}) {
        auto *doc = document();
        doc->setUid(uid);
        DocumentInfo::setInfoObject(*doc, kInfo);
        EXPECT_TRUE(DocumentInfo::infoFilePath(*doc).isEmpty()) << uid.toStdString();
    }
    EXPECT_FALSE(QFile::exists(QDir(m_store.packageFolder()).filePath(QStringLiteral("../escaped.plist"))));
    EXPECT_FALSE(QFile::exists(QDir(m_store.packageFolder()).filePath(QStringLiteral("Infos/a/b.plist"))));
}

// Two stores are given the same uid. Each library gets its own cache entry, so each document reads
// back its own value.
TEST(DocumentInfoCache, IsKeyedByLibraryAndUid)
{
    auto first = std::make_unique<SampleDocuments>();
    auto second = std::make_unique<SampleDocuments>();
    auto *a = qv::makeWithMOC<DocumentEntity>(first->context());
    auto *b = qv::makeWithMOC<DocumentEntity>(second->context());
    b->setUid(a->uid());
    DocumentInfo::setInfoObject(*a, QVariantMap{{QStringLiteral("duplicate"), QStringLiteral("first")}});
    DocumentInfo::setInfoObject(*b, QVariantMap{{QStringLiteral("duplicate"), QStringLiteral("second")}});
    EXPECT_EQ(DocumentInfo::infoObjectForKey(*a, QStringLiteral("duplicate")).toString(), QStringLiteral("first"));
    EXPECT_EQ(DocumentInfo::infoObjectForKey(*b, QStringLiteral("duplicate")).toString(), QStringLiteral("second"));

    // Closing a library drops its entries only: a changed file shows, the other library keeps its cache.
    QFile::remove(DocumentInfo::infoFilePath(*a));
    QFile::remove(DocumentInfo::infoFilePath(*b));
    // Only the first library's entries are dropped. With both files removed, the first reads
    // nothing while the second is still served from the cache.
    DocumentInfo::clearCache(qv::databaseURLString(first->context()));
    EXPECT_FALSE(DocumentInfo::infoObject(*a).has_value());
    EXPECT_TRUE(DocumentInfo::infoObject(*b).has_value());
}

// The IBAN recognised in the info wins over the document's bank. An empty banks list in the info
// falls back to the bank's IBAN, and with no banks at all the result is a null string.
TEST_F(DocumentInfoTest, IbanDefaultPrefersTheRecognisedIban)
{
    auto *doc = document();
    auto *bank = qv::makeWithMOC<BankEntity>(m_store.context());
    bank->setIban(QStringLiteral("GB33BUKB20201555555555"));
    doc->addToMany(QStringLiteral("banks"), bank);
    DocumentInfo::setInfoObject(*doc, kInfo);
    EXPECT_EQ(DocumentInfo::ibanDefault(*doc), QStringLiteral("DE02120300000000202051"));
    DocumentInfo::setInfoObject(
        *doc, QVariantMap{{QStringLiteral("info"), QVariantMap{{QStringLiteral("banks"), QVariantList()}}}});
    EXPECT_EQ(DocumentInfo::ibanDefault(*doc), QStringLiteral("GB33BUKB20201555555555"));
    doc->setToMany(QStringLiteral("banks"), {});
    EXPECT_TRUE(DocumentInfo::ibanDefault(*doc).isNull());
}

TEST_F(DocumentInfoTest, PdfFilePathOnlyForAStoredPdf)
{
    auto *doc = document();
    // The stored file is a PNG. filePath and fileURL point at it, but pdfFilePath is null and
    // originalFileURL is empty.
    auto *storage = FileStorageEntity::make(m_store.context(), QStringLiteral("public.png"));
    QFile out(QVStorage(m_store.packageFolder()).storagePathForKey(storage->uid()));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("png");
    out.close();
    auto *file = qv::makeWithMOC<FileEntity>(m_store.context());
    file->setStorage(storage);
    doc->setToOne(QStringLiteral("documentFile"), file);
    EXPECT_EQ(DocumentFiles::filePath(*doc), out.fileName());
    EXPECT_EQ(DocumentFiles::fileURL(*doc), QUrl::fromLocalFile(out.fileName()));
    EXPECT_TRUE(DocumentFiles::pdfFilePath(*doc).isNull());
    EXPECT_TRUE(DocumentFiles::originalFileURL(*doc).isEmpty());
    // With the stored file gone, filePath turns null, so it names only a file that exists.
    QFile::remove(out.fileName());
    EXPECT_TRUE(DocumentFiles::filePath(*doc).isNull());
}

// Export names: the template is the document's title.
class ExportNames : public DocumentInfoTest {
protected:
    // The export pattern holds one title token, so each export name comes from the document's
    // title.
    void SetUp() override
    {
        DocumentInfoTest::SetUp();
        m_store.library().settings.insert(
            QStringLiteral("exportPattern"),
            QVariantList{QVToken::toVariant(QVToken::make<QVToken>(QStringLiteral("Title"), QStringLiteral("title")))});
    }
    // withoutFolder true drops the folder part of each name.
    QStringList names(const QStringList &titles, bool withoutFolder)
    {
        QList<DocumentEntity *> documents;
        for (const QString &title : titles)
            documents.append(document(title));
        return DocumentFiles::uniquePromisedFileNames(documents, withoutFolder);
    }
};

// Repeats within one call are numbered from 2: "Amazon.pdf", "Amazon 2.pdf", "Amazon 3.pdf". The
// folder "2018/" is dropped or kept as asked.
TEST_F(ExportNames, AreNumberedWithinOneCall)
{
    const QStringList three{QStringLiteral("Amazon"), QStringLiteral("Amazon"), QStringLiteral("Amazon")};
    EXPECT_EQ(names(three, true), (QStringList{QStringLiteral("Amazon.pdf"), QStringLiteral("Amazon 2.pdf"),
                                               QStringLiteral("Amazon 3.pdf")}));
    const QStringList folders{QStringLiteral("2018/Amazon"), QStringLiteral("2018/Amazon"),
                              QStringLiteral("2018/Amazon")};
    EXPECT_EQ(names(folders, true), (QStringList{QStringLiteral("Amazon.pdf"), QStringLiteral("Amazon 2.pdf"),
                                                 QStringLiteral("Amazon 3.pdf")}));
    EXPECT_EQ(names(folders, false),
              (QStringList{QStringLiteral("2018/Amazon.pdf"), QStringLiteral("2018/Amazon 2.pdf"),
                           QStringLiteral("2018/Amazon 3.pdf")}));
}

// Names are compared without case. "amazon" clashes with "Amazon.pdf" and becomes "amazon 2.pdf".
// "AMAZON 2" then clashes with that name and becomes "AMAZON 2 2.pdf". The last "Amazon" takes
// "Amazon 3.pdf".
TEST_F(ExportNames, DifferOnCaseInsensitiveVolumesToo)
{
    // "amazon.pdf" overwrote "Amazon.pdf" on a case-insensitive volume.
    EXPECT_EQ(names({QStringLiteral("Amazon"), QStringLiteral("amazon"), QStringLiteral("AMAZON 2"),
                     QStringLiteral("Amazon")},
                    true),
              (QStringList{QStringLiteral("Amazon.pdf"), QStringLiteral("amazon 2.pdf"),
                           QStringLiteral("AMAZON 2 2.pdf"), QStringLiteral("Amazon 3.pdf")}));
}

TEST_F(ExportNames, OnlyTheLastCallCounts)
{
    auto *a = document(QStringLiteral("Amazon"));
    auto *b = document(QStringLiteral("Amazon"));
    auto *c = document(QStringLiteral("Amazon"));
    // promisedFileName gives the name from the last call. c was not in this call and keeps the
    // plain name.
    DocumentFiles::uniquePromisedFileNames({a, b}, false);
    EXPECT_EQ(DocumentFiles::promisedFileName(*b), QStringLiteral("Amazon 2.pdf"));
    EXPECT_EQ(DocumentFiles::promisedFileName(*c), QStringLiteral("Amazon.pdf"));
    // A call with only c drops b's numbered name, so b goes back to "Amazon.pdf".
    DocumentFiles::uniquePromisedFileNames({c}, false);
    EXPECT_EQ(DocumentFiles::promisedFileName(*b), QStringLiteral("Amazon.pdf"));
}

TEST_F(ExportNames, FallbackAndPdfEnding)
{
    // A ".PDF" ending is removed without regard to case. Leading "../" parts are removed, leaving
    // "etc/passwd". With no pattern a fixed fallback name is used.
    EXPECT_EQ(DocumentFiles::promisedFileNameTorso(*document(QStringLiteral("Scan.PDF"))), QStringLiteral("Scan"));
    EXPECT_EQ(DocumentFiles::promisedFileNameTorso(*document(QStringLiteral("../../etc/passwd"))),
              QStringLiteral("etc/passwd"));
    m_store.library().settings.remove(QStringLiteral("exportPattern"));
    EXPECT_EQ(DocumentFiles::promisedFileNameTorso(*document()), QStringLiteral("ordalo-export"));
}

// The reset clears every field set above. It deletes the tax value objects from the store, not
// just the links, and sets the currency back to EUR. It removes the info, its file and the
// content.
TEST_F(DocumentInfoTest, ResetForRescanClearsTheAnalysis)
{
    auto *doc = document();
    doc->setCurrencyCode(QStringLiteral("USD"));
    doc->setGross(QVDecimal::fromString(u"119"));
    doc->setTaxForRate(QVDecimal::fromString(u"19"), QVDecimal::fromString(u"19"));
    doc->setValue(QStringLiteral("ocr"), true);
    doc->setValue(QStringLiteral("content"), kLetterhead);
    doc->setDate(QDateTime::currentDateTimeUtc());
    auto *bank = qv::makeWithMOC<BankEntity>(m_store.context());
    doc->addToMany(QStringLiteral("banks"), bank);
    DocumentInfo::setInfoObject(*doc, kInfo);
    DocumentFiles::resetForRescan(*doc);
    EXPECT_FALSE(doc->gross().has_value());
    EXPECT_TRUE(doc->taxValues().isEmpty());
    EXPECT_EQ(qv::count(m_store.context(), TaxValueEntity::entityName()), 0);
    EXPECT_FALSE(doc->value(QStringLiteral("ocr")).toBool());
    EXPECT_FALSE(doc->date().isValid());
    EXPECT_EQ(doc->currencyCode(), QStringLiteral("EUR"));
    EXPECT_TRUE(doc->banks().isEmpty());
    EXPECT_FALSE(DocumentInfo::infoObject(*doc).has_value());
    EXPECT_FALSE(QFile::exists(infoPath(*doc)));
    EXPECT_FALSE(doc->value(QStringLiteral("content")).isValid());
}

// uidsWithText returns the uids whose info text matches. The second document's info file is moved
// outside the package to serve as a foreign file.
TEST_F(DocumentInfoTest, StoredFilesBroughtBackMatchTheTextsOfThePackagesOwnInfoFilesOnly)
{
    // A package from elsewhere may hold a link at "Infos" or inside it: neither is followed, and no info file
    // elsewhere lends its text to a file brought back.
    const auto withText = [this](const QString &text) {
        auto *doc = document();
        DocumentInfo::setInfoObject(*doc,
                                    QVariantMap{{QStringLiteral("info"), QVariantMap{{QStringLiteral("text"), text}}}});
        return doc;
    };
    const QString own = withText(QStringLiteral("Invoice 42"))->uid();
    const DocumentEntity *away = withText(QStringLiteral("Elsewhere"));
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString outside = elsewhere.filePath(QStringLiteral("away.plist"));
    ASSERT_TRUE(QFile::rename(infoPath(*away), outside));
    const QString infos = QDir(m_store.packageFolder()).filePath(QStringLiteral("Infos"));
    const auto found = [this](const QString &text) {
        return BroughtBackFiles(m_store.packageFolder()).uidsWithText(text);
    };

    EXPECT_EQ(found(QStringLiteral("Invoice 42")), QStringList{own});
    // A link inside Infos that points at the outside file is not followed.
    ASSERT_TRUE(QFile::link(outside, infos + QStringLiteral("/linked.plist")));
    EXPECT_EQ(found(QStringLiteral("Elsewhere")), QStringList()) << "a link inside Infos";
    ASSERT_TRUE(QFile::remove(infos + QStringLiteral("/linked.plist")));
    // Infos is moved aside so a link can take its name. The own file is no longer under Infos, so
    // even "Invoice 42" is not found through the link.
    ASSERT_TRUE(QDir().rename(infos, infos + QStringLiteral(" kept")));
    ASSERT_TRUE(QFile::link(elsewhere.path(), infos));
    EXPECT_EQ(found(QStringLiteral("Elsewhere")), QStringList()) << "Infos a link";
    EXPECT_EQ(found(QStringLiteral("Invoice 42")), QStringList()) << "Infos a link";
}

} // namespace
