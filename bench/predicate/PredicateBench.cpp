// predicate_bench [DOCUMENTS]: writes a generated table of documents to a temporary database, then counts the
// matches of a few predicates three ways: compiled SQL through the C API (with the query-time functions), the
// sqlite3 shell running the nearest hand-written SQL on the same file, and the in-memory evaluator. Prints the
// milliseconds and the ratio to the shell; the counts of SQL and memory must agree.

#include "bench/support/GeneratedStore.h"

#include "platform/predicate/KeyValueSource.h"
#include "platform/predicate/PredicateSQL.h"
#include "platform/predicate/PredicateSQLiteFunctions.h"
#include "platform/predicate/QVPredicate.h"

#include "kit/QVDecimal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

// Every table and column name the schema emits goes through the compiler's identifier quoting.
QString q(const QString &name)
{
    return PredicateSQL::quoteIdentifier(name);
}

// In-memory twin of one table row: m_key is the row's id and m_values holds the same four values
// inserted into the table.
class Document : public KeyValueSource {
public:
    qint64 m_key = 0;
    QVariantMap m_values;
    ObjectRef objectRef() const override { return {QStringLiteral("Document"), m_key}; }
    Value valueForKey(const QString &key) const override
    {
        // A key stored with a null QVariant, as archived is for a third of the documents, is
        // present and yields an attribute of that null value. Only an absent key yields an empty
        // Value.
        return m_values.contains(key) ? Value::makeAttribute(m_values.value(key)) : Value();
    }
};

// One flat table: the predicates measured need no relationships.
class Schema : public PredicateSchema {
public:
    // The entity name is ignored because there is one table. Any name outside the four columns,
    // "id" included, is unknown to the predicates.
    std::optional<Key> key(const QString &, const QString &name) const override
    {
        static const QHash<QString, AttributeType> s_types{{QStringLiteral("title"), AttributeType::String},
                                                           {QStringLiteral("amount"), AttributeType::Decimal},
                                                           {QStringLiteral("archived"), AttributeType::Boolean},
                                                           {QStringLiteral("date"), AttributeType::Date}};
        if (!s_types.contains(name)) {
            return std::nullopt;
        }
        return Key{Key::Kind::Attribute, s_types.value(name), {}};
    }
    QString attributeSQL(const QString &, const QString &name, const QString &alias) const override
    {
        // For alias "p0" and name "title" this yields the quoted alias, a dot and the quoted
        // column.
        return q(alias) + QLatin1Char('.') + q(name);
    }
    QString objectKeySQL(const QString &, const QString &alias) const override
    {
        return q(alias) + QStringLiteral(".\"id\"");
    }
    // The relationship hooks return empty values; no predicate below uses a relationship.
    QString toOneKeySQL(const QString &, const QString &, const QString &) const override { return {}; }
    Join relationshipJoin(const QString &, const QString &, const QString &, const QString &) const override
    {
        return {};
    }
    QVariant objectKeyBinding(const QString &, const ObjectRef &) const override { return {}; }
};

struct Case {
    // Predicate text for QVPredicate::parse, paired with the nearest plain SQL for the sqlite3
    // shell.
    const char *predicate;
    const char *shellSQL;
};

const Case kCases[] = {
    {"title CONTAINS[cd] 'amazon'", "lower(title) LIKE '%amazon%'"},
    {"title BEGINSWITH[cd] 'caf'", "lower(title) LIKE 'caf%'"},
    {"archived <> TRUE", "archived IS NOT 1"},
    {"(archived == nil OR archived == false) AND date >= DATE('2019-01-01T00:00:00.000Z')",
     "(archived IS NULL OR archived = 0) AND date >= 1546300800000"},
    {"amount > 100", "CAST(amount AS REAL) > 100"},
};

// Builds a COUNT over the table under the alias "p0", which must match the alias handed to
// PredicateSQL::compile, binds the compiled values, steps once and returns the count, or -1 when
// the step yields no row.
qint64 countWithStatement(sqlite3 *db, const PredicateSQL &compiled)
{
    const QByteArray sql =
        (QStringLiteral("SELECT COUNT(*) FROM \"Document\" AS \"p0\" WHERE ") + compiled.sql).toUtf8();
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
    PredicateSQLiteFunctions::bindValues(statement, compiled.bindings);
    const qint64 count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // With no argument 100000 documents are made; a non-numeric argument converts to 0 and gives
    // an empty table.
    const int total = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bench.sqlite"));

    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // The functions are registered on this connection before any compiled SQL runs, since that SQL
    // may call the query-time functions.
    PredicateSQLiteFunctions::registerFunctions(db);
    // The trailing BEGIN opens one transaction around every insert below, closed by the COMMIT
    // after the loop.
    sqlite3_exec(db,
                 "CREATE TABLE \"Document\" (\"id\" INTEGER PRIMARY KEY, \"title\" TEXT, \"amount\" TEXT, "
                 "\"archived\" INTEGER, \"date\" INTEGER); BEGIN",
                 nullptr, nullptr, nullptr);
    const QStringList words{QStringLiteral("Amazon EU"),       QStringLiteral("Café Crème"),
                            QStringLiteral("Straße"),          QStringLiteral("Telekom Rechnung"),
                            QStringLiteral("Bäckerei Müller"), QStringLiteral("office supplies")};
    // The fixed seed makes each run generate the same table, so timings and counts can be compared
    // between runs.
    QRandomGenerator random(42);
    QList<std::shared_ptr<Document>> documents;
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO \"Document\" VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (int i = 0; i < total; ++i) {
        auto document = std::make_shared<Document>();
        document->m_key = i + 1;
        // The word is picked at random and the index is appended, e.g. "Straße 7", so every title
        // is distinct.
        const QString title = words.at(random.bounded(int(words.size()))) + QLatin1Char(' ') + QString::number(i);
        const QVDecimal amount = QVDecimal::fromInteger(random.bounded(100000), 2);
        // Draws 0, 1 or 2: 2 becomes null (an invalid QVariant in memory, NULL in the table), 1
        // true, 0 false.
        const int archived = random.bounded(3);
        // Milliseconds from 1500000000000 up to 1500000000000 + 99999999000, whole seconds only.
        // The date case's cutoff of 1546300800000 falls inside this range, so it matches only part
        // of the table.
        const qint64 date = 1500000000000LL + qint64(random.bounded(100000000)) * 1000;
        document->m_values = {{QStringLiteral("title"), title},
                              {QStringLiteral("amount"), QVariant::fromValue(amount)},
                              {QStringLiteral("archived"), archived == 2 ? QVariant() : QVariant(archived == 1)},
                              {QStringLiteral("date"), QDateTime::fromMSecsSinceEpoch(date, Qt::UTC)}};
        documents << document;
        const QByteArray titleText = title.toUtf8();
        const QByteArray amountText = amount.toString().toUtf8();
        sqlite3_bind_int64(insert, 1, i + 1);
        // SQLITE_TRANSIENT makes sqlite copy the text, because titleText and amountText are
        // destroyed at the end of each iteration.
        sqlite3_bind_text(insert, 2, titleText.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, amountText.constData(), -1, SQLITE_TRANSIENT);
        // Mirrors the memory encoding: archived stays 0 or 1 in the integer column, and case 2
        // becomes NULL.
        archived == 2 ? sqlite3_bind_null(insert, 4) : sqlite3_bind_int(insert, 4, archived);
        sqlite3_bind_int64(insert, 5, date);
        sqlite3_step(insert);
        // Reset lets the one prepared statement step again with the next row's bindings.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

    std::printf("%d documents\n%-80s %9s %9s %9s %7s %s\n", total, "predicate", "ours ms", "shell ms", "memory ms",
                "ratio", "counts (sql/shell/memory)");
    const Schema schema;
    for (const Case &c : kCases) {
        const auto predicate = QVPredicate::parse(QString::fromUtf8(c.predicate));
        const auto compiled =
            PredicateSQL::compile(*predicate, schema, QStringLiteral("Document"), QStringLiteral("p0"));
        // Best of three runs everywhere, so a cold cache or a busy moment does not decide.
        QElapsedTimer timer;
        // Keeps the count of the last run and the fastest of three times. Starting at 1e9 ms means
        // the first run always sets the minimum.
        qint64 ours = 0;
        double oursMs = 1e9;
        for (int run = 0; run < 3; ++run) {
            timer.restart();
            ours = countWithStatement(db, *compiled);
            oursMs = std::min(oursMs, timer.nsecsElapsed() / 1e6);
        }

        QStringList shellRows;
        // The shell time is floored at 0.01 ms so the ratio printed below never divides by zero.
        const double shellNet = std::max(
            benchstore::shellMs(
                path, {QStringLiteral("SELECT COUNT(*) FROM \"Document\" WHERE ") + QString::fromUtf8(c.shellSQL)},
                nullptr, 3, &shellRows),
            0.01);
        // The shell's first output row is its count, kept as text; it stays empty if the shell
        // printed nothing.
        const QString shellCount = shellRows.value(0);

        timer.restart();
        qint64 inMemory = 0;
        // The evaluator is timed over every document in a single pass, not as best of three. Each
        // true result adds 1 to the count.
        for (const auto &document : std::as_const(documents)) {
            inMemory += predicate->evaluate(*document);
        }
        const double memoryMs = timer.nsecsElapsed() / 1e6;
        // The ratio is ours over the shell. The memory count must equal ours; the shell count
        // comes from hand-written SQL and is shown beside them for comparison.
        std::printf("%-80s %9.1f %9.1f %9.1f %7.2f %lld/%s/%lld\n", c.predicate, oursMs, shellNet, memoryMs,
                    oursMs / shellNet, static_cast<long long>(ours), qPrintable(shellCount),
                    static_cast<long long>(inMemory));
    }
    sqlite3_close(db);
    return 0;
}
