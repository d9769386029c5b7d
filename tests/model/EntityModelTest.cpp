// The library's entities: the model with its inheritance and declared attributes, insert defaults and unique
// titles, delete rules, tags, reference numbers, files and watched folders, dates and object forms.

#include "EntityTestStore.h"

#include "model/BankEntity.h"
#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/FileEntity.h"
#include "model/FileReferenceEntity.h"
#include "model/FileStorageEntity.h"
#include "model/OrdaloModel.h"
#include "model/SenderEntity.h"
#include "model/SourceEntity.h"
#include "model/TagEntity.h"
#include "model/TaxValueEntity.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

using namespace entitytest;

namespace {
// Each test gets its own TestStore; make inserts into its context, and all fetches every object of
// a type, giving an empty list when the fetch fails.
class EntityModelTest : public ::testing::Test {
protected:
    template <class Entity> Entity *make() { return qv::makeWithMOC<Entity>(*store.moc); }
    template <class Entity> QList<Entity *> all()
    {
        return qv::fetchWithMOC<Entity>(*store.moc).value_or(QList<Entity *>{});
    }

    TestStore store;
};

// Collects, in order, the object of every shouldTrackEvent notification posted while work runs;
// the address of a local int serves as the observer key.
QStringList trackedEvents(const std::function<void()> &work)
{
    QStringList events;
    int observer = 0;
    QVNotificationCenter::defaultCenter().addObserver(
        &observer, NOTIFICATION_shouldTrackEvent,
        [&events](const QVNotification &n) { events.append(n.object.toString()); });
    work();
    // The observer is removed before returning, because the lambda holds a reference to events,
    // which ends with this call.
    QVNotificationCenter::defaultCenter().removeObserver(&observer);
    return events;
}
} // namespace

// The shared model has 18 entities; each listed one derives from BaseEntity and declares the
// sample keys, inherited ones such as uid included.
TEST_F(EntityModelTest, ModelHoldsEveryEntityUnderTheBase)
{
    const auto model = OrdaloModel::sharedModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->entityNames().size(), 18);
    struct Case {
        const char *entity;
        QStringList keys; // a sample of stored keys, inherited ones included
    };
    const QList<Case> cases{
        {"DocumentEntity",
         {u"uid"_s, u"keyValueData"_s, u"workspace"_s, u"gross"_s, u"net"_s, u"exchangeRateDate"_s, u"statusCode"_s,
          u"rotation"_s, u"repeatingInfo"_s, u"voucherNumber"_s, u"tip"_s, u"dueDate"_s, u"sent"_s, u"documentType"_s,
          u"payments"_s, u"transactions"_s}},
        {"SenderEntity", {u"ceo"_s, u"zip"_s, u"geoLat"_s, u"logoData"_s, u"bank"_s, u"contact"_s, u"payment"_s}},
        {"CategoryEntity", {u"budgetMin"_s, u"sortIndex"_s, u"parent"_s, u"children"_s, u"transactions"_s}},
        {"FileStorageEntity", {u"uti"_s, u"extension"_s, u"md5"_s, u"size"_s, u"data"_s, u"file"_s}},
        {"FileReferenceEntity", {u"path"_s, u"bookmark"_s, u"file"_s}},
        {"TaxRateEntity", {u"apply"_s, u"taxPercent"_s, u"taxValues"_s}},
        {"BankEntity",
         {u"iban"_s, u"bnc"_s, u"paymentCounter"_s, u"documents"_s, u"payments"_s, u"sender"_s, u"contact"_s}},
        {"SourceEntity",
         {u"folderPath"_s, u"mode"_s, u"active"_s, u"pattern"_s, u"syncDate"_s, u"syncError"_s, u"unreadCount"_s}},
        {"ContactEntity", {u"organisation"_s, u"contactBank"_s, u"me"_s, u"sender"_s}},
        {"WorkspaceEntity", {u"countryCode"_s, u"currencyCode"_s, u"entities"_s, u"me"_s}},
        {"TransactionEntity", {u"taxAmount"_s, u"deductible"_s, u"category"_s, u"document"_s}},
        {"DocumentTypeEntity", {u"mode"_s, u"documents"_s}},
        {"PaymentEntity", {u"account"_s, u"bank"_s, u"document"_s, u"sender"_s}},
    };
    for (const auto &c : cases) {
        const auto *entity = model->entity(QString::fromLatin1(c.entity));
        ASSERT_TRUE(entity) << c.entity;
        EXPECT_TRUE(entity->isKindOf(QStringLiteral("BaseEntity"))) << c.entity;
        for (const auto &key : c.keys)
            EXPECT_TRUE(entity->property(key)) << c.entity << "." << key.toStdString();
    }
    // Tags sit under WorkspaceRelatedEntity, but the workspace itself does not.
    EXPECT_TRUE(model->entity(QStringLiteral("TagEntity"))->isKindOf(QStringLiteral("WorkspaceRelatedEntity")));
    EXPECT_FALSE(model->entity(QStringLiteral("WorkspaceEntity"))->isKindOf(QStringLiteral("WorkspaceRelatedEntity")));
    // Every object is made as an instance of its class.
    for (const auto &name : model->entityNames())
        EXPECT_TRUE(dynamic_cast<BaseEntity *>(store.moc->insertObject(name))) << name.toStdString();
}

// A new document gets a 32-character lowercase hex uid, equal created and updated dates, EUR, and
// an empty but non-null title; only a null title reads back as "Untitled".
TEST_F(EntityModelTest, InsertGivesUidDatesAndAnEmptyTitle)
{
    auto *document = make<DocumentEntity>();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(document->uid()).hasMatch());
    EXPECT_TRUE(document->dateCreated().isValid());
    EXPECT_EQ(document->dateCreated(), document->dateUpdated());
    EXPECT_EQ(document->title(), QString());
    EXPECT_TRUE(document->value(QStringLiteral("title")).isValid());
    EXPECT_EQ(document->currencyCode(), QStringLiteral("EUR"));
    document->setValue(QStringLiteral("title"), QVariant());
    EXPECT_EQ(document->title(), QStringLiteral("Untitled"));
    EXPECT_NE(make<DocumentEntity>()->uid(), document->uid());
}

// Each new sender takes the next free "Untitled" number and posts one data_new_provider event.
TEST_F(EntityModelTest, SendersAndCategoriesAreNumberedUntitled)
{
    QStringList titles;
    const QStringList events = trackedEvents([&] {
        for (int i = 0; i < 3; ++i)
            titles.append(make<SenderEntity>()->title());
    });
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Untitled"), QStringLiteral("Untitled 2"), QStringLiteral("Untitled 3")}));
    EXPECT_EQ(events, QStringList(3, QStringLiteral("data_new_provider")));

    // The first category's "Untitled" is renamed to lowercase "untitled"; the next category still
    // gets "Untitled 2", since titles are compared without case.
    make<CategoryEntity>()->setTitle(QStringLiteral("untitled"));
    EXPECT_EQ(make<CategoryEntity>()->title(), QStringLiteral("Untitled 2")) << "compared without case";
    store.save();
    // After the save, "Untitled 3" shows that titles already saved in the store are counted along
    // with unsaved ones.
    EXPECT_EQ(make<CategoryEntity>()->title(), QStringLiteral("Untitled 3")) << "saved titles count too";
    EXPECT_EQ(make<TagEntity>()->title(), QString()) << "tags are not numbered";
}

// CategoryEntity::make stores the comment as notes and posts exactly one data_new_category event.
TEST_F(EntityModelTest, SampleCategoryKeepsTitleAndComment)
{
    CategoryEntity *category = nullptr;
    const QStringList events = trackedEvents(
        [&] { category = CategoryEntity::make(*store.moc, QStringLiteral("Travel"), true, QStringLiteral("Trips")); });
    EXPECT_EQ(category->title(), QStringLiteral("Travel"));
    EXPECT_EQ(category->notes(), QStringLiteral("Trips"));
    EXPECT_EQ(events, QStringList{QStringLiteral("data_new_category")});
}

// Deleting a sender, category, tag or source only clears the document's link to it; after
// reopening, the document is still there with its uid unchanged.
TEST_F(EntityModelTest, DeletingSenderCategoryOrTagKeepsTheDocuments)
{
    auto *document = make<DocumentEntity>();
    auto *sender = make<SenderEntity>();
    auto *category = make<CategoryEntity>();
    auto *tag = make<TagEntity>();
    document->setSender(sender);
    document->setCategory(category);
    document->addTag(tag);
    auto *source = make<SourceEntity>();
    document->setToOne(QStringLiteral("source"), source);
    store.save();

    store.moc->deleteObject(sender);
    store.moc->deleteObject(category);
    store.moc->deleteObject(tag);
    store.moc->deleteObject(source);
    const QString uid = document->uid();
    // No save precedes the reopen, so the checks below rely on it keeping the pending deletes; the
    // same holds in the tests that follow.
    store.reopen();

    const auto documents = all<DocumentEntity>();
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents.first()->uid(), uid);
    EXPECT_FALSE(documents.first()->sender());
    EXPECT_FALSE(documents.first()->category());
    EXPECT_TRUE(documents.first()->tags().isEmpty());
    EXPECT_FALSE(documents.first()->source());
}

// Deleting a document also deletes its files, their storage, its tax values and its banks, but
// keeps the sender, whose document list ends up empty.
TEST_F(EntityModelTest, DeletingADocumentDeletesItsFilesTaxValuesAndBanks)
{
    auto *document = make<DocumentEntity>();
    auto *file = make<FileEntity>();
    auto *original = make<FileEntity>();
    file->setStorage(FileStorageEntity::make(*store.moc));
    document->setToOne(QStringLiteral("documentFile"), file);
    document->setToOne(QStringLiteral("originalFile"), original);
    document->setTaxForRate(QVDecimal(1), QVDecimal(19));
    auto *bank = make<BankEntity>();
    bank->setIban(QStringLiteral("DE02120300000000202051"));
    document->addToMany(QStringLiteral("banks"), bank);
    auto *sender = make<SenderEntity>();
    document->setSender(sender);
    // bank() returns the single added bank, and file->document() is the inverse of documentFile.
    EXPECT_EQ(document->bank(), bank);
    EXPECT_EQ(file->document(), document);
    store.save();

    store.moc->deleteObject(document);
    store.reopen();
    EXPECT_TRUE(all<DocumentEntity>().isEmpty());
    EXPECT_TRUE(all<FileEntity>().isEmpty());
    EXPECT_TRUE(all<FileStorageEntity>().isEmpty());
    EXPECT_TRUE(all<TaxValueEntity>().isEmpty());
    EXPECT_TRUE(all<BankEntity>().isEmpty());
    ASSERT_EQ(all<SenderEntity>().size(), 1);
    EXPECT_TRUE(all<SenderEntity>().first()->documents().isEmpty());
}

// Values set on a document come back from the file after reopening; the reference number 42 is
// derived from the name "RE-00042".
TEST_F(EntityModelTest, StoredValuesComeBackFromTheFile)
{
    auto *document = make<DocumentEntity>();
    document->setGross(QVDecimal::fromString(u"119.99"));
    document->setCredit(true);
    document->setIban(QStringLiteral("DE02120300000000202051"));
    document->setName(QStringLiteral("RE-00042"));
    document->setNotes(QStringLiteral("paid in cash"));
    const QString uid = document->uid();
    store.reopen();
    const auto documents =
        qv::fetchWithMOC<DocumentEntity>(*store.moc, QVPredicate::parse(QStringLiteral("uid == %@"), {uid}));
    ASSERT_TRUE(documents && documents->size() == 1);
    auto *read = documents->first();
    EXPECT_EQ(read->gross(), QVDecimal::fromString(u"119.99"));
    EXPECT_TRUE(read->credit());
    EXPECT_EQ(read->iban(), QStringLiteral("DE02120300000000202051"));
    EXPECT_EQ(read->referenceNumber(), 42);
    EXPECT_EQ(read->notes(), QStringLiteral("paid in cash"));
    EXPECT_EQ(read->currencyCode(), QStringLiteral("EUR"));
}

// A 60 MB mail subject became a 60 MB title, and every later list of the library paid for it: a text set into a field
// is cut to the field's length, whatever road it comes by, between code points, and is stored so.
TEST_F(EntityModelTest, TextsSetIntoFieldsAreCutToTheirLengthBeforeTheyAreStored)
{
    // Each case sets a text three times its field's limit L and expects exactly L.
    auto *document = make<DocumentEntity>();
    auto *tag = make<TagEntity>();
    auto *sender = make<SenderEntity>();
    const QString emoji = QStringLiteral("\U0001F600");
    const struct {
        QVManagedObject *object;
        const char *key;
        qsizetype length;
    } cases[] = {
        {document, "title", OrdaloModel::kMaxTitleLength},     {document, "notes", OrdaloModel::kMaxNotesLength},
        {document, "tagsString", OrdaloModel::kMaxTextLength}, {tag, "title", OrdaloModel::kMaxTitleLength},
        {sender, "company", OrdaloModel::kMaxTextLength},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        c.object->setValue(key, QString(3 * c.length, u'x'));
        EXPECT_EQ(c.object->value(key).toString().size(), c.length);
        // A pair across the limit goes whole.
        c.object->setValue(key, QString(c.length - 1, u'x') + emoji);
        EXPECT_EQ(c.object->value(key).toString(), QString(c.length - 1, u'x'));
        // With L − 2 letters, the emoji ends exactly at L and is kept.
        c.object->setValue(key, QString(c.length - 2, u'x') + emoji);
        EXPECT_EQ(c.object->value(key).toString().size(), c.length);
    }
    // A 5 Mi-character title is cut to kMaxTitleLength before it is stored, as the reopened copy
    // shows.
    document->setTitle(QString(5 * 1024 * 1024, u't'));
    const QString uid = document->uid();
    store.reopen();
    const auto documents =
        qv::fetchWithMOC<DocumentEntity>(*store.moc, QVPredicate::parse(QStringLiteral("uid == %@"), {uid}));
    ASSERT_TRUE(documents && documents->size() == 1);
    EXPECT_EQ(documents->first()->title().size(), OrdaloModel::kMaxTitleLength);
}

// The reference number is the last run of digits in the name, read as a number: "2018-007b" gives
// 7, "A1B2" gives 2, and a name without digits gives 0.
TEST_F(EntityModelTest, ReferenceNumbers)
{
    const QList<QPair<QString, qint64>> cases{
        {QString(), 0},
        {QStringLiteral("ABC"), 0},
        {QStringLiteral("  INV-0099  "), 99},
        {QStringLiteral("RE-00042"), 42},
        {QStringLiteral("2018-007b"), 7},
        {QStringLiteral("0"), 0},
        {QStringLiteral("A1B2"), 2},
    };
    auto *document = make<DocumentEntity>();
    for (const auto &[name, number] : cases) {
        document->setName(name);
        EXPECT_EQ(document->referenceNumber(), number) << name.toStdString();
    }
}

// Tag normalisation lowercases the text, keeps letters such as ü, turns each run of other
// characters into one hyphen and trims hyphens at the ends, so "--Tax--2024--" becomes "tax-2024"
// and "?!" becomes empty.
TEST_F(EntityModelTest, TagNormalisationAndTagsString)
{
    const QList<QPair<QString, QString>> cases{
        {QStringLiteral("  Büro / Miete!! "), QStringLiteral("büro-miete")},
        {QStringLiteral("a_b;c:d'e\"f"), QStringLiteral("a-b-c-d-e-f")},
        {QStringLiteral("--Tax--2024--"), QStringLiteral("tax-2024")},
        {QStringLiteral("?!"), QString()},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(TagEntity::normalizeTagString(input), expected) << input.toStdString();

    auto *document = make<DocumentEntity>();
    EXPECT_EQ(document->tagsString(), QString());
    for (const char *title : {"office", "Bank", "car"}) {
        auto *tag = make<TagEntity>();
        tag->setTitle(QString::fromLatin1(title));
        document->addTag(tag);
    }
    // tagsString joins the tag titles with ", ", sorted without regard to case.
    EXPECT_EQ(document->tagsString(), QStringLiteral("Bank, car, office"));
    // Adding a tag also fills the inverse list on the tag.
    EXPECT_EQ(document->tags().first()->documents(), QList<DocumentEntity *>{document});
}

// The JSON form writes the uid as id; the plist form leaves out a null uid, while toDictionary
// keeps the key, and a new bank's dictionary is empty.
TEST_F(EntityModelTest, ObjectForms)
{
    auto *sender = make<SenderEntity>();
    sender->setTitle(QStringLiteral("Acme"));
    const QVariantMap json = sender->toJSONObject();
    EXPECT_EQ(json.value(QStringLiteral("id")).toString(), sender->uid());
    EXPECT_EQ(json.value(QStringLiteral("title")).toString(), QStringLiteral("Acme"));
    sender->setValue(QStringLiteral("uid"), QVariant());
    EXPECT_FALSE(sender->toPlistObject().contains(QStringLiteral("id"))) << "missing values are left out";
    EXPECT_TRUE(sender->toDictionary().contains(QStringLiteral("id"))) << "passed through unchanged";
    EXPECT_TRUE(make<BankEntity>()->toDictionary().isEmpty());
    auto *document = make<DocumentEntity>();
    document->setGross(QVDecimal::fromString(u"9.5"));
    EXPECT_EQ(document->toJSONObject().value(QStringLiteral("id")).toString(), document->uid());
    EXPECT_EQ(document->toPlistObject().value(QStringLiteral("amountsOriginal")).toMap().value(QStringLiteral("gross")),
              QVariant(QStringLiteral("9.5")))
        << "decimals as text";
}

TEST_F(EntityModelTest, StorageRecordsNameTheirFileAfterTheType)
{
    auto *jpeg = FileStorageEntity::make(*store.moc, QStringLiteral("public.jpeg"));
    EXPECT_EQ(jpeg->extension(), QStringLiteral("jpg"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}\\.jpg$")).match(jpeg->uid()).hasMatch());
    EXPECT_EQ(jpeg->title(), QString());
    EXPECT_FALSE(jpeg->size().isValid());

    auto *unknown = FileStorageEntity::make(*store.moc, QStringLiteral("com.example.nothing"));
    EXPECT_TRUE(unknown->uid().endsWith(QStringLiteral(".pdf")));
    auto *pdf = FileStorageEntity::make(*store.moc);
    EXPECT_EQ(pdf->uti(), QStringLiteral("com.adobe.pdf"));

    // path() is null until a file exists at Documents/<uid> in the store, and copying fails until
    // then.
    EXPECT_TRUE(pdf->path().isNull()) << "no file stored yet";
    EXPECT_FALSE(pdf->copyFileToPath(store.dir.filePath(QStringLiteral("copy.pdf"))));
    const QString stored = QDir(store.path()).filePath(QStringLiteral("Documents/") + pdf->uid());
    // Asking for a path only looks: the store's folder comes with its first stored file.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(stored).path()));
    QFile file(stored);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n");
    file.close();
    EXPECT_EQ(pdf->path(), stored);
    const QString copy = store.dir.filePath(QStringLiteral("copy.pdf"));
    EXPECT_TRUE(pdf->copyFileToPath(copy));
    EXPECT_TRUE(QFile::exists(copy));
}

// A file reference is made only for an existing file, not for a missing file or a folder; the ".."
// in the URL is resolved, so the stored path matches the plain one.
TEST_F(EntityModelTest, FileReferencesOnlyForExistingFiles)
{
    EXPECT_FALSE(FileReferenceEntity::make(*store.moc, store.dir.filePath(QStringLiteral("missing.pdf"))));
    EXPECT_FALSE(FileReferenceEntity::make(*store.moc, store.path()));
    const QString path = store.dir.filePath(QStringLiteral("in/receipt.pdf"));
    QDir().mkpath(store.dir.filePath(QStringLiteral("in")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();
    auto *reference = FileReferenceEntity::make(
        *store.moc, QUrl::fromLocalFile(store.dir.filePath(QStringLiteral("in/../in/receipt.pdf"))));
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->path(), path);
    EXPECT_EQ(reference->name(), QStringLiteral("receipt.pdf"));
    EXPECT_EQ(reference->title(), QStringLiteral("receipt.pdf"));
    // The fixed hex digest expected for the three bytes written above, with a size of 3 and a type
    // taken from the pdf extension.
    EXPECT_EQ(reference->md5(), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(reference->size().toLongLong(), 3);
    EXPECT_EQ(reference->uti(), QStringLiteral("com.adobe.pdf"));
}

// Delete after import is allowed only when the watched folder holds nothing but hidden names; once
// it is switched on, it stays allowed and the source counts as archived.
TEST_F(EntityModelTest, WatchedFolderDeletesAfterImportOnlyWhenEmpty)
{
    auto *source = make<SourceEntity>();
    EXPECT_FALSE(source->canDeleteAfterImport()) << "no folder";
    const QString folder = store.dir.filePath(QStringLiteral("watched"));
    QDir().mkpath(folder);
    source->setFolderPath(folder);
    QFile hidden(folder + QStringLiteral("/.DS_Store"));
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.close();
    EXPECT_TRUE(source->canDeleteAfterImport()) << "hidden names only";
    QFile visible(folder + QStringLiteral("/invoice.pdf"));
    ASSERT_TRUE(visible.open(QIODevice::WriteOnly));
    visible.close();
    EXPECT_FALSE(source->canDeleteAfterImport());
    source->setDeleteAfterImport(true);
    EXPECT_TRUE(source->isArchived());
    EXPECT_TRUE(source->canDeleteAfterImport()) << "already on";

    // Each mode maps to an image name; an unknown mode such as 7 gives none.
    const QList<QPair<int, QString>> images{
        {0, QStringLiteral("Files")}, {1, QStringLiteral("Mail")}, {2, QStringLiteral("Folder")}, {7, QString()}};
    for (const auto &[mode, image] : images) {
        source->setMode(mode);
        EXPECT_EQ(source->image(), image) << mode;
    }
    source->setFolderPath(QDir::homePath() + QStringLiteral("/Scans"));
    // A path under the home folder is shown with ~ in its place.
    EXPECT_EQ(source->subTitle(), QStringLiteral("~/Scans"));
}

// setDayDate keeps only the day at local midnight; the significant date is the document date while
// the document is unpaid, whatever the setting.
TEST_F(EntityModelTest, DatesAndMarks)
{
    auto &defaults = QVUserDefaults::standardUserDefaults();
    auto *document = make<DocumentEntity>();
    document->setDayDate(QDateTime(QDate(2024, 5, 20), QTime(15, 30)));
    EXPECT_EQ(document->date(), QDateTime(QDate(2024, 5, 20), QTime(0, 0)));
    for (bool significant : {false, true}) {
        defaults.setBool(significant, QStringLiteral("PaymentDateSignificant"));
        EXPECT_EQ(document->significantDate(), document->date()) << "unpaid, significant " << significant;
    }
    document->setPaymentDate(QDateTime(QDate(2024, 6, 1), QTime(9, 0)));
    // The loop left PaymentDateSignificant true, so once the document is paid, the payment date
    // becomes the significant date.
    EXPECT_EQ(document->significantDate(), document->paymentDate());
    defaults.setBool(false, QStringLiteral("PaymentDateSignificant"));
    EXPECT_EQ(document->significantDate(), document->date());

    EXPECT_EQ(document->creditImage(), QStringLiteral("Debit"));
    EXPECT_EQ(document->confirmedImage(), QStringLiteral("Unconfirmed"));
    // The duplicate mark is checked with a tree object uid set on the library.
    document->setValue(QStringLiteral("statusCode"), DocumentEntity::kDuplicateStatusCode);
    store.library.treeObjectUID = QStringLiteral("filter/recent");
    EXPECT_EQ(document->confirmedImage(), QStringLiteral("Duplicate"));
    document->setValue(QStringLiteral("inbox"), true);
    EXPECT_EQ(document->flagImage(), QStringLiteral("Star"));
    // The year is taken from dateCreated in local time.
    EXPECT_EQ(document->year(), document->dateCreated().toLocalTime().date().year());

    document->setTitle(QStringLiteral("Receipt"));
    document->setValue(QStringLiteral("ocr"), true);
    document->setTaxForRate(QVDecimal(1), QVDecimal(7));
    auto plain = [document] {
        QString text;
        for (const auto &run : document->attributedTitle())
            text += run.text;
        return text;
    };
    // The tax value and the ocr flag add TAX and OCR badges, each padded with thin spaces, before
    // the title; a sender's title is then appended after a space.
    EXPECT_EQ(plain(), QStringLiteral("\u2009TAX\u2009 \u2009OCR\u2009 Receipt"));
    auto *sender = make<SenderEntity>();
    sender->setTitle(QStringLiteral("Acme"));
    document->setSender(sender);
    EXPECT_TRUE(plain().endsWith(QStringLiteral(" Acme")));
    // Key paths reach through relationships, here into the sender's title.
    EXPECT_EQ(document->valueForKeyPath(QStringLiteral("sender.title")).toString(), QStringLiteral("Acme"));
}
