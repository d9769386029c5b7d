// Objects and the main context: values, inverses, delete rules, IDs and URIs, fetches and counts
// with unsaved changes, sorting, change notifications and undo.

#include "StoreTestModel.h"

#include "platform/predicate/ObjectRef.h"
#include "platform/store/QVBaseUndoManager.h"
#include "platform/store/QVManagedObjectContext.h"

#include "kit/QVDecimal.h"

#include "tests/support/FullDiskVfs.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {
// An entity class with the hooks and a derived key, as the model's entity classes have them.
class HookedTag : public QVManagedObject {
public:
    QStringList events;
    // titleLength is derived from the title's length: "long title" gives 10, "mid" gives 3 and "a"
    // gives 1. No store column holds it; the test later sorts by it.
    Value valueForKey(const QString &key) const override
    {
        if (key == QLatin1String("titleLength"))
            return Value::makeAttribute(qlonglong(value(QStringLiteral("title")).toString().size()));
        return QVManagedObject::valueForKey(key);
    }

protected:
    // Setting uid inside awakeFromInsert fires its own will/did pair. The expected events are
    // therefore insert, then uid, then the title that named() sets afterwards.
    void awakeFromInsert() override
    {
        events.append(QStringLiteral("insert"));
        setValue(QStringLiteral("uid"), QStringLiteral("made"));
    }
    void willChangeValueForKey(const QString &key) override { events.append(QStringLiteral("will ") + key); }
    void didChangeValueForKey(const QString &key) override { events.append(QStringLiteral("did ") + key); }
};

// On a parse failure this records a non-fatal failure and returns the false predicate, so a bad
// format matches nothing instead of crashing.
QVPredicate pred(const QString &format, const QVariantList &args = {})
{
    QVError error;
    auto p = QVPredicate::parse(format, args, &error);
    EXPECT_TRUE(p) << error.toString().toStdString();
    return p ? *p : QVPredicate::falsePredicate();
}

// A fetch that failed (nullopt) gives an empty list, so it compares as "no titles".
QStringList titles(const std::optional<QList<QVManagedObject *>> &objects)
{
    QStringList list;
    if (objects)
        for (auto *o : *objects)
            list.append(o->value(QStringLiteral("title")).toString());
    return list;
}

// Each test opens a fresh SQLite file in its own temporary directory. Saving at the end of a turn
// is off, so only the explicit save() writes.
class ContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_dir.filePath(QStringLiteral("Database.sqlite"));
        QVError error;
        m_store = QVPersistentStoreCoordinator::open(m_path, storetest::model(), &error);
        ASSERT_TRUE(m_store) << error.toString().toStdString();
        m_moc = std::make_unique<QVManagedObjectContext>(m_store);
        m_moc->setSavesAtEndOfTurn(false);
    }
    void TearDown() override
    {
        // The context is destroyed before the store is closed. After closing, sqlite3's
        // integrity_check must answer "ok", so every test also checks that the file is sound.
        m_moc.reset();
        m_store->close();
        EXPECT_EQ(QString::fromUtf8(testsupport::runCommand(QStringLiteral("sqlite3"),
                                                            {m_path, QStringLiteral("pragma integrity_check")}))
                      .trimmed(),
                  QStringLiteral("ok"));
    }
    QVManagedObject *doc(const QString &title)
    {
        auto *d = m_moc->insertObject(QStringLiteral("Document"));
        d->setValue(QStringLiteral("title"), title);
        return d;
    }
    QVManagedObject *named(const QString &entity, const QString &title)
    {
        auto *o = m_moc->insertObject(entity);
        o->setValue(QStringLiteral("title"), title);
        return o;
    }
    // Returns the result for ASSERT_TRUE and reports the error text if the save fails.
    bool save()
    {
        QVError error;
        const bool ok = m_moc->save(&error);
        EXPECT_TRUE(ok) << error.toString().toStdString();
        return ok;
    }
    QTemporaryDir m_dir;
    QString m_path;
    std::shared_ptr<QVPersistentStoreCoordinator> m_store;
    std::unique_ptr<QVManagedObjectContext> m_moc;
};

// The store on a disk that fills on request.
class FullDiskContextTest : public ContextTest {
protected:
    void SetUp() override
    {
        // The full-disk layer is installed before the base SetUp opens the store. TearDown
        // switches it back to not full before the base TearDown closes and checks the file.
        testsupport::FullDiskVfs::install();
        ContextTest::SetUp();
    }
    void TearDown() override
    {
        testsupport::FullDiskVfs::setFull(false);
        ContextTest::TearDown();
    }
};
} // namespace

TEST_F(ContextTest, ValuesRoundTripThroughTheStore)
{
    auto *d = doc(QStringLiteral("Receipt"));
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1717171717123, Qt::UTC);
    // The decimal has 22 significant digits, more than a double holds. Comparing the string read
    // back proves no digit was lost.
    d->setValue(QStringLiteral("gross"), QVariant::fromValue(QVDecimal::fromString(u"1234567890.123456789012")));
    // The value is set in Berlin time and compared with ==, which compares the moment in time, so
    // the zone need not come back.
    d->setValue(QStringLiteral("date"), when.toTimeZone(QTimeZone("Europe/Berlin")));
    d->setValue(QStringLiteral("confirmed"), true);
    d->setValue(QStringLiteral("statusCode"), 333);
    d->setValue(QStringLiteral("rating"), 0.25);
    // The byte array is given an explicit length of 2; otherwise construction would stop at the
    // leading zero byte.
    d->setValue(QStringLiteral("keyValueData"), QByteArray("\x00\x01", 2));
    d->setValue(QStringLiteral("info"), QVariantMap{{QStringLiteral("a"), 1}});
    d->setValue(QStringLiteral("content"), QStringLiteral("long text"));
    d->setValue(QStringLiteral("archived"), QVariant::fromValue(nullptr));   // the null object stores nil
    d->setValue(QStringLiteral("statusCode"), QStringLiteral("wrong type")); // refused, value kept
    const QVManagedObjectID id = d->objectID();
    ASSERT_TRUE(save());

    // A second context on the same store has to read the values from the store, not from the first
    // context's memory.
    QVManagedObjectContext other(m_store);
    auto *r = other.existingObject(id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value(QStringLiteral("gross")).value<QVDecimal>().toString(),
              QStringLiteral("1234567890.123456789012"));
    EXPECT_EQ(r->value(QStringLiteral("date")).toDateTime(), when);
    EXPECT_EQ(r->value(QStringLiteral("confirmed")), QVariant(true));
    EXPECT_EQ(r->value(QStringLiteral("statusCode")).toLongLong(), 333);
    EXPECT_EQ(r->value(QStringLiteral("rating")).toDouble(), 0.25);
    EXPECT_EQ(r->value(QStringLiteral("keyValueData")).toByteArray(), QByteArray("\x00\x01", 2));
    EXPECT_EQ(r->value(QStringLiteral("info")).toMap().value(QStringLiteral("a")).toInt(), 1);
    EXPECT_EQ(r->value(QStringLiteral("content")).toString(), QStringLiteral("long text"));
    EXPECT_FALSE(r->value(QStringLiteral("archived")).isValid());
}

TEST_F(ContextTest, ObjectIDsArePermanentAndURIsAreChecked)
{
    auto *d = doc(QStringLiteral("A"));
    const QVManagedObjectID id = d->objectID();
    ASSERT_TRUE(save());
    // The ID given at insert is the same after the save, and its URI resolves back to it and to
    // the same object.
    EXPECT_EQ(d->objectID(), id);
    const QUrl uri = id.uriRepresentation();
    QVError error;
    EXPECT_EQ(m_moc->objectIDForURI(uri, &error), id);
    EXPECT_EQ(m_moc->existingObject(m_moc->objectIDForURI(uri)), d);

    QUrl otherStore = uri;
    // A URI whose host names a different store gives an invalid ID and an error mentioning another
    // store.
    otherStore.setHost(QStringLiteral("00000000-0000-0000-0000-000000000000"));
    EXPECT_FALSE(m_moc->objectIDForURI(otherStore, &error).isValid());
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("another store")));
    QUrl wrongEntity = uri;
    // A URI with the entity segment swapped for Tag is refused, and so is an unrelated web URL.
    wrongEntity.setPath(uri.path().replace(QStringLiteral("/Document/"), QStringLiteral("/Tag/")));
    EXPECT_FALSE(m_moc->objectIDForURI(wrongEntity, &error).isValid());
    EXPECT_FALSE(m_moc->objectIDForURI(QUrl(QStringLiteral("https://example.org/x")), &error).isValid());

    // After the delete is saved, a fresh context cannot find the ID.
    m_moc->deleteObject(d);
    ASSERT_TRUE(save());
    QVManagedObjectContext fresh(m_store);
    EXPECT_EQ(fresh.existingObject(id), nullptr);
}

TEST_F(ContextTest, RelationshipsStayInStepWithTheirInverses)
{
    auto *a = doc(QStringLiteral("a"));
    auto *b = doc(QStringLiteral("b"));
    auto *s1 = named(QStringLiteral("Sender"), QStringLiteral("s1"));
    auto *s2 = named(QStringLiteral("Sender"), QStringLiteral("s2"));
    auto *t1 = named(QStringLiteral("Tag"), QStringLiteral("t1"));
    // Linking two documents to s1 through their to-one fills s1's inverse to-many. Adding a to
    // s2's list then takes it out of s1's list, because a document has only one sender.
    a->setToOne(QStringLiteral("sender"), s1);
    b->setToOne(QStringLiteral("sender"), s1);
    EXPECT_EQ(s1->toMany(QStringLiteral("documents")).size(), 2);
    s2->addToMany(QStringLiteral("documents"), a); // moves a from s1 to s2
    EXPECT_EQ(a->toOne(QStringLiteral("sender")), s2);
    EXPECT_EQ(s1->toMany(QStringLiteral("documents")), QList<QVManagedObject *>{b});
    a->addToMany(QStringLiteral("tags"), t1);
    b->addToMany(QStringLiteral("tags"), t1);
    // The inverse of a document's tags is named "document" on Tag. Both documents appear in it.
    EXPECT_EQ(t1->toMany(QStringLiteral("document")).size(), 2);
    ASSERT_TRUE(save());

    QVManagedObjectContext other(m_store);
    auto *s1r = other.existingObject(s1->objectID());
    auto *t1r = other.existingObject(t1->objectID());
    ASSERT_TRUE(s1r && t1r);
    EXPECT_EQ(titles(s1r->toMany(QStringLiteral("documents"))), QStringList{QStringLiteral("b")});
    EXPECT_EQ(t1r->toMany(QStringLiteral("document")).size(), 2);
    // Unsaved links of this context count when a to-many is first read here.
    auto *c = other.insertObject(QStringLiteral("Document"));
    c->setToOne(QStringLiteral("sender"), s1r);
    EXPECT_EQ(s1r->toMany(QStringLiteral("documents")).size(), 2);

    // Removing a from the tag's side also clears a's own tags list, which held only t1.
    t1r->removeFromMany(QStringLiteral("document"), other.existingObject(a->objectID()));
    EXPECT_TRUE(other.existingObject(a->objectID())->toMany(QStringLiteral("tags")).isEmpty());
}

// Many objects read at once hold what reading them one by one gives: their rows, long texts and to-many lists
// (with this context's unsaved links), and the objects related through the keys asked for; a change made here
// stays, and a row gone from the store or an ID of another store is skipped. The store is closed before the
// objects are read, so nothing was left to be read later.
TEST_F(ContextTest, PrefetchReadsManyObjectsAsReadingEachWould)
{
    // With six documents d0 to d5: even ones get sender s, odd ones get t1, and those with i % 3
    // == 0 get t2. For example, d3 has t1 and t2 and no sender. Each document gets one TaxValue.
    auto *s = named(QStringLiteral("Sender"), QStringLiteral("s"));
    auto *t1 = named(QStringLiteral("Tag"), QStringLiteral("t1"));
    auto *t2 = named(QStringLiteral("Tag"), QStringLiteral("t2"));
    QList<QVManagedObjectID> ids;
    for (int i = 0; i < 6; ++i) {
        auto *d = doc(QStringLiteral("d%1").arg(i));
        d->setValue(QStringLiteral("content"), QStringLiteral("text %1").arg(i));
        if (i % 2 == 0)
            d->setToOne(QStringLiteral("sender"), s);
        if (i % 2)
            d->addToMany(QStringLiteral("tags"), t1);
        if (i % 3 == 0)
            d->addToMany(QStringLiteral("tags"), t2);
        m_moc->insertObject(QStringLiteral("TaxValue"))->setToOne(QStringLiteral("document"), d);
        ids.append(d->objectID());
    }
    ASSERT_TRUE(save());

    QVManagedObjectContext other(m_store);
    other.setSavesAtEndOfTurn(false);
    // This unsaved title in the other context must survive the prefetch below.
    other.existingObject(ids[1])->setValue(QStringLiteral("title"), QStringLiteral("changed"));
    QVManagedObject *sender = other.existingObject(s->objectID());
    auto *unsaved = other.insertObject(QStringLiteral("Document"));
    unsaved->setToOne(QStringLiteral("sender"), sender);
    // d5 is deleted from the store through the first context, so other's prefetch finds no row for
    // it.
    m_moc->deleteObject(m_moc->existingObject(ids[5]));
    ASSERT_TRUE(save());

    QList<QVManagedObjectID> asked = ids;
    // An ID from another store, reusing d0's pk, must be skipped rather than read.
    asked.append(QVManagedObjectID(QStringLiteral("another-store"), QStringLiteral("Document"), ids[0].pk()));
    other.prefetch(asked, {QStringLiteral("content"), QStringLiteral("tags"), QStringLiteral("taxValues"),
                           QStringLiteral("sender")});
    other.prefetch({s->objectID()}, {QStringLiteral("documents")});
    m_store->close();

    // Only d0 to d4 remain. Each one is checked for title, content, sender and tags against what
    // the pattern above gives.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        QVManagedObject *d = other.existingObject(ids[i]);
        ASSERT_TRUE(d);
        EXPECT_FALSE(d->isFault());
        EXPECT_EQ(d->value(QStringLiteral("title")).toString(),
                  i == 1 ? QStringLiteral("changed") : QStringLiteral("d%1").arg(i));
        EXPECT_EQ(d->value(QStringLiteral("content")).toString(), QStringLiteral("text %1").arg(i));
        QVManagedObject *hisSender = d->toOne(QStringLiteral("sender"));
        EXPECT_EQ(hisSender ? hisSender->value(QStringLiteral("title")).toString() : QString(),
                  i % 2 == 0 ? QStringLiteral("s") : QString());
        QStringList tags = titles(d->toMany(QStringLiteral("tags")));
        tags.sort();
        QStringList expected;
        if (i % 2)
            expected.append(QStringLiteral("t1"));
        if (i % 3 == 0)
            expected.append(QStringLiteral("t2"));
        EXPECT_EQ(tags, expected);
        EXPECT_EQ(d->toMany(QStringLiteral("taxValues")).size(), 1);
    }
    // d5 is either unknown to the other context or still a fault: it was never filled.
    EXPECT_TRUE(other.existingObject(ids[5]) == nullptr || other.existingObject(ids[5])->isFault());
    QList<QVManagedObject *> documents = sender->toMany(QStringLiteral("documents"));
    // Four documents: d0, d2 and d4 from the store, plus the unsaved one linked in this context.
    EXPECT_EQ(documents.size(), 4);
    EXPECT_TRUE(documents.contains(unsaved));
}

// Values along key paths read for many rows without objects are those the objects give: attributes (a long one
// too), a to-one's pk and an attribute one to-one away (none where there is no link), and a to-many's attribute
// values in the relationship's order, two paths through it pairing up. A path of another shape or a key of another
// entity answers nothing.
TEST_F(ContextTest, KeyPathsReadWithoutObjectsGiveWhatTheObjectsGive)
{
    auto *s = named(QStringLiteral("Sender"), QStringLiteral("s"));
    auto *t1 = named(QStringLiteral("Tag"), QStringLiteral("t1"));
    auto *t2 = named(QStringLiteral("Tag"), QStringLiteral("t2"));
    QList<qint64> pks;
    for (int i = 0; i < 4; ++i) {
        // d0 to d3: content is missing on d1; s is the sender of d0 and d2; t2 goes on d2 and d3;
        // t1 goes on all but d1. Document i gets i TaxValues with percent 7, 8, …, so d3 has 7, 8
        // and 9.
        auto *d = doc(QStringLiteral("d%1").arg(i));
        d->setValue(QStringLiteral("gross"), QVariant::fromValue(QVDecimal::fromString(QStringLiteral("1.5"))));
        if (i != 1)
            d->setValue(QStringLiteral("content"), QStringLiteral("text %1").arg(i));
        if (i % 2 == 0)
            d->setToOne(QStringLiteral("sender"), s);
        if (i >= 2)
            d->addToMany(QStringLiteral("tags"), t2);
        if (i != 1)
            d->addToMany(QStringLiteral("tags"), t1);
        for (int line = 0; line < i; ++line) {
            auto *tax = m_moc->insertObject(QStringLiteral("TaxValue"));
            tax->setValue(QStringLiteral("percent"), QVariant::fromValue(QVDecimal(7 + line)));
            tax->setToOne(QStringLiteral("document"), d);
        }
        pks.append(d->objectID().pk());
    }
    ASSERT_TRUE(save());
    // taxValues.title names a key that no TaxValue was given, so only the length of its list is
    // checked below.
    const QStringList paths{QStringLiteral("title"),
                            QStringLiteral("gross"),
                            QStringLiteral("content"),
                            QStringLiteral("sender"),
                            QStringLiteral("sender.title"),
                            QStringLiteral("tags.title"),
                            QStringLiteral("taxValues.percent"),
                            QStringLiteral("taxValues.title")};
    const auto *entity = m_store->model().entity(QStringLiteral("Document"));
    QVError error;
    // The result maps each pk to one value per path, in the order of paths. Four rows are
    // expected, one for each document.
    const auto rows = m_store->readKeyPaths(entity, pks, paths, &error);
    ASSERT_TRUE(rows) << error.toString().toStdString();
    ASSERT_EQ(rows->size(), 4);

    QVManagedObjectContext other(m_store);
    for (qint64 pk : pks) {
        SCOPED_TRACE(pk);
        const QVariantList row = rows->value(pk);
        QVManagedObject *d = other.existingObject(other.objectIDForPk(pk));
        ASSERT_TRUE(d && row.size() == paths.size());
        EXPECT_EQ(row[0], d->value(QStringLiteral("title")));
        EXPECT_EQ(row[1].value<QVDecimal>(), d->value(QStringLiteral("gross")).value<QVDecimal>());
        EXPECT_EQ(row[2], d->value(QStringLiteral("content")));
        QVManagedObject *sender = d->toOne(QStringLiteral("sender"));
        // The sender path alone yields the related object's pk, or an invalid value where there is
        // no sender.
        EXPECT_EQ(row[3], sender ? QVariant(sender->objectID().pk()) : QVariant());
        EXPECT_EQ(row[4], sender ? sender->value(QStringLiteral("title")) : QVariant());
        QStringList tags;
        // A to-many path yields a list in the relationship's order. Its titles must match what the
        // object's own to-many gives.
        for (const QVariant &title : row[5].toList())
            tags.append(title.toString());
        EXPECT_EQ(tags, titles(d->toMany(QStringLiteral("tags"))));
        const QList<QVManagedObject *> lines = d->toMany(QStringLiteral("taxValues"));
        ASSERT_EQ(row[6].toList().size(), lines.size());
        ASSERT_EQ(row[7].toList().size(), lines.size());
        for (qsizetype k = 0; k < lines.size(); ++k)
            EXPECT_EQ(row[6].toList()[k].value<QVDecimal>(),
                      lines[k]->value(QStringLiteral("percent")).value<QVDecimal>());
    }

    // A to-many reached after a to-one, a path two to-ones deep, and an unknown key each make
    // readKeyPaths answer nothing.
    EXPECT_FALSE(m_store->readKeyPaths(entity, pks, {QStringLiteral("sender.documents")}, &error));
    EXPECT_FALSE(m_store->readKeyPaths(entity, pks, {QStringLiteral("category.parent.title")}, &error));
    EXPECT_FALSE(m_store->readKeyPaths(entity, pks, {QStringLiteral("nothing")}, &error));
    EXPECT_FALSE(m_store->readKeyPaths(entity, {s->objectID().pk()}, {QStringLiteral("title")}, &error));
}

// A key path goes on from the objects a relationship leads to (an ordered to-many of a to-one here), and a long
// text changed here before the read is kept. What one object at a time reads is the reference; the store is closed
// before the prefetched objects are touched.
TEST_F(ContextTest, PrefetchGoesOnAlongKeyPaths)
{
    auto *parent = named(QStringLiteral("Category"), QStringLiteral("parent"));
    // The children are added as c2, c1, c3. That order is kept by the ordered to-many and shows in
    // the expected string.
    for (const char *child : {"c2", "c1", "c3"})
        parent->addToMany(QStringLiteral("children"), named(QStringLiteral("Category"), QString::fromLatin1(child)));
    QList<QVManagedObjectID> ids;
    for (const char *title : {"a", "b"}) {
        auto *d = doc(QString::fromLatin1(title));
        d->setValue(QStringLiteral("content"), QStringLiteral("text of ") + QString::fromLatin1(title));
        d->setToOne(QStringLiteral("category"), parent);
        for (int k = 0; k < 2; ++k)
            named(QStringLiteral("TaxValue"), QString::fromLatin1(title) + QString::number(k))
                ->setToOne(QStringLiteral("document"), d);
        ids.append(d->objectID());
    }
    ASSERT_TRUE(save());

    auto describe = [](QVManagedObject *o) {
        QStringList parts{o->value(QStringLiteral("title")).toString(), o->value(QStringLiteral("content")).toString()};
        parts.append(titles(o->toMany(QStringLiteral("taxValues"))).join(u'+'));
        // describe joins the title, the content, the TaxValue titles and the category's children.
        // It touches every path that the prefetch below asks for.
        parts.append(titles(o->toOne(QStringLiteral("category"))->toMany(QStringLiteral("children"))).join(u'+'));
        return parts.join(u'|');
    };
    QStringList expected;
    {
        // The lazy context is the reference: it reads one object at a time, after the same unsaved
        // content change, and is gone before batch starts.
        QVManagedObjectContext lazy(m_store);
        lazy.existingObject(ids[0])->setValue(QStringLiteral("content"), QStringLiteral("changed"));
        for (const auto &id : ids)
            expected.append(describe(lazy.existingObject(id)));
    }
    EXPECT_EQ(expected.first(), QStringLiteral("a|changed|a0+a1|c2+c1+c3"));

    QVManagedObjectContext batch(m_store);
    batch.existingObject(ids[0])->setValue(QStringLiteral("content"), QStringLiteral("changed"));
    batch.prefetch(ids, {QStringLiteral("content"), QStringLiteral("taxValues"), QStringLiteral("category.children"),
                         QStringLiteral("category.children.title")});
    // Once the store is closed, batch must answer describe entirely from what the prefetch loaded,
    // and the result must match the reference.
    m_store->close();
    QStringList read;
    for (const auto &id : ids)
        read.append(describe(batch.existingObject(id)));
    EXPECT_EQ(read, expected);
}

TEST_F(ContextTest, DeleteRulesCascadeAndNullify)
{
    auto *d = doc(QStringLiteral("d"));
    auto *s = named(QStringLiteral("Sender"), QStringLiteral("s"));
    auto *tv = m_moc->insertObject(QStringLiteral("TaxValue"));
    auto *parent = named(QStringLiteral("Category"), QStringLiteral("parent"));
    auto *child1 = named(QStringLiteral("Category"), QStringLiteral("child1"));
    auto *child2 = named(QStringLiteral("Category"), QStringLiteral("child2"));
    // The children are set in the order child2, child1, and a fresh context must read them back in
    // that order.
    parent->setToMany(QStringLiteral("children"), {child2, child1});
    EXPECT_EQ(titles(parent->toMany(QStringLiteral("children"))),
              (QStringList{QStringLiteral("child2"), QStringLiteral("child1")}));
    d->setToOne(QStringLiteral("sender"), s);
    tv->setToOne(QStringLiteral("document"), d);
    ASSERT_TRUE(save());
    {
        QVManagedObjectContext other(m_store);
        auto *p = other.existingObject(parent->objectID());
        EXPECT_EQ(titles(p->toMany(QStringLiteral("children"))),
                  (QStringList{QStringLiteral("child2"), QStringLiteral("child1")}));
    }

    // Deleting d deletes its TaxValue and removes d from its sender's list, but the sender itself
    // stays. Deleting parent deletes both children, so after the save the counts are 0, 0 and 1.
    m_moc->deleteObject(d);
    EXPECT_TRUE(tv->isDeleted());                                  // cascade
    EXPECT_TRUE(s->toMany(QStringLiteral("documents")).isEmpty()); // nullify
    m_moc->deleteObject(parent);
    EXPECT_TRUE(child1->isDeleted() && child2->isDeleted());
    ASSERT_TRUE(save());
    EXPECT_EQ(m_moc->count(QVFetchRequest(QStringLiteral("TaxValue"))), 0);
    EXPECT_EQ(m_moc->count(QVFetchRequest(QStringLiteral("Category"))), 0);
    EXPECT_EQ(m_moc->count(QVFetchRequest(QStringLiteral("Sender"))), 1);
}

TEST_F(ContextTest, FetchesIncludeUnsavedInsertsUpdatesAndDeletes)
{
    auto *a = doc(QStringLiteral("a"));
    auto *b = doc(QStringLiteral("b"));
    auto *c = doc(QStringLiteral("c"));
    a->setValue(QStringLiteral("archived"), true);
    ASSERT_TRUE(save());
    // After the first save only a is archived, so the sorted fetch gives b and c.
    const auto notArchived = pred(QStringLiteral("archived <> TRUE"));
    QVFetchRequest request(QStringLiteral("Document"), notArchived);
    request.sortDescriptors = {QVSortDescriptor::by(QStringLiteral("title"))};
    EXPECT_EQ(titles(m_moc->fetch(request)), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));

    doc(QStringLiteral("d"));                       // insert
    b->setValue(QStringLiteral("archived"), true);  // update out
    a->setValue(QStringLiteral("archived"), false); // update in
    m_moc->deleteObject(c);                         // delete
    // With pending changes: d is new, b is now archived, a is no longer archived, and c is
    // deleted, which gives a and d. Without pending changes the store still gives b and c.
    EXPECT_EQ(titles(m_moc->fetch(request)), (QStringList{QStringLiteral("a"), QStringLiteral("d")}));
    EXPECT_EQ(m_moc->count(request), 2);
    request.includesPendingChanges = false;
    EXPECT_EQ(titles(m_moc->fetch(request)), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));

    // A predicate through a relationship whose object changed here.
    auto *s = named(QStringLiteral("Sender"), QStringLiteral("ACME"));
    ASSERT_TRUE(save());
    b->setToOne(QStringLiteral("sender"), s);
    ASSERT_TRUE(save());
    // The sender's unsaved rename means the pending-aware fetch for "ACME" finds nothing, while
    // the store alone still finds b through the old title.
    s->setValue(QStringLiteral("title"), QStringLiteral("Other"));
    QVFetchRequest bySender(QStringLiteral("Document"),
                            pred(QStringLiteral("sender.title == %@"), {QStringLiteral("ACME")}));
    EXPECT_TRUE(titles(m_moc->fetch(bySender)).isEmpty());
    bySender.includesPendingChanges = false;
    EXPECT_EQ(titles(m_moc->fetch(bySender)), QStringList{QStringLiteral("b")});
}

// A fetch of faults answers the objects of the full fetch in the same order, unsaved changes included; objects
// not read yet come without values and read the store's when touched.
TEST_F(ContextTest, FaultsAreTheObjectsOfTheFullFetchInItsOrder)
{
    // Inserted as c, a, b, d. With no sort, the fetch is expected to return them in that order,
    // faults included.
    for (const auto &t : {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")})
        doc(t);
    ASSERT_TRUE(save());
    QVManagedObjectContext other(m_store);
    other.setSavesAtEndOfTurn(false);
    QVFetchRequest request(QStringLiteral("Document"), pred(QStringLiteral("archived <> TRUE")));
    request.returnsObjectsAsFaults = true;
    const auto faults = other.fetch(request);
    ASSERT_TRUE(faults);
    ASSERT_EQ(faults->size(), 4);
    for (const QVManagedObject *object : *faults)
        EXPECT_TRUE(object->isFault());
    EXPECT_EQ(titles(faults),
              (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")}));

    // Unsaved: one archived, one inserted, one deleted.
    faults->at(1)->setValue(QStringLiteral("archived"), true);
    other.insertObject(QStringLiteral("Document"))->setValue(QStringLiteral("title"), QStringLiteral("e"));
    other.deleteObject(faults->at(2));
    for (const bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "in store order");
        QVFetchRequest full(QStringLiteral("Document"), pred(QStringLiteral("archived <> TRUE")));
        if (sorted)
            full.sortDescriptors = {QVSortDescriptor::by(QStringLiteral("title"), false)};
        QVFetchRequest lazy = full;
        lazy.returnsObjectsAsFaults = true;
        const QStringList expected = titles(other.fetch(full));
        EXPECT_EQ(expected.size(), 3);
        EXPECT_EQ(titles(other.fetch(lazy)), expected);
    }
}

// A long list's objects checked in one read of their keys are the objects existingObject gives, in order: rows
// another context deleted, objects deleted or inserted here, IDs of another store or entity; those not read stay
// faults.
TEST_F(ContextTest, ExistingFaultsAreTheExistingObjectsLeftUnread)
{
    QList<QVManagedObjectID> ids;
    for (int i = 0; i < 6; ++i)
        ids.append(doc(QStringLiteral("d%1").arg(i))->objectID());
    ASSERT_TRUE(save());
    QVManagedObjectContext other(m_store);
    other.setSavesAtEndOfTurn(false);
    // In the other context, d1 is read, d2 changed, d3 deleted and d4 deleted in the store. The
    // IDs asked for add the unsaved insert, an ID from another store and a Tag ID that reuses d0's
    // pk.
    other.existingObject(ids[1])->value(QStringLiteral("title")); // read already
    other.existingObject(ids[2])->setValue(QStringLiteral("title"), QStringLiteral("changed"));
    other.deleteObject(other.existingObject(ids[3]));
    m_moc->deleteObject(m_moc->existingObject(ids[4])); // gone from the store, still known to `other`
    ASSERT_TRUE(save());
    QVManagedObject *inserted = other.insertObject(QStringLiteral("Document"));

    QList<QVManagedObjectID> asked = ids;
    asked.append(inserted->objectID());
    asked.append(QVManagedObjectID(QStringLiteral("another-store"), QStringLiteral("Document"), ids[0].pk()));
    asked.append(QVManagedObjectID(m_store->storeUUID(), QStringLiteral("Tag"), ids[0].pk()));
    QList<QVManagedObject *> expected;
    for (const QVManagedObjectID &id : std::as_const(asked))
        if (QVManagedObject *object = other.existingObject(id))
            expected.append(object);
    QVManagedObjectContext fresh(m_store);
    fresh.setSavesAtEndOfTurn(false);
    // Only d1 is read in the fresh context, so it is the one non-fault among the five objects
    // returned.
    fresh.existingObject(ids[1])->value(QStringLiteral("title"));
    const QList<QVManagedObject *> faults = fresh.existingFaults(ids);
    ASSERT_EQ(faults.size(), 5) << "all but the row deleted";
    // Fault states are checked before titles(), because titles reads values and would fill every
    // fault.
    for (const qsizetype unread : {0, 2, 3, 4})
        EXPECT_TRUE(faults[unread]->isFault()) << unread;
    EXPECT_FALSE(faults[1]->isFault());
    EXPECT_EQ(titles(faults), (QStringList{QStringLiteral("d0"), QStringLiteral("d1"), QStringLiteral("d2"),
                                           QStringLiteral("d3"), QStringLiteral("d5")}));
    EXPECT_EQ(other.existingFaults(asked), expected) << "unsaved changes answer as existingObject answers";
}

TEST_F(ContextTest, SortsLimitsAndCountsExcludingSubentities)
{
    for (const auto &t : {QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("älter"),
                          QStringLiteral("Zulu"), QStringLiteral("alpha")})
        doc(t);
    auto *s = named(QStringLiteral("Sender"), QStringLiteral("s"));
    Q_UNUSED(s)
    ASSERT_TRUE(save());
    QVFetchRequest request(QStringLiteral("Document"));
    // The localized sort ignores case and puts ä among the a's: Alpha, alpha, älter, beta, Zulu.
    // The unsaved Beta must land at index 4, right after beta.
    request.sortDescriptors = {QVSortDescriptor::localized(QStringLiteral("title"))};
    const QStringList expected{QStringLiteral("Alpha"), QStringLiteral("alpha"), QStringLiteral("älter"),
                               QStringLiteral("beta"), QStringLiteral("Zulu")};
    EXPECT_EQ(titles(m_moc->fetch(request)), expected);
    doc(QStringLiteral("Beta")); // unsaved: sorted in memory with the same collation
    QStringList withUnsaved = expected;
    withUnsaved.insert(4, QStringLiteral("Beta"));
    EXPECT_EQ(titles(m_moc->fetch(request)), withUnsaved);
    request.fetchLimit = 2;
    EXPECT_EQ(titles(m_moc->fetch(request)), (QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha")}));
    request.fetchLimit = 0;
    // Without collation, ä (U+00E4) comes after every ASCII letter, so in descending order älter
    // comes first.
    request.sortDescriptors = {QVSortDescriptor::by(QStringLiteral("title"), false)};
    EXPECT_EQ(titles(m_moc->fetch(request)).first(), QStringLiteral("älter"));

    QVFetchRequest base(QStringLiteral("Base"));
    // Seven objects are counted: five saved documents, the unsaved Beta, and the sender. This
    // makes Document and Sender subentities of Base. None is a plain Base, so excluding
    // subentities gives 0.
    EXPECT_EQ(m_moc->count(base), 7);
    base.includesSubentities = false;
    EXPECT_EQ(m_moc->count(base), 0);
    QVError error;
    // A predicate on an unknown key and an unknown entity each make fetch answer nothing.
    EXPECT_FALSE(m_moc->fetch(QVFetchRequest(QStringLiteral("Document"), pred(QStringLiteral("nokey == 1"))), &error));
    EXPECT_FALSE(m_moc->fetch(QVFetchRequest(QStringLiteral("Nothing")), &error));
}

TEST_F(ContextTest, MainContextPostsChangesAndSavesAtTheEndOfTheTurn)
{
    m_moc->setSavesAtEndOfTurn(true);
    QList<QVObjectsDidChange> posted;
    QObject::connect(m_moc.get(), &QVManagedObjectContext::objectsDidChange,
                     [&posted](const QVObjectsDidChange &c) { posted.append(c); });
    // The insert is posted as one notification and saved at the end of the turn.
    auto *a = doc(QStringLiteral("a"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !posted.isEmpty() && !m_moc->hasChanges(); }));
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].inserted, QList<QVManagedObject *>{a});
    // The two edits made in the same turn arrive together in one notification that carries both
    // keys. sqlite3 then confirms the title was written.
    a->setValue(QStringLiteral("title"), QStringLiteral("b"));
    a->setValue(QStringLiteral("confirmed"), true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return posted.size() == 2 && !m_moc->hasChanges(); }));
    EXPECT_EQ(posted[1].updated, QList<QVManagedObject *>{a});
    EXPECT_EQ(posted[1].allChangedKeys(), (QSet<QString>{QStringLiteral("title"), QStringLiteral("confirmed")}));
    EXPECT_EQ(QString::fromUtf8(testsupport::runCommand(QStringLiteral("sqlite3"),
                                                        {m_path, QStringLiteral("select title from Document")}))
                  .trimmed(),
              QStringLiteral("b"));
}

TEST_F(ContextTest, UndoRestoresEachEventAndRedoRepeatsIt)
{
    QVBaseUndoManager undo;
    m_moc->setUndoManager(&undo);
    auto *a = doc(QStringLiteral("a"));
    auto *s = named(QStringLiteral("Sender"), QStringLiteral("s"));
    a->setToOne(QStringLiteral("sender"), s);
    // Each step is closed by processPendingChanges and a turn of events, and the count of 3 checks
    // that each step became its own undo entry.
    m_moc->processPendingChanges();
    QCoreApplication::processEvents();
    ASSERT_TRUE(save());
    a->setValue(QStringLiteral("title"), QStringLiteral("changed"));
    m_moc->processPendingChanges();
    QCoreApplication::processEvents();
    m_moc->deleteObject(s);
    m_moc->processPendingChanges();
    QCoreApplication::processEvents();
    EXPECT_EQ(undo.undoCount(), 3);
    EXPECT_EQ(a->toOne(QStringLiteral("sender")), nullptr);

    undo.undo(); // the deletion
    EXPECT_FALSE(s->isDeleted());
    EXPECT_EQ(a->toOne(QStringLiteral("sender")), s);
    undo.undo(); // the edit
    EXPECT_EQ(a->value(QStringLiteral("title")).toString(), QStringLiteral("a"));
    ASSERT_TRUE(save());
    // Undoing the saved inserts deletes a and s. After the save the Base count is 0, and redo
    // brings both back with their link.
    undo.undo(); // the inserts, which were saved
    EXPECT_TRUE(a->isDeleted());
    ASSERT_TRUE(save());
    EXPECT_EQ(m_moc->count(QVFetchRequest(QStringLiteral("Base"))), 0);
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    ASSERT_TRUE(save());
    EXPECT_EQ(m_moc->count(QVFetchRequest(QStringLiteral("Base"))), 2);
    EXPECT_EQ(a->toOne(QStringLiteral("sender")), s);
    undo.redo();
    undo.redo();
    EXPECT_EQ(a->value(QStringLiteral("title")).toString(), QStringLiteral("changed"));
    EXPECT_EQ(a->toOne(QStringLiteral("sender")), nullptr);
    ASSERT_TRUE(save());
    QVManagedObjectContext other(m_store);
    EXPECT_EQ(other.count(QVFetchRequest(QStringLiteral("Sender"))), 0);
    EXPECT_EQ(titles(other.fetch(QVFetchRequest(QStringLiteral("Document")))), QStringList{QStringLiteral("changed")});
    // A new change after undo clears the redo stack.
    undo.undo();
    a->setValue(QStringLiteral("title"), QStringLiteral("new"));
    m_moc->processPendingChanges();
    EXPECT_FALSE(undo.canRedo());
}

TEST_F(ContextTest, EntityClassesGetTheirHooksAndSortByDerivedKeys)
{
    // From here on the factory makes every Tag a HookedTag, in this context and in other.
    // Registering an empty factory at the end returns Tag to plain objects.
    QVManagedObjectContext::registerEntityClass(QStringLiteral("Tag"), [] { return new HookedTag; });
    auto *tag = static_cast<HookedTag *>(named(QStringLiteral("Tag"), QStringLiteral("long title")));
    EXPECT_EQ(tag->events, (QStringList{QStringLiteral("insert"), QStringLiteral("will uid"), QStringLiteral("did uid"),
                                        QStringLiteral("will title"), QStringLiteral("did title")}));
    named(QStringLiteral("Tag"), QStringLiteral("mid"));
    named(QStringLiteral("Tag"), QStringLiteral("a"));
    ASSERT_TRUE(save());
    QVManagedObjectContext other(m_store);
    // The fetched objects are HookedTags too, and titleLength sorts them in descending order: 10,
    // 3, 1.
    QVFetchRequest request(QStringLiteral("Tag"), pred(QStringLiteral("uid == 'made'")));
    request.sortDescriptors = {QVSortDescriptor::by(QStringLiteral("titleLength"), false)};
    const auto tags = other.fetch(request);
    EXPECT_EQ(titles(tags), (QStringList{QStringLiteral("long title"), QStringLiteral("mid"), QStringLiteral("a")}));
    ASSERT_TRUE(tags && !tags->isEmpty());
    EXPECT_NE(dynamic_cast<HookedTag *>(tags->first()), nullptr);
    QVManagedObjectContext::registerEntityClass(QStringLiteral("Tag"), {});
}

// A key the store does not hold but reads from keys it does (one of two, by a third's value) is ordered in SQL:
// its objects know no such key, so only the store can give this order (in memory every value is nil). Nils first
// ascending, a quote in the compared value read as text, a row without the compared key among the others; two keys
// of different types are no choice, and the fetch sorts in memory instead.
TEST_F(ContextTest, AChosenKeyIsOrderedByTheStore)
{
    const auto line = [&](const char *title, int percent, const char *amount) {
        auto *o = m_moc->insertObject(QStringLiteral("TaxValue"));
        if (title)
            o->setValue(QStringLiteral("title"), QString::fromUtf8(title));
        o->setValue(QStringLiteral("percent"), QVariant::fromValue(QVDecimal(percent)));
        if (amount)
            o->setValue(QStringLiteral("amount"),
                        QVariant::fromValue(QVDecimal::fromString(QString::fromLatin1(amount))));
        return o;
    };
    // Their keys, in the store's order: 30, 9.5 (the percent), 100 (no title: the amount), nil, 2.25.
    line("other 30", 1, "30");
    // The percent is first set to 9, then replaced by 9.5 on the returned object.
    line("O'Brien", 9, "1000")->setValue(QStringLiteral("percent"), QVariant::fromValue(QVDecimal::fromString(u"9.5")));
    line(nullptr, 7, "100");
    line("other nil", 99, nullptr);
    line("other 2.25", 5, "2.25");
    ASSERT_TRUE(save());
    QVManagedObjectContext other(m_store);
    const auto order = [&](const QVSortDescriptor &sort) {
        QVFetchRequest request(QStringLiteral("TaxValue"));
        request.sortDescriptors = {sort};
        QStringList shown;
        // The object IDs are fetched in the store's order and turned into objects in the same
        // order.
        const auto ids = other.fetchObjectIDs(request);
        for (QVManagedObject *o : other.existingObjects(ids.value_or(QList<QVManagedObjectID>())))
            shown.append(o->value(QStringLiteral("title")).toString());
        return shown.join(u'|');
    };
    const QVSortDescriptor::StoredChoice choice{QStringLiteral("title"), QStringLiteral("O'Brien"),
                                                QStringLiteral("percent"), QStringLiteral("amount")};
    // Only the title O'Brien uses its percent; every other row uses its amount. Ascending with
    // nils first, that gives nil (other nil), 2.25, 9.5 (O'Brien), 30, then 100 for the row with
    // no title, which shows as an empty string.
    EXPECT_EQ(order(QVSortDescriptor::chosen(QStringLiteral("pick"), choice, true)),
              QStringLiteral("other nil|other 2.25|O'Brien|other 30|"));
    EXPECT_EQ(order(QVSortDescriptor::chosen(QStringLiteral("pick"), choice, false)),
              QStringLiteral("|other 30|O'Brien|other 2.25|other nil"));
    const QVSortDescriptor::StoredChoice mixed{QStringLiteral("title"), QStringLiteral("O'Brien"),
                                               QStringLiteral("title"), QStringLiteral("amount")};
    // A title against an amount is no single type, so the fetch sorts in memory. There every row's
    // key is nil, which keeps the store's order.
    EXPECT_EQ(order(QVSortDescriptor::chosen(QStringLiteral("pick"), mixed, false)),
              QStringLiteral("other 30|O'Brien||other nil|other 2.25"))
        << "sorted in memory, where the key is nil: the store's order";
}

// Every grouped count equals the plain count of its group, saved or not: the badges rely on it.
TEST_F(ContextTest, GroupedCountsEqualOneCountPerGroupWithUnsavedChanges)
{
    QList<QVManagedObject *> senders{named(QStringLiteral("Sender"), QStringLiteral("s1")),
                                     named(QStringLiteral("Sender"), QStringLiteral("s2"))};
    QList<QVManagedObject *> tags{named(QStringLiteral("Tag"), QStringLiteral("t1")),
                                  named(QStringLiteral("Tag"), QStringLiteral("t2")),
                                  named(QStringLiteral("Tag"), QStringLiteral("t3"))};
    QList<QVManagedObject *> docs;
    // Among the 12 documents: sender is set when i % 3 is not 0 (senders[i % 2]), the first i % 4
    // tags are added, archived is set for 0, 5 and 10, and confirmed for odd i. For example, d4
    // has senders[0], no tags, and confirmed left nil.
    for (int i = 0; i < 12; ++i) {
        auto *d = doc(QStringLiteral("d%1").arg(i));
        if (i % 3)
            d->setToOne(QStringLiteral("sender"), senders[i % 2]);
        for (int t = 0; t < i % 4; ++t)
            d->addToMany(QStringLiteral("tags"), tags[t]);
        d->setValue(QStringLiteral("archived"), i % 5 == 0);
        if (i % 2)
            d->setValue(QStringLiteral("confirmed"), true);
        docs.append(d);
    }
    ASSERT_TRUE(save());

    const QString base = QStringLiteral("archived <> TRUE");
    // ref builds the ObjectRef value that the predicates below compare with a relationship.
    auto ref = [](QVManagedObject *o) {
        return QVariant::fromValue(ObjectRef(o->objectID().entityName(), o->objectID().pk()));
    };
    auto check = [&](const char *step) {
        SCOPED_TRACE(step);
        struct Key {
            QString key;
            QList<QPair<QVariant, QVPredicate>> groups; // group value (pk or attribute) and its own predicate
        };
        // Each key lists its groups: the nil group first, then one group per sender or tag, each
        // paired with its own predicate. A document with two tags is counted in both tag groups.
        QList<Key> keys{
            {QStringLiteral("sender"), {{QVariant(), pred(QStringLiteral("sender == nil"))}}},
            {QStringLiteral("tags"), {{QVariant(), pred(QStringLiteral("tags.@count == 0"))}}},
            {QStringLiteral("confirmed"),
             {{QVariant(), pred(QStringLiteral("confirmed == nil"))},
              {QVariant(true), pred(QStringLiteral("confirmed == TRUE"))}}},
        };
        for (auto *s : senders)
            keys[0].groups.append({s->objectID().pk(), pred(QStringLiteral("sender == %@"), {ref(s)})});
        for (auto *t : tags)
            keys[1].groups.append({t->objectID().pk(), pred(QStringLiteral("%@ IN tags"), {ref(t)})});
        for (const Key &k : keys) {
            QVError error;
            const auto rows =
                m_moc->countGrouped(QVFetchRequest(QStringLiteral("Document"), pred(base)), k.key, &error);
            ASSERT_TRUE(rows) << error.toString().toStdString();
            QHash<QString, qint64> grouped;
            // Counts are keyed by the value's text, with "nil" for an invalid value, so a pk from
            // countGrouped meets the pk stored in groups.
            for (const auto &[value, n] : *rows)
                grouped[value.isValid() ? value.toString() : QStringLiteral("nil")] += n;
            qint64 total = 0;
            for (const auto &[value, predicate] : k.groups) {
                const auto expected = m_moc->count(
                    QVFetchRequest(QStringLiteral("Document"), QVPredicate::andPredicate({pred(base), predicate})));
                const QString name = value.isValid() ? value.toString() : QStringLiteral("nil");
                EXPECT_EQ(grouped.value(name), expected.value_or(-1))
                    << k.key.toStdString() << " " << name.toStdString();
                total += grouped.value(name);
            }
            // No group the plain counts do not know of.
            qint64 all = 0;
            for (qint64 n : std::as_const(grouped))
                all += n;
            // The grouped total must equal the sum over the known groups; any group that
            // countGrouped invents would make all larger.
            EXPECT_EQ(all, total) << k.key.toStdString();
        }
        // Every key at once (one scan) gives what each key alone gives.
        auto asMap = [](const QList<QPair<QVariant, qint64>> &rows) {
            QMap<QString, qint64> map;
            for (const auto &[value, n] : rows)
                map[value.isValid() ? value.toString() : QStringLiteral("nil")] += n;
            return map;
        };
        QStringList names;
        for (const Key &k : keys)
            names.append(k.key);
        QVError error;
        const auto together =
            m_moc->countGrouped(QVFetchRequest(QStringLiteral("Document"), pred(base)), names, &error);
        ASSERT_TRUE(together) << error.toString().toStdString();
        ASSERT_EQ(together->size(), names.size());
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ(asMap((*together)[i]),
                      asMap(m_moc->countGrouped(QVFetchRequest(QStringLiteral("Document"), pred(base)), names[i])
                                .value_or(QList<QPair<QVariant, qint64>>{})))
                << names[i].toStdString();
    };
    check("saved");
    struct Step {
        const char *name;
        std::function<void()> change;
    };
    // Each step changes unsaved state, and the grouped counts must still agree after it. The final
    // save checks the saved state again.
    const QList<Step> steps{
        {"insert without sender or tags", [&] { doc(QStringLiteral("new")); }},
        {"insert with a sender and two tags",
         [&] {
             auto *d = doc(QStringLiteral("new2"));
             d->setToOne(QStringLiteral("sender"), senders[1]);
             d->addToMany(QStringLiteral("tags"), tags[0]);
             d->addToMany(QStringLiteral("tags"), tags[2]);
         }},
        {"move to another sender and drop every tag",
         [&] {
             docs[1]->setToOne(QStringLiteral("sender"), senders[0]);
             for (auto *t : tags)
                 docs[3]->removeFromMany(QStringLiteral("tags"), t);
         }},
        {"restore from the trash and confirm",
         [&] {
             docs[5]->setValue(QStringLiteral("archived"), false);
             docs[2]->setValue(QStringLiteral("confirmed"), true);
         }},
        {"delete a tagged document", [&] { m_moc->deleteObject(docs[7]); }},
        {"trash a document", [&] { docs[6]->setValue(QStringLiteral("archived"), true); }},
    };
    for (const Step &step : steps) {
        step.change();
        check(step.name);
    }
    ASSERT_TRUE(save());
    check("all saved");
}

TEST_F(FullDiskContextTest, ASaveOnAFullDiskSaysSoKeepsItsChangesAndGoesThroughOnceThereIsRoom)
{
    auto *kept = doc(QStringLiteral("Kept"));
    ASSERT_TRUE(save());
    // Only the first save, of Kept, reaches the disk. After that the disk is full for the unsaved
    // insert and the edit.
    testsupport::FullDiskVfs::setFull(true);
    auto *fresh = doc(QStringLiteral("Fresh"));
    fresh->setValue(QStringLiteral("content"), QString(200000, u'x'));
    kept->setValue(QStringLiteral("title"), QStringLiteral("Kept, edited"));
    // Both attempts fail in the same way, with diskFull set and the system's ENOSPC text. The
    // changes are kept for a retry.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QVError error;
        EXPECT_FALSE(m_moc->save(&error));
        EXPECT_TRUE(error.userInfo().value(QStringLiteral("diskFull")).toBool()) << error.toString().toStdString();
        EXPECT_EQ(error.localizedDescription(),
                  QStringLiteral("The library could not be saved: ") + QString::fromLocal8Bit(std::strerror(ENOSPC)));
        EXPECT_TRUE(m_moc->hasChanges());
    }
    {
        QVManagedObjectContext other(m_store);
        other.setSavesAtEndOfTurn(false);
        // Another context sees only the original title, so neither failed save changed the store.
        EXPECT_EQ(titles(other.fetch(QVFetchRequest(QStringLiteral("Document")))), QStringList{QStringLiteral("Kept")})
            << "nothing of the failed saves reached the store";
    }
    // Once there is room, the same changes save, and both the new document and the edit show up in
    // title order.
    testsupport::FullDiskVfs::setFull(false);
    ASSERT_TRUE(save());
    QVManagedObjectContext other(m_store);
    other.setSavesAtEndOfTurn(false);
    QVFetchRequest request(QStringLiteral("Document"));
    request.sortDescriptors = {QVSortDescriptor::by(QStringLiteral("title"))};
    EXPECT_EQ(titles(other.fetch(request)), (QStringList{QStringLiteral("Fresh"), QStringLiteral("Kept, edited")}));
}
