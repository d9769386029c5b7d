// The document object: what it writes, how it reads back (currencies, links by id or title, tags, IBAN), assets
// read only from files beside the object, ids adopted only as short uids, the envelope, and a JSON round trip of
// a sample library into a new store.
#include "model/DocumentObject.h"
#include "model/BankEntity.h"
#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/SampleDocuments.h"
#include "model/SenderEntity.h"
#include "model/TagEntity.h"
#include "model/TaxValueEntity.h"

#include "kit/Digest.h"
#include "kit/QVFileManager.h"
#include "kit/QVJSON.h"
#include "tests/support/TestValues.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Fixture for the document object tests: each test gets a fresh SampleDocuments store and its own
// temporary asset folder, which is removed when the test ends, so files and objects never leak
// between tests.
class DocumentObjectTest : public testing::Test {
protected:
    // An ASSERT in SetUp stops the test before its body runs, so no test works on a store that
    // failed to open; the store's error text is printed with the failure.
    void SetUp() override { ASSERT_TRUE(m_store.isValid()) << m_store.error().toStdString(); }

    // The document is inserted into the store's context but not saved; tests that need it on disk
    // must save themselves.
    DocumentEntity *newDocument() { return qv::makeWithMOC<DocumentEntity>(m_store.context()); }
    // Builds a new document and fills it from the given object; with the default empty asset
    // folder, any asset named in the object is not read, as the last check of the asset test
    // shows.
    DocumentEntity *read(const QVariantMap &object, const QString &assetFolder = QString())
    {
        auto *document = newDocument();
        DocumentObject::fromJSONObject(*document, object, assetFolder);
        return document;
    }
    // Writes the bytes below the temporary asset folder and returns the absolute path, so rows can
    // refer to the file either by this path or by the relative name.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(m_assets.path()).filePath(name);
        // Names such as "files/b.pdf" carry subfolders, so the parent folders are made first or
        // the open below would fail.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a helper that
        // returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    SampleDocuments m_store;
    QTemporaryDir m_assets;
};

// An untouched document still writes a 32-character id, isPaid as 0, an empty tags list, EUR in
// both amount blocks, an empty tax list and empty asset maps, while optional values are not
// written at all.
TEST_F(DocumentObjectTest, EmptyDocumentWritesTheBareKeys)
{
    const QVariantMap object = DocumentObject::toJSONObject(*newDocument());
    EXPECT_EQ(object.value(QStringLiteral("id")).toString().size(), 32);
    EXPECT_EQ(object.value(QStringLiteral("isPaid")), QVariant(0));
    EXPECT_EQ(object.value(QStringLiteral("tags")).toList(), QVariantList());
    EXPECT_TRUE(object.contains(QStringLiteral("title")));
    EXPECT_TRUE(object.value(QStringLiteral("dateAdded")).toDateTime().isValid());
    EXPECT_EQ(object.value(QStringLiteral("amounts")).toMap().value(QStringLiteral("currency")), QStringLiteral("EUR"));
    const QVariantMap original = object.value(QStringLiteral("amountsOriginal")).toMap();
    EXPECT_EQ(original.value(QStringLiteral("currency")), QStringLiteral("EUR"));
    EXPECT_EQ(original.value(QStringLiteral("taxDetails")).toList(), QVariantList());
    EXPECT_EQ(object.value(QStringLiteral("asset")).toMap(), QVariantMap());
    EXPECT_EQ(object.value(QStringLiteral("assetOriginal")).toMap(), QVariantMap());
    // contains() must be false: these keys are left out entirely, not written with an empty or
    // null value; the key name is streamed so a failure names it.
    for (const char *absent : {"category", "provider", "contact", "iban", "datePayment", "notes"})
        EXPECT_FALSE(object.contains(QString::fromLatin1(absent))) << absent;
    // With no title set, the writer falls back to a fixed export file name.
    EXPECT_EQ(object.value(QStringLiteral("exportFileName")), QStringLiteral("ordalo-export.pdf"));
}

TEST_F(DocumentObjectTest, PaidForeignExpenseReadsBack)
{
    auto *document = newDocument();
    document->setCurrencyCode(QStringLiteral("USD"));
    document->setGross(dec("119.99"));
    // One tax value of 19.16 at 19 percent; reading back must give exactly one tax value carrying
    // the document's own currency, USD.
    document->setTaxForRate(dec("19.16"), dec("19"));
    document->setExchangeRate(dec("0.9"));
    document->setAmount(dec("107.99"));
    const QDateTime paid(QDate(2024, 3, 6), QTime(9, 30), QTimeZone::utc());
    document->setPaymentDate(paid);
    // The plist form is written here, showing that the reader accepts it as well as the JSON form.
    const QVariantMap object = DocumentObject::toPlistObject(*document);
    // isPaid becomes 1 only because a payment date was set; the empty document above writes 0.
    EXPECT_EQ(object.value(QStringLiteral("isPaid")), QVariant(1));
    const QVariantMap amounts = object.value(QStringLiteral("amounts")).toMap();
    EXPECT_EQ(amounts.value(QStringLiteral("currency")), QStringLiteral("EUR"));
    EXPECT_EQ(amounts.value(QStringLiteral("gross")), QStringLiteral("107.99"));
    EXPECT_EQ(object.value(QStringLiteral("amountsOriginal")).toMap().value(QStringLiteral("gross")),
              QStringLiteral("119.99"));

    // The reader takes the document's currency and figures from amountsOriginal and the exchange
    // rate, not from the EUR block, so every original value comes back unchanged.
    DocumentEntity *copy = read(object);
    EXPECT_EQ(copy->currencyCode(), QStringLiteral("USD"));
    EXPECT_EQ(copy->gross(), dec("119.99"));
    EXPECT_EQ(copy->tax(), dec("19.16"));
    EXPECT_EQ(copy->exchangeRate(), dec("0.9"));
    EXPECT_EQ(copy->amount(), dec("107.99"));
    EXPECT_EQ(copy->paymentDate(), paid);
    ASSERT_EQ(copy->taxValues().size(), 1);
    EXPECT_EQ(copy->taxValues().first()->percent(), dec("19"));
    EXPECT_EQ(copy->taxValues().first()->currencyCode(), QStringLiteral("USD"));
}

// Lenient reading: "euro" is taken as EUR, a gross that is not a number is left unset, a timestamp
// keeps only its day at local midnight, and flags not given read as false.
TEST_F(DocumentObjectTest, ReaderConversions)
{
    DocumentEntity *euro =
        read({{QStringLiteral("amountsOriginal"), QVariantMap{{QStringLiteral("currency"), QStringLiteral("euro")},
                                                              {QStringLiteral("gross"), QStringLiteral("twelve")}}},
              {QStringLiteral("date"), QStringLiteral("2024-03-05T15:20:00.000Z")},
              {QStringLiteral("isCredit"), true}});
    EXPECT_EQ(euro->currencyCode(), QStringLiteral("EUR"));
    EXPECT_FALSE(euro->gross().has_value()); // not a number is never stored
    // 15:20 UTC on that day reads back as 00:00 local time: only the day of the date is kept.
    EXPECT_EQ(euro->date().toLocalTime().time(), QTime(0, 0));
    EXPECT_TRUE(euro->credit());
    EXPECT_FALSE(euro->value(QStringLiteral("confirmed")).toBool());
    EXPECT_FALSE(euro->isBusy());
    EXPECT_FALSE(euro->isArchived());
}

// Categories link by id first; if the id is unknown, by title, trimmed and compared without case;
// if neither matches, a new category is made with the given id, or with a fresh short uid when the
// id is not one.
TEST_F(DocumentObjectTest, LinksCategoriesByIdThenByTitle)
{
    auto *existing = CategoryEntity::make(m_store.context(), QStringLiteral("Travel"), false, QString());
    const QString uid = existing->uid();
    DocumentEntity *byId =
        read({{QStringLiteral("category"),
               QVariantMap{{QStringLiteral("id"), uid}, {QStringLiteral("title"), QStringLiteral("Other")}}}});
    EXPECT_EQ(byId->category(), existing);
    DocumentEntity *byTitle =
        read({{QStringLiteral("category"),
               QVariantMap{{QStringLiteral("id"), QStringLiteral("0123456789abcdef0123456789abcdef")},
                           {QStringLiteral("title"), QStringLiteral("  TRAVEL ")}}}});
    // "  TRAVEL " matches "Travel" once trimmed and compared without case, even though the id
    // points to no category.
    EXPECT_EQ(byTitle->category(), existing);
    // Linking by title must not overwrite the existing category's uid with the incoming id.
    EXPECT_EQ(existing->uid(), uid);
    DocumentEntity *created =
        read({{QStringLiteral("category"),
               QVariantMap{{QStringLiteral("id"), QStringLiteral("0123456789abcdef0123456789abcdef")},
                           {QStringLiteral("title"), QStringLiteral("Rent")}}}});
    ASSERT_TRUE(created->category());
    EXPECT_EQ(created->category()->uid(), QStringLiteral("0123456789abcdef0123456789abcdef"));
    DocumentEntity *badId =
        read({{QStringLiteral("category"), QVariantMap{{QStringLiteral("id"), QStringLiteral("../x")},
                                                       {QStringLiteral("title"), QStringLiteral("Fuel")}}}});
    ASSERT_TRUE(badId->category());
    // "../x" is not a short uid, so the new category gets a generated one instead.
    EXPECT_TRUE(DocumentObject::isShortUid(badId->category()->uid()));
}

// Tags may be given as plain strings or as maps with a title, and an empty string adds no tag; the
// provider map becomes the sender, and the IBAN becomes one bank that is written back under
// "iban".
TEST_F(DocumentObjectTest, TagsSendersAndIban)
{
    DocumentEntity *document =
        read({{QStringLiteral("tags"),
               QVariantList{QStringLiteral("Rent"), QVariantMap{{QStringLiteral("title"), QStringLiteral("Office")}},
                            QString()}},
              {QStringLiteral("contact"), QStringLiteral("Contact GmbH")},
              {QStringLiteral("provider"), QVariantMap{{QStringLiteral("title"), QStringLiteral("Provider AG")}}},
              {QStringLiteral("iban"), QStringLiteral("DE02120300000000202051")}});
    QStringList tags;
    for (const TagEntity *tag : document->tags())
        tags.append(tag->title());
    // The tag relation has no fixed order, so titles are sorted before they are compared.
    tags.sort();
    EXPECT_EQ(tags, (QStringList{QStringLiteral("Office"), QStringLiteral("Rent")}));
    ASSERT_TRUE(document->sender());
    EXPECT_EQ(document->sender()->title(), QStringLiteral("Provider AG"));
    ASSERT_EQ(document->banks().size(), 1);
    EXPECT_EQ(document->banks().first()->iban(), QStringLiteral("DE02120300000000202051"));
    EXPECT_EQ(DocumentObject::toJSONObject(*document).value(QStringLiteral("iban")),
              QStringLiteral("DE02120300000000202051"));
}

// A single comma-separated text is split into trimmed pieces; the empty piece is dropped and the
// repeated "Rent" gives one tag, so the result is Office and Rent.
TEST_F(DocumentObjectTest, TagsAsTextAndOutsideTypeNamesAreTakenSafely)
{
    // A text made one tag per character.
    DocumentEntity *tagged = read({{QStringLiteral("tags"), QStringLiteral("Rent, Office,, Rent")}});
    QStringList tags;
    for (const TagEntity *tag : tagged->tags())
        tags.append(tag->title());
    tags.sort();
    EXPECT_EQ(tags, (QStringList{QStringLiteral("Office"), QStringLiteral("Rent")}));

    // "ext" and "uti" later name files: only plain forms are kept.
    write(QStringLiteral("files/b.pdf"), "%PDF-1.4\n%%EOF\n");
    // kept is true only when both the type and the extension are stored exactly as given.
    struct Row {
        const char *name;
        QString uti;
        QString ext;
        bool kept;
    };
    const Row rows[] = {
        {"plain", QStringLiteral("com.adobe.pdf"), QStringLiteral("pdf"), true},
        {"path in the extension", QStringLiteral("com.adobe.pdf"), QStringLiteral("pdf/../../x"), false},
        {"slash in the type", QStringLiteral("../com.adobe.pdf"), QStringLiteral("pdf"), false},
    };
    // Every row reads the same file inside the asset folder, so a document file is always made;
    // only the stored type and extension differ from row to row.
    for (const Row &row : rows) {
        DocumentEntity *document =
            read({{QStringLiteral("asset"), QVariantMap{{QStringLiteral("url"), QStringLiteral("files/b.pdf")},
                                                        {QStringLiteral("uti"), row.uti},
                                                        {QStringLiteral("ext"), row.ext}}}},
                 m_assets.path());
        ASSERT_TRUE(document->documentFile()) << row.name;
        const FileStorageEntity *storage = document->documentFile()->storage();
        const bool kept = storage->value(QStringLiteral("extension")).toString() == row.ext &&
                          storage->value(QStringLiteral("uti")).toString() == row.uti;
        EXPECT_EQ(kept, row.kept) << row.name;
        // Whatever was passed in, the stored extension and type never contain a slash, since they
        // later name files.
        EXPECT_FALSE(storage->value(QStringLiteral("extension")).toString().contains(QLatin1Char('/'))) << row.name;
        EXPECT_FALSE(storage->value(QStringLiteral("uti")).toString().contains(QLatin1Char('/'))) << row.name;
    }
}

// The document's own IBAN, set after a bank with a different IBAN was added, is the one written;
// reading it into a duplicate and writing again gives the same value.
TEST_F(DocumentObjectTest, TheDocumentsOwnIbanWinsAndSurvivesADuplicate)
{
    auto *document = newDocument();
    auto *bank = qv::makeWithMOC<BankEntity>(m_store.context());
    bank->setIban(QStringLiteral("GB33BUKB20201555555555"));
    document->addToMany(QStringLiteral("banks"), bank);
    document->setIban(QStringLiteral("DE02120300000000202051"));
    const QVariantMap object = DocumentObject::toJSONObject(*document);
    EXPECT_EQ(object.value(QStringLiteral("iban")), QStringLiteral("DE02120300000000202051"));
    DocumentEntity *duplicate = read(object);
    EXPECT_EQ(duplicate->iban(), QStringLiteral("DE02120300000000202051"));
    EXPECT_EQ(DocumentObject::toJSONObject(*duplicate).value(QStringLiteral("iban")),
              object.value(QStringLiteral("iban")));
}

// Only a 32-character lowercase hex id is adopted; a path, upper case, a trailing slash, 31
// characters, a number and a null id all get a freshly made short uid instead.
TEST_F(DocumentObjectTest, OnlyShortUidsAreAdopted)
{
    struct Row {
        QVariant id;
        bool adopted;
    };
    for (const Row &row :
         {Row{QStringLiteral("0123456789abcdef0123456789abcdef"), true},
          Row{QStringLiteral("../../../../tmp/evil"), false},
          Row{QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), false},
          Row{QStringLiteral("0123456789abcdef0123456789abcdef/"), false},
          Row{QStringLiteral("0123456789abcdef0123456789abcde"), false}, Row{42, false}, Row{QVariant(), false}}) {
        DocumentEntity *document = DocumentObject::insertFromJSONObject(
            m_store.context(), {{QStringLiteral("id"), row.id}, {QStringLiteral("title"), QStringLiteral("x")}},
            QString());
        // An adopted row that still yields no document falls through to the ASSERT below and fails
        // there.
        if (row.adopted && document) {
            EXPECT_EQ(document->uid(), row.id.toString());
            continue;
        }
        ASSERT_TRUE(document) << row.id.toString().toStdString();
        EXPECT_NE(document->uid(), row.id.toString());
        EXPECT_TRUE(DocumentObject::isShortUid(document->uid()));
    }
    // A uid already there is skipped.
    EXPECT_FALSE(DocumentObject::insertFromJSONObject(
        m_store.context(), {{QStringLiteral("id"), QStringLiteral("0123456789abcdef0123456789abcdef")}}, QString()));
}

// An asset is copied into the store only when it resolves to an existing file below the object's
// folder, or to a file in another library's file store; web addresses, paths that lead out, links
// leading out, folders and missing files are refused.
TEST_F(DocumentObjectTest, AssetsOnlyFromFilesBelowTheObjectsFolderOrInALibrarysFileStore)
{
    const QByteArray pdf("%PDF-1.4\n% asset\n%%EOF\n");
    const QString inside = write(QStringLiteral("files/a.pdf"), pdf);
    QTemporaryDir elsewhere;
    const QString outside = QDir(elsewhere.path()).filePath(QStringLiteral("secret.pdf"));
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("secret");
    }
    // A symbolic link inside the folder that points outside it; the "link out of the folder" row
    // expects it to be refused.
    ASSERT_TRUE(QFile::link(outside, QDir(m_assets.path()).filePath(QStringLiteral("link.pdf"))));
    // Objects written by another library point at its file store; a "Documents" folder of no library is no store.
    const auto put = [&](const QString &relative, const QByteArray &bytes) {
        const QString path = QDir(elsewhere.path()).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    // The database file marks the first folder as a library, so its Documents subfolder counts as
    // a file store; the second folder has none, so its Documents folder is refused.
    put(QStringLiteral("Other.ordalo/Database.sqlite"), "store");
    const QString otherLibrary = put(QStringLiteral("Other.ordalo/Documents/0123.pdf"), pdf);
    const QString noLibrary = put(QStringLiteral("Plain/Documents/0123.pdf"), pdf);

    struct Row {
        const char *name;
        QString url;
        bool stored;
    };
    const QList<Row> rows{
        {"file URL below the folder", QUrl::fromLocalFile(inside).toString(), true},
        {"relative path below the folder", QStringLiteral("files/a.pdf"), true},
        {"web address", QStringLiteral("http://127.0.0.1:9/a.pdf"), false},
        {"file elsewhere", QUrl::fromLocalFile(outside).toString(), false},
        {"relative path up and out",
         QStringLiteral("../") + QFileInfo(elsewhere.path()).fileName() + QStringLiteral("/secret.pdf"), false},
        {"link out of the folder", QStringLiteral("link.pdf"), false},
        {"the folder itself", QUrl::fromLocalFile(m_assets.path()).toString(), false},
        {"missing file", QStringLiteral("files/none.pdf"), false},
        {"stored file of another library", QUrl::fromLocalFile(otherLibrary).toString(), true},
        {"Documents folder of no library", QUrl::fromLocalFile(noLibrary).toString(), false},
    };
    for (const Row &row : rows) {
        // The md5 "0000" and size 1 in the object are not taken: the checks below expect the
        // digest and size of the bytes actually copied.
        DocumentEntity *document =
            read({{QStringLiteral("asset"), QVariantMap{{QStringLiteral("url"), row.url},
                                                        {QStringLiteral("md5"), QStringLiteral("0000")},
                                                        {QStringLiteral("size"), 1},
                                                        {QStringLiteral("uti"), QStringLiteral("com.adobe.pdf")},
                                                        {QStringLiteral("ext"), QStringLiteral("pdf")}}}},
                 m_assets.path());
        EXPECT_EQ(document->documentFile() != nullptr, row.stored) << row.name;
        if (!row.stored || !document->documentFile())
            continue;
        const FileStorageEntity *storage = document->documentFile()->storage();
        EXPECT_EQ(storage->md5(), qv::md5HexString(pdf)) << row.name;
        EXPECT_EQ(storage->size().toLongLong(), pdf.size()) << row.name;
        // The stored file is named after its uid, which carries the pdf extension.
        EXPECT_TRUE(storage->uid().endsWith(QStringLiteral(".pdf")));
        // The bytes are read back from the store's own copy, not from the source file.
        QFile stored(DocumentFiles::filePath(*document));
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << row.name;
        EXPECT_EQ(stored.readAll(), pdf);
    }
    // Without a folder nothing is read at all.
    EXPECT_FALSE(
        read({{QStringLiteral("asset"), QVariantMap{{QStringLiteral("url"), QUrl::fromLocalFile(inside).toString()}}}})
            ->documentFile());
}

// The envelope names the API version, the type and, as its id, the database URL of the store,
// which stays the same from call to call; the creator follows the bundle name that is set.
TEST(DocumentObjectEnvelope, NamesTheStoreAndLeavesOutMissingValues)
{
    SampleDocuments store;
    qv::setBundleName(QString());
    const QVariantMap envelope = DocumentObject::apiEnvelope(store.context());
    EXPECT_EQ(envelope.value(QStringLiteral("apiVersion")), QStringLiteral("1.0"));
    EXPECT_EQ(envelope.value(QStringLiteral("type")), QStringLiteral("ordalo"));
    EXPECT_EQ(envelope.value(QStringLiteral("id")), qv::databaseURLString(store.context()));
    EXPECT_EQ(DocumentObject::apiEnvelope(store.context()).value(QStringLiteral("id")),
              envelope.value(QStringLiteral("id")));
    qv::setBundleName(QStringLiteral("Ordalo"));
    EXPECT_EQ(DocumentObject::apiEnvelope(store.context()).value(QStringLiteral("creator")), QStringLiteral("Ordalo"));
}

// Write the sample library's objects as JSON beside its store, read them into a new store, write again.
TEST(DocumentObjectRoundTrip, JsonIntoANewStoreGivesTheSameObjects)
{
    // Objects are written from a filled sample library and read into a second, empty one.
    auto source = std::make_unique<SampleDocuments>();
    ASSERT_TRUE(source->isValid());
    source->fill();
    QVariantList first;
    for (const DocumentEntity *document : source->documents())
        first.append(DocumentObject::toJSONObject(*document));
    // toJSONData returns an optional value; the ASSERT ensures it is set before it is
    // dereferenced.
    const auto json = qv::toJSONData(qv::jsonObject(first));
    ASSERT_TRUE(json);

    SampleDocuments copy;
    // The source's package folder is passed as the asset folder, so each asset path written by the
    // source resolves to a file in its store and is copied into the new one.
    for (const QVariant &object : qv::fromJSON(*json).toList())
        ASSERT_TRUE(DocumentObject::insertFromJSONObject(copy.context(), object.toMap(), source->packageFolder()));
    ASSERT_TRUE(copy.save()) << copy.error().toStdString();

    // Objects are keyed by id because the new store may list documents in a different order; the
    // ids match only because each sample id is adopted as a short uid.
    QHash<QString, QVariantMap> again;
    for (const DocumentEntity *document : copy.documents()) {
        const QVariantMap object = DocumentObject::toJSONObject(*document);
        again.insert(object.value(QStringLiteral("id")).toString(), object);
    }
    // Equal counts mean every object was inserted under its own id and none collided.
    ASSERT_EQ(again.size(), first.size());
    for (const QVariant &object : first) {
        const QVariantMap a = object.toMap();
        const QVariantMap b = again.value(a.value(QStringLiteral("id")).toString());
        // Fields that belong to the store are removed first; everything else must serialise to
        // identical JSON.
        EXPECT_EQ(qv::toJSON(qv::jsonObject(DocumentObject::withoutStoreFields(a))),
                  qv::toJSON(qv::jsonObject(DocumentObject::withoutStoreFields(b))));
        // The asset path must differ, which shows that the file was copied into the new store
        // rather than referenced in place.
        EXPECT_NE(a.value(QStringLiteral("asset")).toMap().value(QStringLiteral("path")),
                  b.value(QStringLiteral("asset")).toMap().value(QStringLiteral("path")));
    }
}

} // namespace
