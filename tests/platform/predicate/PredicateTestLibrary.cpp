#include "PredicateTestLibrary.h"
#include "tests/support/TestFiles.h"

#include "platform/predicate/PredicateSQL.h"
#include "platform/predicate/PredicateSQLiteFunctions.h"
#include "platform/predicate/TextFolding.h"

#include "kit/QVDecimal.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

namespace {

QString q(const QString &name)
{
    return PredicateSQL::quoteIdentifier(name);
}

const QHash<QString, QHash<QString, PredicateSchema::Key>> &model()
{
    using Key = PredicateSchema::Key;
    using Type = PredicateSchema::AttributeType;
    const auto attribute = [](Type type) { return Key{Key::Kind::Attribute, type, {}}; };
    static const QHash<QString, QHash<QString, Key>> s_model{
        {QStringLiteral("Document"),
         {{QStringLiteral("title"), attribute(Type::String)},
          {QStringLiteral("notes"), attribute(Type::String)},
          {QStringLiteral("amount"), attribute(Type::Decimal)},
          {QStringLiteral("rate"), attribute(Type::Double)},
          {QStringLiteral("pages"), attribute(Type::Integer)},
          {QStringLiteral("archived"), attribute(Type::Boolean)},
          {QStringLiteral("confirmed"), attribute(Type::Boolean)},
          {QStringLiteral("date"), attribute(Type::Date)},
          {QStringLiteral("sender"), Key{Key::Kind::ToOne, Type::String, QStringLiteral("Sender")}},
          {QStringLiteral("tags"), Key{Key::Kind::ToMany, Type::String, QStringLiteral("Tag")}}}},
        {QStringLiteral("Sender"),
         {{QStringLiteral("title"), attribute(Type::String)},
          {QStringLiteral("documents"), Key{Key::Kind::ToMany, Type::String, QStringLiteral("Document")}}}},
        {QStringLiteral("Tag"), {{QStringLiteral("title"), attribute(Type::String)}}}};
    return s_model;
}

void bindAll(sqlite3_stmt *statement, const QVariantList &bindings)
{
    if (!PredicateSQLiteFunctions::bindValues(statement, bindings)) {
        throw std::runtime_error("binding of an unexpected type");
    }
}

} // namespace

KeyValueSource::Value TestObject::valueForKey(const QString &key) const
{
    if (m_attributes.contains(key)) {
        return Value::makeAttribute(m_attributes.value(key));
    }
    if (m_toOne.contains(key)) {
        return Value::makeToOne(m_toOne.value(key));
    }
    if (m_toMany.contains(key)) {
        QList<const KeyValueSource *> objects;
        for (const TestObject *object : m_toMany.value(key)) {
            objects << object;
        }
        return Value::makeToMany(objects);
    }
    return {};
}

std::optional<PredicateSchema::Key> TestSchema::key(const QString &entity, const QString &key) const
{
    const auto keys = model().value(entity);
    if (!keys.contains(key)) {
        return std::nullopt;
    }
    return keys.value(key);
}

QString TestSchema::attributeSQL(const QString &, const QString &key, const QString &alias) const
{
    return q(alias) + QLatin1Char('.') + q(key);
}

QString TestSchema::objectKeySQL(const QString &, const QString &alias) const
{
    return q(alias) + QStringLiteral(".\"id\"");
}

QString TestSchema::toOneKeySQL(const QString &, const QString &key, const QString &alias) const
{
    return q(alias) + QLatin1Char('.') + q(key);
}

// The first part of each result is the table to join and the second the join condition. Any key
// other than the two named pairs is treated as Document.tags. For target alias "p1" that gives
// `"DocumentTags" AS "p1_link" JOIN "Tag" AS "p1" ON "p1"."id" = "p1_link"."tag"`, joined on
// `"p1_link"."document" = "p0"."id"`, the text the count row of ShapeOfTheSQL expects.
PredicateSchema::Join TestSchema::relationshipJoin(const QString &entity, const QString &key,
                                                   const QString &sourceAlias, const QString &targetAlias) const
{
    if (entity == QLatin1String("Document") && key == QLatin1String("sender")) {
        return {QStringLiteral("\"Sender\" AS ") + q(targetAlias),
                q(targetAlias) + QStringLiteral(".\"id\" = ") + q(sourceAlias) + QStringLiteral(".\"sender\"")};
    }
    if (entity == QLatin1String("Sender") && key == QLatin1String("documents")) {
        return {QStringLiteral("\"Document\" AS ") + q(targetAlias),
                q(targetAlias) + QStringLiteral(".\"sender\" = ") + q(sourceAlias) + QStringLiteral(".\"id\"")};
    }
    // Document.tags through the link table.
    const QString link = q(targetAlias + QStringLiteral("_link"));
    return {
        QStringLiteral("\"DocumentTags\" AS %1 JOIN \"Tag\" AS %2 ON %2.\"id\" = %1.\"tag\"").arg(link, q(targetAlias)),
        link + QStringLiteral(".\"document\" = ") + q(sourceAlias) + QStringLiteral(".\"id\"")};
}

// Returns `"alias"."titleFolded"` or `"alias"."notesFolded"` only when the schema was built with
// folded columns and the key is a Document title or notes. Every other case returns an empty
// string.
QString TestSchema::foldedAttributeSQL(const QString &entity, const QString &key, const QString &alias) const
{
    const bool folded = m_foldedColumns && entity == QLatin1String("Document") &&
                        (key == QLatin1String("title") || key == QLatin1String("notes"));
    return folded ? q(alias) + QLatin1Char('.') + q(key + QStringLiteral("Folded")) : QString();
}

// An object of another entity binds an invalid QVariant. ShapeOfTheSQL shows that such a
// comparison compiles to the constant 0, so it matches nothing.
QVariant TestSchema::objectKeyBinding(const QString &entity, const ObjectRef &object) const
{
    return object.entity() == entity ? QVariant(object.key()) : QVariant();
}

// Everything is drawn from one generator seeded with `seed`, so the same seed always rebuilds the
// same documents. Several value lists contain QVariant() so that nil attributes appear.
PredicateTestLibrary::PredicateTestLibrary(int documents, unsigned seed)
{
    QRandomGenerator random(seed);
    const auto pick = [&](const QVariantList &values) { return values.at(random.bounded(int(values.size()))); };
    const auto decimal = [](const char *text) {
        return QVariant::fromValue(QVDecimal::fromString(QString::fromLatin1(text)));
    };
    const auto date = [](const char *text) {
        return QVariant(QDateTime::fromString(QLatin1String(text), Qt::ISODateWithMs));
    };

    // Senders get keys 1 to 4 and tags keys 1 to 5, in list order. The last tag has a nil title.
    const QStringList senderTitles{QStringLiteral("Acme"), QStringLiteral("ACME Bäckerei"), QStringLiteral("Ölwerk"),
                                   QStringLiteral("café central")};
    for (int i = 0; i < senderTitles.size(); ++i) {
        auto sender = std::make_shared<TestObject>(QStringLiteral("Sender"), i + 1);
        sender->m_attributes.insert(QStringLiteral("title"), senderTitles.at(i));
        m_senders << sender;
    }
    const QVariantList tagTitles{QStringLiteral("Office"), QStringLiteral("travel"), QStringLiteral("Öffentlich"),
                                 QStringLiteral("office supplies"), QVariant()};
    for (int i = 0; i < tagTitles.size(); ++i) {
        auto tag = std::make_shared<TestObject>(QStringLiteral("Tag"), i + 1);
        tag->m_attributes.insert(QStringLiteral("title"), tagTitles.at(i));
        m_tags << tag;
    }

    // The titles come in pairs that differ only by case, accents, composed versus decomposed forms
    // or ß versus SS, and some hold `*`, `?`, `[`, `%` or `_`. Folding comparisons and pattern
    // escaping are therefore tested against both spellings.
    const QVariantList titles{QStringLiteral("Café"),
                              QStringLiteral("Cafe\u0301"),
                              QStringLiteral("CAFÉ"),
                              QStringLiteral("cafe"),
                              QStringLiteral("Straße"),
                              QStringLiteral("STRASSE"),
                              QStringLiteral("a*b"),
                              QStringLiteral("axb"),
                              QStringLiteral("50%_off"),
                              QStringLiteral("500 off"),
                              QStringLiteral("[bracket]"),
                              QStringLiteral("x?y"),
                              QStringLiteral("İstanbul"),
                              QStringLiteral("Amazon EU"),
                              QStringLiteral("Zürich"),
                              QStringLiteral("Mañana"),
                              QStringLiteral("e"),
                              QStringLiteral(""),
                              QStringLiteral("\U0001F600 smile"),
                              QStringLiteral("\uFF21 wide"),
                              QVariant(),
                              QVariant()};
    const QVariantList notes{QVariant(),
                             QVariant(),
                             QStringLiteral("amazon order"),
                             QStringLiteral("Café Crème"),
                             QStringLiteral("see CAFE"),
                             QStringLiteral("cafe"),
                             QStringLiteral("")};
    const QVariantList amounts{QVariant(),
                               decimal("12.5"),
                               decimal("-3"),
                               decimal("0"),
                               decimal("0.1"),
                               decimal("10.00"),
                               decimal("12345678901234567890.123"),
                               decimal("0.30000000000000001"),
                               decimal("2.5")};
    const QVariantList rates{QVariant(), QVariant(0.1), QVariant(2.5), QVariant(1.0), QVariant(-7.25), QVariant(0.3)};
    const QVariantList pages{QVariant(),
                             QVariant(qlonglong(0)),
                             QVariant(qlonglong(1)),
                             QVariant(qlonglong(2)),
                             QVariant(qlonglong(3)),
                             QVariant(qlonglong(12))};
    const QVariantList flags{QVariant(), QVariant(true), QVariant(false)};
    const QVariantList dates{QVariant(),
                             date("2018-10-31T23:00:00.000Z"),
                             date("2018-10-31T22:59:59.999Z"),
                             date("2018-12-24T10:00:00.000Z"),
                             date("2019-01-31T23:00:00.000Z"),
                             date("2019-06-01T00:00:00.000Z"),
                             date("1969-12-31T23:59:59.999Z")};

    for (int i = 0; i < documents; ++i) {
        auto document = std::make_shared<TestObject>(QStringLiteral("Document"), i + 1);
        document->m_attributes.insert(QStringLiteral("title"), pick(titles));
        document->m_attributes.insert(QStringLiteral("notes"), pick(notes));
        document->m_attributes.insert(QStringLiteral("amount"), pick(amounts));
        document->m_attributes.insert(QStringLiteral("rate"), pick(rates));
        document->m_attributes.insert(QStringLiteral("pages"), pick(pages));
        document->m_attributes.insert(QStringLiteral("archived"), pick(flags));
        document->m_attributes.insert(QStringLiteral("confirmed"), pick(flags));
        document->m_attributes.insert(QStringLiteral("date"), pick(dates));
        // `bounded(size + 2) - 2` yields -2 to 3 with four senders. The two negative draws leave
        // the document without a sender, so about a third of the documents have a nil sender.
        const int senderIndex = random.bounded(int(m_senders.size()) + 2) - 2;
        document->m_toOne.insert(QStringLiteral("sender"),
                                 senderIndex >= 0 ? m_senders.at(senderIndex).get() : nullptr);
        QList<const TestObject *> tags;
        // Each tag is attached with chance 1 in 3, independently, and the list keeps the order of
        // `m_tags`.
        for (const auto &tag : std::as_const(m_tags)) {
            if (random.bounded(3) == 0) {
                tags << tag.get();
            }
        }
        document->m_toMany.insert(QStringLiteral("tags"), tags);
        m_documents << document;
    }
    // The inverse Sender.documents lists can only be built after every document has its sender.
    // They keep document order.
    for (const auto &sender : std::as_const(m_senders)) {
        QList<const TestObject *> own;
        for (const auto &document : std::as_const(m_documents)) {
            if (document->m_toOne.value(QStringLiteral("sender")) == sender.get()) {
                own << document.get();
            }
        }
        sender->m_toMany.insert(QStringLiteral("documents"), own);
    }

    // The custom functions (qv_fold, qv_decimal_compare, qv_in_rows and the like) must be
    // registered on this connection before any compiled SQL runs. Otherwise preparing that SQL
    // would fail.
    if (sqlite3_open(":memory:", &m_db) != SQLITE_OK || !PredicateSQLiteFunctions::registerFunctions(m_db)) {
        throw std::runtime_error("cannot open the test database");
    }
    // The columns the store keeps: decimals as TEXT, dates as INTEGER milliseconds, booleans as 0/1.
    exec(QStringLiteral("CREATE TABLE \"Sender\" (\"id\" INTEGER PRIMARY KEY, \"title\" TEXT)"));
    exec(QStringLiteral("CREATE TABLE \"Tag\" (\"id\" INTEGER PRIMARY KEY, \"title\" TEXT)"));
    exec(QStringLiteral("CREATE TABLE \"Document\" (\"id\" INTEGER PRIMARY KEY, \"title\" TEXT, \"notes\" TEXT, "
                        "\"amount\" TEXT, \"rate\" REAL, \"pages\" INTEGER, \"archived\" INTEGER, "
                        "\"confirmed\" INTEGER, \"date\" INTEGER, \"sender\" INTEGER, \"titleFolded\" TEXT, "
                        "\"notesFolded\" TEXT)"));
    exec(QStringLiteral("CREATE TABLE \"DocumentTags\" (\"document\" INTEGER, \"tag\" INTEGER)"));
    for (const auto &sender : std::as_const(m_senders)) {
        exec(QStringLiteral("INSERT INTO \"Sender\" VALUES (?, ?)"),
             {sender->key(), sender->m_attributes.value(QStringLiteral("title"))});
    }
    for (const auto &tag : std::as_const(m_tags)) {
        exec(QStringLiteral("INSERT INTO \"Tag\" VALUES (?, ?)"),
             {tag->key(), tag->m_attributes.value(QStringLiteral("title"))});
    }
    // Each document row stores the in-memory values in the store's form. Booleans become 0 or 1,
    // decimals their text, dates milliseconds since the epoch, and the sender its key. A nil value
    // stays NULL in every column.
    for (const auto &document : std::as_const(m_documents)) {
        const QVariantMap &a = document->m_attributes;
        const auto boolean = [&](const char *key) {
            const QVariant value = a.value(QLatin1String(key));
            return value.isValid() ? QVariant(qlonglong(value.toBool())) : QVariant();
        };
        const QVariant amount = a.value(QStringLiteral("amount"));
        const QVariant dateValue = a.value(QStringLiteral("date"));
        const TestObject *sender = document->m_toOne.value(QStringLiteral("sender"));
        // The folded copies are filled at level 3, the same level the compiled `qv_fold(..., 3)`
        // uses, so both schemas see identical folded text. The default schema never refers to
        // these columns.
        const auto foldedCopy = [&](const char *key) {
            const QVariant value = a.value(QLatin1String(key));
            return value.isValid() ? QVariant(TextFolding::fold(value.toString(), 3)) : QVariant();
        };
        exec(QStringLiteral("INSERT INTO \"Document\" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {document->key(), a.value(QStringLiteral("title")), a.value(QStringLiteral("notes")),
              amount.isValid() ? QVariant(amount.value<QVDecimal>().toString()) : QVariant(),
              a.value(QStringLiteral("rate")), a.value(QStringLiteral("pages")), boolean("archived"),
              boolean("confirmed"),
              dateValue.isValid() ? QVariant(dateValue.toDateTime().toMSecsSinceEpoch()) : QVariant(),
              sender ? QVariant(sender->key()) : QVariant(), foldedCopy("title"), foldedCopy("notes")});
        // Each attached tag gets one link row, so a document without tags has none.
        for (const TestObject *tag : document->m_toMany.value(QStringLiteral("tags"))) {
            exec(QStringLiteral("INSERT INTO \"DocumentTags\" VALUES (?, ?)"), {document->key(), tag->key()});
        }
    }
}

// Only the connection is closed here, because `exec` and `query` finalize each statement they
// prepare.
PredicateTestLibrary::~PredicateTestLibrary()
{
    sqlite3_close(m_db);
}

// Runs a statement that completes in one step. A statement that returns a row counts as a failure
// too, since only SQLITE_DONE is accepted. The statement is finalized before the error message is
// read and thrown.
void PredicateTestLibrary::exec(const QString &sql, const QVariantList &bindings) const
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(m_db));
    }
    bindAll(statement, bindings);
    const int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) {
        throw std::runtime_error(sqlite3_errmsg(m_db));
    }
}

// Each row contributes only its first column, as text, and SQL NULL becomes the string "NULL". For
// example, `SELECT COUNT(*)` on the 50-document library gives {"50"}. Both kinds of error carry
// the SQL text so failing tests show it.
QStringList PredicateTestLibrary::query(const QString &sql, const QVariantList &bindings) const
{
    QStringList rows;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in " + sql.toStdString());
    }
    bindAll(statement, bindings);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (sqlite3_column_type(statement, 0) == SQLITE_NULL) {
            rows << QStringLiteral("NULL");
        } else {
            rows << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        }
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) {
        throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in " + sql.toStdString());
    }
    return rows;
}

// Documents were created with keys 1, 2, 3 and so on, in order. Walking them yields ascending
// keys, the same order as the `ORDER BY 1` in `matchInSQL`, so the two lists can be compared
// directly.
QList<qint64> PredicateTestLibrary::matchInMemory(const QVPredicate &predicate) const
{
    QList<qint64> keys;
    for (const auto &document : m_documents) {
        if (predicate.evaluate(*document)) {
            keys << document->key();
        }
    }
    return keys;
}

// The condition is compiled for alias "p0", the same alias the surrounding SELECT gives Document,
// so its column references resolve. There are two ways to fail, a compile refusal or an SQLite
// error. Each writes its message to `error` when given and returns nullopt.
std::optional<QList<qint64>> PredicateTestLibrary::matchInSQL(const QVPredicate &predicate, QString *error,
                                                              const PredicateSchema *schema) const
{
    QVError compileError;
    // An explicit schema overrides the library's own, as FoldedCopyColumnsGiveTheSameResults does
    // with a folded schema.
    const auto compiled = PredicateSQL::compile(predicate, schema ? *schema : m_schema, QStringLiteral("Document"),
                                                QStringLiteral("p0"), &compileError);
    if (!compiled) {
        if (error) {
            *error = compileError.localizedDescription();
        }
        return std::nullopt;
    }
    try {
        QList<qint64> keys;
        const QStringList rows = query(QStringLiteral("SELECT \"p0\".\"id\" FROM \"Document\" AS \"p0\" WHERE ") +
                                           compiled->sql + QStringLiteral(" ORDER BY 1"),
                                       compiled->bindings);
        for (const QString &row : rows) {
            keys << row.toLongLong();
        }
        return keys;
    } catch (const std::exception &e) {
        if (error) {
            *error = QString::fromUtf8(e.what());
        }
        return std::nullopt;
    }
}

// One case per line. Lines are trimmed, and empty lines and lines starting with `#` are skipped.
// An unreadable file gives an empty list, which makes CasesAreNotTrivial fail because 0 is not
// greater than 0.
QStringList predicateCases()
{
    QFile file(testsupport::sourcePath(QStringLiteral("tests/platform/predicate/predicate_cases.txt")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList cases;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#'))) {
            cases << trimmed;
        }
    }
    return cases;
}
