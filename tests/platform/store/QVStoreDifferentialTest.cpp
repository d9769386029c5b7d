// Every predicate form of the shared case table gives the same documents through SQL and through
// the in-memory evaluator, on a generated table with nils, decimals, dates, to-one and to-many
// relations, both on the stored table and with unsaved inserts, updates and deletes in the context. Title and notes
// have a text index, which their case- and diacritic-insensitive "contains" reads (the predicate tests cover the
// same forms without one).

#include "platform/store/QVManagedObjectContext.h"
#include "tests/support/TestFiles.h"

#include "kit/QVDecimal.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// With `longNotes` the notes are a long text, kept apart with a text index table of their own: a search word
// may then be found in either table.
std::shared_ptr<QVManagedObjectModel> differentialModel(bool longNotes = false)
{
    // Document carries every attribute type the predicate cases compare, and both notes variants
    // sit under the same search index, so the index-backed "contains" path is exercised whichever
    // storage the notes get.
    QVEntityDescription document(QStringLiteral("Document"));
    document.addAttribute(QStringLiteral("title"), QVAttributeType::String);
    if (longNotes)
        document.addLongAttribute(QStringLiteral("notes"), QVAttributeType::String);
    else
        document.addAttribute(QStringLiteral("notes"), QVAttributeType::String);
    // addAttribute returns the description, so the chain resumes here once the notes branch has
    // chosen its storage.
    document.addAttribute(QStringLiteral("amount"), QVAttributeType::Decimal)
        .addAttribute(QStringLiteral("rate"), QVAttributeType::Double)
        .addAttribute(QStringLiteral("pages"), QVAttributeType::Integer32)
        .addAttribute(QStringLiteral("archived"), QVAttributeType::Boolean)
        .addAttribute(QStringLiteral("confirmed"), QVAttributeType::Boolean)
        .addAttribute(QStringLiteral("date"), QVAttributeType::Date)
        .addToOne(QStringLiteral("sender"), QStringLiteral("Sender"), QStringLiteral("documents"))
        .addToMany(QStringLiteral("tags"), QStringLiteral("Tag"), QStringLiteral("documents"))
        .setSearchIndex({QStringLiteral("title"), QStringLiteral("notes")});
    // Sender and Tag each name Document's relation as their inverse, so paths such as sender.title
    // and ANY tags.title can be followed from the document side in both SQL and memory.
    QVEntityDescription sender(QStringLiteral("Sender"));
    sender.addAttribute(QStringLiteral("title"), QVAttributeType::String)
        .addToMany(QStringLiteral("documents"), QStringLiteral("Document"), QStringLiteral("sender"));
    QVEntityDescription tag(QStringLiteral("Tag"));
    tag.addAttribute(QStringLiteral("title"), QVAttributeType::String)
        .addToMany(QStringLiteral("documents"), QStringLiteral("Document"), QStringLiteral("tags"));
    // The three descriptions go in together so each relation's destination entity is part of the
    // same model.
    return QVManagedObjectModel::make({document, sender, tag});
}

// The pool pairs texts that differ only in case or diacritics (Café, cafe, CAFÉ), ß against ss, a
// dotted capital I, LIKE and glob characters (%, _, *, ?, brackets), a backslash, the empty string
// and single letters. The tags' fixed titles are taken from positions 5 to 7 of this list, so
// reordering it changes those tags.
const QStringList kTitles{QStringLiteral("Café"),
                          QStringLiteral("cafe"),
                          QStringLiteral("CAFÉ"),
                          QStringLiteral("Straße"),
                          QStringLiteral("strasse"),
                          QStringLiteral("Office"),
                          QStringLiteral("office"),
                          QStringLiteral("öffentlich"),
                          QStringLiteral("Offentlich"),
                          QStringLiteral("100%"),
                          QStringLiteral("a_b"),
                          QStringLiteral("a*b"),
                          QStringLiteral("a?b"),
                          QStringLiteral("[x]"),
                          QStringLiteral("İstanbul"),
                          QStringLiteral("istanbul"),
                          QStringLiteral(""),
                          QStringLiteral("travel"),
                          QStringLiteral("Travel"),
                          QStringLiteral("M"),
                          QStringLiteral("é"),
                          QStringLiteral("Zebra"),
                          QStringLiteral("Receipt 2019"),
                          QStringLiteral("a\\b")};

// Every value comes from one seeded stream, so the data set depends on the seed and on the exact
// order of calls. Adding or reordering a draw anywhere shifts every later value.
class Generator {
public:
    explicit Generator(quint32 seed) : m_random(seed) {}
    // Gives 0 to n-1, so n must be positive; callers pass list sizes that are never empty.
    int below(int n) { return int(m_random.bounded(n)); }
    // For example, chance(12) is true when the draw falls in 0..11, about 12 of every 100 draws.
    bool chance(int percent) { return below(100) < percent; }
    // A nil title uses one draw and a text uses two, which is one reason a single changed draw
    // reshapes everything after it.
    QVariant title() { return chance(12) ? QVariant() : QVariant(kTitles[below(int(kTitles.size()))]); }
    QVariant amount()
    {
        if (chance(15))
            return {};
        // The fixed amounts include one value at two scales (12.5 and 12.50), a number with 17
        // integer and 20 fraction digits, and a tiny negative value. These compare correctly only
        // if decimals are not reduced to doubles.
        static const QStringList fixed{QStringLiteral("0"),
                                       QStringLiteral("12.5"),
                                       QStringLiteral("-3"),
                                       QStringLiteral("0.1"),
                                       QStringLiteral("12.50"),
                                       QStringLiteral("99999999999999999.99999999999999999999"),
                                       QStringLiteral("-0.000000000000000000000000000001"),
                                       QStringLiteral("1234.56")};
        if (chance(50))
            return QVariant::fromValue(QVDecimal::fromString(fixed[below(int(fixed.size()))]));
        // The first argument falls in -1000000..999999.
        return QVariant::fromValue(QVDecimal::fromInteger(below(2000000) - 1000000, below(6)));
    }
    QVariant rate()
    {
        // Zero, a negative value and fractions are all present, so the range and sign comparisons
        // have rows on each side.
        static const QList<double> values{0.1, 2.5, -1.0, 0.0, 19.0, 7.25};
        return chance(15) ? QVariant() : QVariant(values[below(int(values.size()))]);
    }
    // Only six values, 0 to 5, so equality and range cases match many rows each.
    QVariant pages() { return chance(15) ? QVariant() : QVariant(below(6)); }
    // Booleans are three-valued: nil in about 30% of draws, otherwise true or false with even
    // odds.
    QVariant flag() { return chance(30) ? QVariant() : QVariant(chance(50)); }
    QVariant date()
    {
        if (chance(15))
            return {};
        // Half the dates sit exactly on an anchor, which lets equality cases hit. The rest are
        // moved by whole days: below(200)=0 gives the anchor minus 100 days, and 199 gives the
        // anchor plus 99 days. From the anchors 0 and 1000 most shifts land before the epoch.
        static const QList<qint64> anchors{1545645600000, 1559347200000, 1546300800000, 1000, 0, 1548979199999};
        const qint64 base = anchors[below(int(anchors.size()))];
        // The dates are built in UTC so they do not depend on the machine's time zone.
        return QDateTime::fromMSecsSinceEpoch(
            base + (chance(50) ? 0 : qint64(below(200)) * 86400000 - qint64(100) * 86400000), Qt::UTC);
    }

private:
    QRandomGenerator m_random;
};

// Notes come from the title pool, so title and notes hold the same tricky forms. The sender is nil
// in about 20% of documents, and each tag is chosen on its own at 30%, so a document can have no
// tags, some of them or all of them.
void fillDocument(Generator &g, QVManagedObject *doc, const QList<QVManagedObject *> &senders,
                  const QList<QVManagedObject *> &tags)
{
    doc->setValue(QStringLiteral("title"), g.title());
    doc->setValue(QStringLiteral("notes"), g.title());
    doc->setValue(QStringLiteral("amount"), g.amount());
    doc->setValue(QStringLiteral("rate"), g.rate());
    doc->setValue(QStringLiteral("pages"), g.pages());
    doc->setValue(QStringLiteral("archived"), g.flag());
    doc->setValue(QStringLiteral("confirmed"), g.flag());
    doc->setValue(QStringLiteral("date"), g.date());
    // The chance is drawn before the index, so a nil sender uses one draw and a chosen sender two.
    doc->setToOne(QStringLiteral("sender"), g.chance(20) ? nullptr : senders[g.below(int(senders.size()))]);
    QList<QVManagedObject *> chosen;
    for (auto *t : tags)
        if (g.chance(30))
            chosen.append(t);
    doc->setToMany(QStringLiteral("tags"), chosen);
}

// Holds the line as written in the table, for trace messages, next to the predicate parsed from
// the rewritten line.
struct Case {
    QString text;
    QVPredicate predicate;
};

// The case table with OBJECT("Entity", n) pointing at the n-th object made of that entity.
QList<Case> loadCases(const QHash<QString, QList<QVManagedObject *>> &objects)
{
    // The table is shared with the predicate tests. If it cannot be opened, readAll gives no text,
    // no case is produced, and the caller's ASSERT_FALSE on an empty list stops the test.
    QFile file(testsupport::sourcePath(QStringLiteral("tests/platform/predicate/predicate_cases.txt")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // Matches OBJECT("Name", 3) or OBJECT('Name', 3) with optional spaces; group 1 is the entity
    // and group 2 the one-based position.
    static const QRegularExpression object(QStringLiteral("OBJECT\\(\\s*[\"'](\\w+)[\"']\\s*,\\s*(\\d+)\\s*\\)"));
    QList<Case> cases;
    for (const QString &raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QString text = line;
        // args is passed to the parser empty.
        QVariantList args;
        auto it = object.globalMatch(line);
        QString rewritten;
        qsizetype last = 0;
        // The line is rebuilt by copying the text between matches and replacing each reference
        // with the object's store key. For example, OBJECT('Tag', 2) becomes OBJECT("Tag", k),
        // where k is the key of the second Tag made. A position outside 1..size is kept as
        // written.
        while (it.hasNext()) {
            const auto m = it.next();
            const auto &list = objects.value(m.captured(1));
            const int n = m.captured(2).toInt();
            rewritten += line.mid(last, m.capturedStart() - last);
            if (n >= 1 && n <= list.size())
                rewritten +=
                    QStringLiteral("OBJECT(\"%1\", %2)").arg(m.captured(1)).arg(list[n - 1]->objectRef().key());
            else
                rewritten += m.captured(0);
            last = m.capturedEnd();
        }
        text = rewritten + line.mid(last);
        QVError error;
        const auto predicate = QVPredicate::parse(text, args, &error);
        // A case that fails to parse is reported with its original line and the parser's error,
        // then dropped, so the remaining cases still run.
        EXPECT_TRUE(predicate) << line.toStdString() << ": " << error.toString().toStdString();
        if (predicate)
            cases.append({line, *predicate});
    }
    return cases;
}

// Objects are compared by store key, so neither the order of results nor which object instance is
// returned affects the comparison.
QSet<qint64> keysOf(const QList<QVManagedObject *> &objects)
{
    QSet<qint64> keys;
    for (auto *o : objects)
        keys.insert(o->objectRef().key());
    return keys;
}

// Both answers for every case in one context: the store's (corrected by pending changes) and memory's.
void compareAll(QVManagedObjectContext &moc, const QList<Case> &cases, const char *stage)
{
    // The expected answer comes from evaluating each predicate on this unfiltered fetch from the
    // same context, so both sides see the same data.
    const auto all = moc.fetch(QVFetchRequest(QStringLiteral("Document")));
    ASSERT_TRUE(all);
    int checked = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(stage) + ": " + c.text.toStdString());
        QVError error;
        // Each case is checked three ways: the filtered fetch, the memory evaluation, and count
        // for the same request.
        const auto fetched = moc.fetch(QVFetchRequest(QStringLiteral("Document"), c.predicate), &error);
        ASSERT_TRUE(fetched) << error.toString().toStdString();
        QList<QVManagedObject *> expected;
        for (auto *o : *all)
            if (c.predicate.evaluate(*o))
                expected.append(o);
        EXPECT_EQ(keysOf(*fetched), keysOf(expected)) << fetched->size() << " vs " << expected.size();
        EXPECT_EQ(moc.count(QVFetchRequest(QStringLiteral("Document"), c.predicate)), qint64(expected.size()));
        ++checked;
    }
    // More than 150 cases must have run, so a truncated table, or one that mostly fails to parse,
    // fails the test.
    EXPECT_GT(checked, 150);
}
void agreeOnEveryPredicateForm(bool longNotes)
{
    // Each run gets a fresh directory, so no database survives from an earlier run.
    QTemporaryDir dir;
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(dir.filePath(QStringLiteral("Database.sqlite")),
                                                    differentialModel(longNotes), &error);
    ASSERT_TRUE(store) << error.toString().toStdString();
    QHash<QString, QList<QVManagedObject *>> made;
    QList<QString> caseKeys;
    {
        QVManagedObjectContext writer(store);
        // Turned off on every context that stages work, since each stage relies on changes staying
        // pending until an explicit save.
        writer.setSavesAtEndOfTurn(false);
        // A fixed seed makes the data, and so any failure, repeat on every run.
        Generator g(20240601);
        for (int i = 0; i < 6; ++i) {
            auto *s = writer.insertObject(QStringLiteral("Sender"));
            s->setValue(QStringLiteral("title"), g.title());
            made[QStringLiteral("Sender")].append(s);
        }
        for (int i = 0; i < 5; ++i) {
            auto *t = writer.insertObject(QStringLiteral("Tag"));
            // The first three tags get the titles "Office", "office" and "öffentlich", so tags
            // with known titles exist whatever the seed gives; the other two tags get random
            // titles.
            t->setValue(QStringLiteral("title"), i < 3 ? QVariant(kTitles[5 + i]) : g.title());
            made[QStringLiteral("Tag")].append(t);
        }
        // Later steps pick documents with below(160), which must match this count.
        for (int i = 0; i < 160; ++i) {
            auto *d = writer.insertObject(QStringLiteral("Document"));
            fillDocument(g, d, made[QStringLiteral("Sender")], made[QStringLiteral("Tag")]);
            made[QStringLiteral("Document")].append(d);
        }
        ASSERT_TRUE(writer.save(&error)) << error.toString().toStdString();
        // The cases are loaded only after the save, so the keys written into OBJECT references are
        // taken from saved objects.
        const auto cases = loadCases(made);
        ASSERT_FALSE(cases.isEmpty());

        // This context starts with nothing pending, so the first stage compares the store's
        // answers alone.
        QVManagedObjectContext reader(store);
        reader.setSavesAtEndOfTurn(false);
        compareAll(reader, cases, "stored");

        // Unsaved work of every kind in the reading context.
        QHash<QString, QList<QVManagedObject *>> mine;
        // Each writer object is mapped to this context's own instance through its ID. Per-entity
        // order is kept, so position n in mine is the same object as position n in made.
        for (auto it = made.constBegin(); it != made.constEnd(); ++it)
            for (auto *o : it.value())
                mine[it.key()].append(reader.existingObject(o->objectID()));
        // A second stream with another seed makes the edits. Its picks may repeat, so a document
        // can be refilled twice or refilled and then deleted.
        Generator h(7);
        for (int i = 0; i < 40; ++i)
            fillDocument(h, mine[QStringLiteral("Document")][h.below(160)], mine[QStringLiteral("Sender")],
                         mine[QStringLiteral("Tag")]);
        for (int i = 0; i < 10; ++i)
            reader.deleteObject(mine[QStringLiteral("Document")][h.below(160)]);
        // These 25 documents exist only in this context until the save.
        for (int i = 0; i < 25; ++i)
            fillDocument(h, reader.insertObject(QStringLiteral("Document")), mine[QStringLiteral("Sender")],
                         mine[QStringLiteral("Tag")]);
        // Renaming a sender and a tag and deleting a tag change the answers of sender.title and
        // ANY tags.title for documents whose own fields did not change.
        mine[QStringLiteral("Sender")][0]->setValue(QStringLiteral("title"), QStringLiteral("Office"));
        mine[QStringLiteral("Tag")][1]->setValue(QStringLiteral("title"), QStringLiteral("Travel"));
        reader.deleteObject(mine[QStringLiteral("Tag")][2]);
        // Makes sure the unsaved stage really has pending changes to account for.
        ASSERT_TRUE(reader.hasChanges());
        compareAll(reader, cases, "unsaved");

        // And once saved, the store alone gives the same answers.
        ASSERT_TRUE(reader.save(&error)) << error.toString().toStdString();
        // A new context has nothing pending, so only the saved data answers.
        QVManagedObjectContext after(store);
        compareAll(after, cases, "saved");
    }
    // The contexts live in the inner block, so they are destroyed before the store closes.
    store->close();
}
} // namespace

TEST(QVStoreDifferential, SqlAndMemoryAgreeOnEveryPredicateForm)
{
    // Notes are stored like the title here.
    agreeOnEveryPredicateForm(false);
}

TEST(QVStoreDifferential, SqlAndMemoryAgreeWithTheTextIndexInTwoTables)
{
    // Notes use the long-text storage here.
    agreeOnEveryPredicateForm(true);
}

// Compares ordered object IDs from a context without changes against a context with one pending
// change, over 200 documents, three senders and no tags.
TEST(QVStoreDifferential, SqlAndMemorySortTheSameWay)
{
    QTemporaryDir dir;
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(dir.filePath(QStringLiteral("Database.sqlite")),
                                                    differentialModel(), &error);
    ASSERT_TRUE(store) << error.toString().toStdString();
    {
        QVManagedObjectContext writer(store);
        writer.setSavesAtEndOfTurn(false);
        Generator g(99);
        QList<QVManagedObject *> senders;
        for (int i = 0; i < 3; ++i)
            senders.append(writer.insertObject(QStringLiteral("Sender")));
        for (int i = 0; i < 200; ++i)
            fillDocument(g, writer.insertObject(QStringLiteral("Document")), senders, {});
        ASSERT_TRUE(writer.save(&error));
    }
    // The orders cover plain against localized title sorting, both directions and multi-key
    // orders. Keys such as pages (six values) and the nil-able booleans have many ties, and since
    // whole lists are compared, ties must come out in the same order on both sides.
    const QList<QList<QVSortDescriptor>> orders{
        {QVSortDescriptor::by(QStringLiteral("title"))},
        {QVSortDescriptor::localized(QStringLiteral("title"))},
        {QVSortDescriptor::localized(QStringLiteral("title"), false), QVSortDescriptor::by(QStringLiteral("date"))},
        {QVSortDescriptor::by(QStringLiteral("amount"))},
        {QVSortDescriptor::by(QStringLiteral("amount"), false)},
        {QVSortDescriptor::by(QStringLiteral("date"), false)},
        {QVSortDescriptor::by(QStringLiteral("archived")), QVSortDescriptor::by(QStringLiteral("rate"), false)},
        {QVSortDescriptor::by(QStringLiteral("pages")), QVSortDescriptor::by(QStringLiteral("confirmed"))},
    };
    QVManagedObjectContext clean(store);
    QVManagedObjectContext edited(store);
    // One unsaved change that moves no document: the edited context sorts in memory.
    auto *any = edited.fetch(QVFetchRequest(QStringLiteral("Sender")))->first();
    any->setValue(QStringLiteral("title"), QStringLiteral("renamed"));
    for (const auto &order : orders) {
        SCOPED_TRACE(order.first().key.toStdString());
        // TRUEPREDICATE makes the OR true whatever the sender's title, so every document matches
        // while the request still names a relation path.
        QVFetchRequest request(QStringLiteral("Document"),
                               QVPredicate::parse(QStringLiteral("sender.title != nil OR TRUEPREDICATE")));
        request.sortDescriptors = order;
        // fetchObjectIDs keeps the sort order, and the lists are compared as lists, so order
        // matters here, unlike the key sets elsewhere.
        const auto bySql = clean.fetchObjectIDs(request);
        const auto inMemory = edited.fetchObjectIDs(request);
        ASSERT_TRUE(bySql && inMemory);
        EXPECT_EQ(*bySql, *inMemory);
    }
    store->close();
}

namespace {
// A search word as the document list asks it: in the row's texts, its sender's title and its tags' titles.
QVPredicate searchWords(const QStringList &words)
{
    // Each word becomes one OR over four places, and the words are ANDed. For example, {"receipt",
    // "word"} needs "receipt" somewhere and "word" somewhere, possibly in different fields or
    // relations.
    QList<QVPredicate> each;
    for (const QString &word : words)
        each.append(*QVPredicate::parse(QStringLiteral("title CONTAINS[cd] %@ OR notes CONTAINS[cd] %@ OR sender.title "
                                                       "CONTAINS[cd] %@ OR ANY tags.title CONTAINS[cd] %@"),
                                        {word, word, word, word}));
    return each.size() == 1 ? each.first() : QVPredicate::andPredicate(each);
}

// A failed fetch is reported, then treated as an empty result, so the caller's comparison fails
// instead of reading an empty optional.
QSet<qint64> searchKeys(QVManagedObjectContext &moc, const QStringList &words)
{
    QVError error;
    const auto ids = moc.fetchObjectIDs(QVFetchRequest(QStringLiteral("Document"), searchWords(words)), &error);
    EXPECT_TRUE(ids) << error.toString().toStdString();
    QSet<qint64> keys;
    // pk() is compared against objectRef().key() values collected elsewhere.
    for (const auto &id : ids.value_or(QList<QVManagedObjectID>()))
        keys.insert(id.pk());
    return keys;
}
} // namespace

// The index keeps a long text's distinct words, and the short texts are read whole where more than a few thousand
// rows hold a word: texts with repeated words and every kind of white space, searches with white space (which
// may span two words), one or two letters, and a word in more rows than the index is asked for, all answered as
// memory answers them.
TEST(QVStoreDifferential, SearchWordsAgreeWithMemoryOnLongTextsAndCommonWords)
{
    QTemporaryDir dir;
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(dir.filePath(QStringLiteral("Database.sqlite")),
                                                    differentialModel(true), &error);
    ASSERT_TRUE(store) << error.toString().toStdString();
    // The notes repeat words and mix tabs, double spaces, newlines, leading and trailing spaces
    // and a non-breaking space. They also include a lone letter and a null entry.
    const QStringList notes{QStringLiteral("word word word word"),
                            QStringLiteral("Grocery\treceipt  total\ntotal"),
                            QStringLiteral("Straße\nStrasse café CAFÉ"),
                            QStringLiteral("ab ab ab"),
                            QStringLiteral("x  y"),
                            QStringLiteral("x y"),
                            QStringLiteral(" leading and trailing "),
                            QStringLiteral("İstanbul\u00a0office"),
                            QStringLiteral("é"),
                            QString()};
    {
        QVManagedObjectContext writer(store);
        writer.setSavesAtEndOfTurn(false);
        QList<QVManagedObject *> senders;
        // The second sender's title holds "nord", a word found only there, so the search "e" plus
        // "nord" needs the relation path to match.
        for (const QString &title : {QStringLiteral("Word Shop"), QStringLiteral("Café Nord")}) {
            senders.append(writer.insertObject(QStringLiteral("Sender")));
            senders.last()->setValue(QStringLiteral("title"), title);
        }
        auto *tag = writer.insertObject(QStringLiteral("Tag"));
        tag->setValue(QStringLiteral("title"), QStringLiteral("Receipts ab"));
        for (int i = 0; i < 2100; ++i) {
            auto *doc = writer.insertObject(QStringLiteral("Document"));
            // Every 50th title is "Café i" and the rest are "Receipt i": 42 Café and 2058 Receipt
            // titles over the 2100 documents.
            doc->setValue(QStringLiteral("title"),
                          i % 50 ? QStringLiteral("Receipt %1").arg(i) : QStringLiteral("Café %1").arg(i));
            // The notes cycle through the ten entries. The null one, at i % 10 == 9, leaves notes
            // nil.
            if (const QString &text = notes.at(i % notes.size()); !text.isNull())
                doc->setValue(QStringLiteral("notes"), text);
            // 300 documents (multiples of 7) get a sender, alternating between the two because i %
            // 2 flips with each multiple of 7. The 191 multiples of 11 get the tag.
            if (i % 7 == 0)
                doc->setToOne(QStringLiteral("sender"), senders.at(i % 2));
            if (i % 11 == 0)
                doc->setToMany(QStringLiteral("tags"), {tag});
        }
        ASSERT_TRUE(writer.save(&error)) << error.toString().toStdString();
    }
    // The search index is waited for after the save and before any search runs.
    store->waitForSearchIndex();
    QVManagedObjectContext moc(store);
    const auto all = *moc.fetch(QVFetchRequest(QStringLiteral("Document")));
    // The searches cross word boundaries ("d w" inside "word word", "ery\trec" across a tab,
    // "total\nto" across a newline). They also search for a lone space, single letters and "1",
    // which match hundreds of titles, and "zzz", which matches nothing.
    const QList<QStringList> searches{{QStringLiteral("receipt")},
                                      {QStringLiteral("RECEIPT 1")},
                                      {QStringLiteral("word")},
                                      {QStringLiteral("word word")},
                                      {QStringLiteral("d w")},
                                      {QStringLiteral("ab ab")},
                                      {QStringLiteral("x  y")},
                                      {QStringLiteral("x y")},
                                      {QStringLiteral("y\nx")},
                                      {QStringLiteral("y x")},
                                      {QStringLiteral(" ")},
                                      {QStringLiteral("ery\trec")},
                                      {QStringLiteral("total\nto")},
                                      {QStringLiteral("strasse")},
                                      {QStringLiteral("e c")},
                                      {QStringLiteral("e")},
                                      {QStringLiteral("ab")},
                                      {QStringLiteral("l o")},
                                      {QStringLiteral(" leading")},
                                      {QStringLiteral("g ")},
                                      {QStringLiteral("istanbul office")},
                                      {QStringLiteral("zzz")},
                                      {QStringLiteral("1")},
                                      {QStringLiteral("café 1")},
                                      {QStringLiteral("receipt"), QStringLiteral("word")},
                                      {QStringLiteral("café"), QStringLiteral("ab")},
                                      {QStringLiteral("receipt"), QStringLiteral("x y")},
                                      {QStringLiteral("e"), QStringLiteral("nord")}};
    for (const QStringList &words : searches) {
        SCOPED_TRACE(words.join(QStringLiteral(" | ")).toStdString());
        const QVPredicate predicate = searchWords(words);
        QSet<qint64> expected;
        for (auto *doc : all)
            if (predicate.evaluate(*doc))
                expected.insert(doc->objectRef().key());
        // Memory evaluation over all documents is the reference; expected.size() is printed to
        // show how big the answer was.
        EXPECT_EQ(searchKeys(moc, words), expected) << expected.size();
    }
    store->close();
}

// A search's words are kept between queries while the data is the same: each save that changes which rows hold a
// word (a text, a tag's title, a deleted row) changes the next answer.
TEST(QVStoreDifferential, KeptSearchWordsFollowEverySave)
{
    QTemporaryDir dir;
    QVError error;
    auto store = QVPersistentStoreCoordinator::open(dir.filePath(QStringLiteral("Database.sqlite")),
                                                    differentialModel(true), &error);
    ASSERT_TRUE(store) << error.toString().toStdString();
    QVManagedObjectContext writer(store);
    writer.setSavesAtEndOfTurn(false);
    QList<QVManagedObject *> docs;
    // All six titles contain "Receipt", so the two-word search depends only on where "kiwi"
    // appears.
    for (int i = 0; i < 6; ++i) {
        docs.append(writer.insertObject(QStringLiteral("Document")));
        docs.last()->setValue(QStringLiteral("title"), QStringLiteral("Receipt %1").arg(i));
    }
    docs[0]->setValue(QStringLiteral("notes"), QStringLiteral("kiwi kiwi"));
    auto *tag = writer.insertObject(QStringLiteral("Tag"));
    tag->setValue(QStringLiteral("title"), QStringLiteral("fruit"));
    docs[1]->setToMany(QStringLiteral("tags"), {tag});
    ASSERT_TRUE(writer.save(&error)) << error.toString().toStdString();
    const auto key = [&](int i) { return docs[i]->objectRef().key(); };

    QVManagedObjectContext reader(store);
    const QStringList kiwi{QStringLiteral("kiwi")};
    const QStringList kiwiReceipt{QStringLiteral("receipt"), QStringLiteral("kiwi")};
    EXPECT_EQ(searchKeys(reader, kiwi), QSet<qint64>{key(0)});
    EXPECT_EQ(searchKeys(reader, kiwiReceipt), QSet<qint64>{key(0)});
    // The first query is repeated after a different search has run between them, so an answer kept
    // for one search must not bleed into another.
    EXPECT_EQ(searchKeys(reader, kiwi), QSet<qint64>{key(0)});

    // Only the writer changes the data. The reader runs the same searches again after each save
    // and must see the new rows.
    docs[2]->setValue(QStringLiteral("notes"), QStringLiteral("a kiwi"));
    ASSERT_TRUE(writer.save(&error)) << error.toString().toStdString();
    EXPECT_EQ(searchKeys(reader, kiwi), (QSet<qint64>{key(0), key(2)}));
    EXPECT_EQ(searchKeys(reader, kiwiReceipt), (QSet<qint64>{key(0), key(2)}));

    // "Kiwis" contains "kiwi" case-insensitively, so the tagged document now matches through ANY
    // tags.title.
    tag->setValue(QStringLiteral("title"), QStringLiteral("Kiwis"));
    ASSERT_TRUE(writer.save(&error)) << error.toString().toStdString();
    EXPECT_EQ(searchKeys(reader, kiwiReceipt), (QSet<qint64>{key(0), key(1), key(2)}));

    // Deleting the first document, retitling the fourth without "Receipt" and clearing the third's
    // notes each drop a row. That leaves only the tagged document for "receipt" plus "kiwi", and
    // documents 1, 2, 4 and 5, four in all, for "receipt".
    writer.deleteObject(docs[0]);
    docs[3]->setValue(QStringLiteral("title"), QStringLiteral("Invoice 3"));
    docs[2]->setValue(QStringLiteral("notes"), QVariant());
    ASSERT_TRUE(writer.save(&error)) << error.toString().toStdString();
    EXPECT_EQ(searchKeys(reader, kiwiReceipt), QSet<qint64>{key(1)});
    EXPECT_EQ(searchKeys(reader, {QStringLiteral("receipt")}).size(), 4);
    store->close();
}
