#include "platform/store/StorePredicateSchema_p.h"

#include "platform/store/StoreSearchTables_p.h"

#include "platform/predicate/DistinctWords.h"
#include "platform/predicate/PredicateSQL.h"
#include "platform/predicate/ShortGrams.h"
#include "platform/predicate/TextFolding.h"

#include <QSet>
#include <algorithm>

namespace {
// Above this many rows, a text is found in the short texts by reading their copies rather than through the index.
constexpr int kStorePredicateSchemaIndexRows = 2000;

QString q(const QString &identifier)
{
    return QVPersistentStoreCoordinator::quoted(identifier);
}
} // namespace

std::optional<PredicateSchema::Key> StorePredicateSchema::key(const QString &entity, const QString &key) const
{
    const auto *e = m_store.model().entity(entity);
    const auto *p = e ? e->property(key) : nullptr;
    if (!p)
        return std::nullopt;
    Key result;
    if (p->relationship) {
        result.kind = p->kind == PropertyRef::ToMany ? Key::Kind::ToMany : Key::Kind::ToOne;
        result.destinationEntity = p->relationship->destination;
        return result;
    }
    // Long texts sit in a side table and are read from there (attributeSQL); long bytes are not comparable.
    if (p->attribute->storedApart && p->attribute->type != QVAttributeType::String)
        return std::nullopt;
    switch (p->attribute->type) {
    case QVAttributeType::String:
        result.type = AttributeType::String;
        break;
    case QVAttributeType::Integer16:
    case QVAttributeType::Integer32:
    case QVAttributeType::Integer64:
        result.type = AttributeType::Integer;
        break;
    case QVAttributeType::Boolean:
        result.type = AttributeType::Boolean;
        break;
    case QVAttributeType::Double:
        result.type = AttributeType::Double;
        break;
    case QVAttributeType::Decimal:
        result.type = AttributeType::Decimal;
        break;
    case QVAttributeType::Date:
        result.type = AttributeType::Date;
        break;
    case QVAttributeType::Binary:
    case QVAttributeType::Transformable:
        return std::nullopt;
    }
    return result;
}

QString StorePredicateSchema::attributeSQL(const QString &entity, const QString &key, const QString &alias) const
{
    const auto *e = m_store.model().entity(entity);
    const auto *p = e ? e->property(key) : nullptr;
    if (!p || !p->attribute || !p->attribute->storedApart)
        return alias + QLatin1Char('.') + q(key);
    // A long text: the row of the object's side table (one per entity and subentity; keys are unique).
    QStringList reads;
    for (const auto *each : e->withDescendants())
        reads.append(QStringLiteral("(SELECT x.%1 FROM %2 AS x WHERE x.\"Z_PK\" = %3.\"Z_PK\")")
                         .arg(q(key), q(QVPersistentStoreCoordinator::apartTableName(each)), alias));
    return reads.size() == 1 ? reads.first() : QStringLiteral("COALESCE(%1)").arg(reads.join(QStringLiteral(", ")));
}

std::optional<QString> StorePredicateSchema::matchExpression(const StoreSearchTable &table, const QStringList &asked,
                                                             const QString &folded)
{
    // A long text's words cannot answer a text that may span two of them.
    if (table.words && DistinctWords::hasSeparator(folded))
        return std::nullopt;
    const QStringList &tableKeys = table.keys;
    // Trigrams find any text of three characters or more, in all the asked keys at once; one or two characters
    // are found by the row's short grams, which stand for all the table's texts together.
    QString phrase;
    QString columns;
    if (folded.toUcs4().size() >= 3) {
        phrase = folded;
        columns = asked.join(QLatin1Char(' '));
    } else if (const QString grams = ShortGrams::phrase(folded);
               !grams.isEmpty() &&
               QSet<QString>(asked.begin(), asked.end()) == QSet<QString>(tableKeys.begin(), tableKeys.end())) {
        phrase = grams;
        columns = QString::fromLatin1(ShortGrams::kColumn);
    } else {
        return std::nullopt;
    }
    phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QStringLiteral("{%1} : \"%2\"").arg(columns, phrase);
}

const QVEntityDescription *StorePredicateSchema::indexedEntity(const QString &entity, const QStringList &keys) const
{
    const auto *e = m_store.model().entity(entity);
    // The index holds the entity's own rows only, and no row of an empty text apart from a missing one. While it
    // is being built the texts themselves are read.
    if (!e || !e->subentities().isEmpty() || keys.isEmpty())
        return nullptr;
    for (const QString &key : keys)
        if (!e->searchIndex().contains(key))
            return nullptr;
    return m_store.prepareSearchIndex(e) ? e : nullptr;
}

// The rows found in the index are asked by key ("+" keeps the planner from walking the index's answer row by row:
// a list sorted through an index of its own then looks each row up in the answer, which is cheap however many
// rows match). The words go to one look-up only where one table of the index holds every key asked: FTS5 then
// reads from the rarest word on. Across tables the words are asked one by one (nothing here), since a row may
// hold each word in another table.
std::optional<PredicateSchema::Condition> StorePredicateSchema::foldedContainsAllSQL(const QString &entity,
                                                                                     const QStringList &keys,
                                                                                     const QString &alias,
                                                                                     const QStringList &folded) const
{
    const auto *e = indexedEntity(entity, keys);
    if (!e || folded.isEmpty())
        return std::nullopt;
    const QList<StoreSearchTable> tables = storeSearchTables(e);
    const auto holder = std::find_if(tables.begin(), tables.end(), [&keys](const StoreSearchTable &table) {
        return std::all_of(keys.begin(), keys.end(), [&table](const QString &key) { return table.keys.contains(key); });
    });
    if (holder == tables.end())
        return std::nullopt;
    QStringList expressions;
    for (const QString &text : folded) {
        const auto expression = text.isEmpty() ? std::nullopt : matchExpression(*holder, keys, text);
        if (!expression)
            return std::nullopt;
        expressions.append(*expression);
    }
    return Condition{
        QStringLiteral("+%1.\"Z_PK\" IN (SELECT rowid FROM %2 WHERE %2 MATCH ?)").arg(alias, q(holder->name)),
        {expressions.join(QStringLiteral(" AND "))}};
}

QString StorePredicateSchema::entityRowsSQL(const QString &entity, const QString &alias) const
{
    const auto *e = m_store.model().entity(entity);
    return e ? m_store.fromClause(e, true, alias) : QString();
}

std::optional<PredicateSchema::Condition> StorePredicateSchema::foldedContainsSQL(const QString &entity,
                                                                                  const QStringList &keys,
                                                                                  const QString &alias,
                                                                                  const QString &folded) const
{
    // The tables' answers are not merged apart ("UNION ALL"): the IN's own index keeps each key once.
    auto rows = foldedContainsRowsSQL(entity, keys, folded);
    if (!rows)
        return std::nullopt;
    rows->sql = QStringLiteral("+%1.\"Z_PK\" IN (%2)").arg(alias, rows->sql);
    return rows;
}

std::optional<PredicateSchema::Condition>
StorePredicateSchema::foldedContainsRowsSQL(const QString &entity, const QStringList &keys, const QString &folded) const
{
    const auto *e = indexedEntity(entity, keys);
    if (!e || folded.isEmpty())
        return std::nullopt;
    // Each table of the index answers for the keys it holds; where neither trigrams nor short grams can (one or
    // two characters in some of a table's texts), the index's folded copies are read, which still folds nothing
    // per row.
    QStringList selects;
    QVariantList bindings;
    for (const auto &table : storeSearchTables(e)) {
        QStringList asked;
        for (const QString &key : table.keys)
            if (keys.contains(key))
                asked.append(key);
        if (asked.isEmpty())
            continue;
        const auto expression = matchExpression(table, asked, folded);
        if (expression && table.words) {
            selects.append(QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ?").arg(q(table.name)));
            bindings.append(*expression);
            continue;
        }
        if (table.words) {
            // A text with white space in a long text: the texts themselves, folded, of the rows whose words hold
            // each of its pieces between white space.
            const QString key = table.keys.first();
            QStringList pieces;
            for (const QString &piece : DistinctWords::of(folded).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (const auto expression = matchExpression(table, asked, piece))
                    pieces.append(*expression);
            QString select = QStringLiteral("SELECT a.\"Z_PK\" FROM %1 AS a WHERE instr(%2(a.%3, %4), ?) > 0")
                                 .arg(q(QVPersistentStoreCoordinator::apartTableName(e)),
                                      QString::fromLatin1(PredicateSQL::kFoldFunction), q(key))
                                 .arg(TextFolding::CaseInsensitive | TextFolding::DiacriticInsensitive);
            bindings.append(folded);
            if (!pieces.isEmpty()) {
                select +=
                    QStringLiteral(" AND a.\"Z_PK\" IN (SELECT rowid FROM %1 WHERE %1 MATCH ?)").arg(q(table.name));
                bindings.append(pieces.join(QStringLiteral(" AND ")));
            }
            selects.append(select);
            continue;
        }
        // The copies are read from FTS5's own table of the texts ("<table>_content": id, then c0, c1... in the order
        // of the table's columns), which a pass reads three times faster than through the index's table.
        QStringList tests;
        for (const QString &key : std::as_const(asked))
            tests.append(QStringLiteral("instr(c%1, ?) > 0").arg(table.keys.indexOf(key)));
        const QString scan = QStringLiteral("SELECT id FROM %1 WHERE (%2)")
                                 .arg(q(table.name + QStringLiteral("_content")), tests.join(QStringLiteral(" OR ")));
        if (!expression) {
            selects.append(scan);
            for (qsizetype i = 0; i < asked.size(); ++i)
                bindings.append(folded);
            continue;
        }
        // The short texts' copies are read in one pass faster than the index answers a text most rows hold (every
        // title's "receipt"): the index is asked for one row more than kStorePredicateSchemaIndexRows, and its answer
        // is taken only when it has no more.
        selects.append(
            QStringLiteral("SELECT k FROM (WITH f AS MATERIALIZED (SELECT rowid AS k FROM %1 WHERE %1 MATCH ? "
                           "LIMIT %2) SELECT k FROM f WHERE (SELECT count(*) FROM f) < %2 UNION ALL %3 AND "
                           "(SELECT count(*) FROM f) >= %2)")
                .arg(q(table.name))
                .arg(kStorePredicateSchemaIndexRows + 1)
                .arg(scan));
        bindings.append(*expression);
        for (qsizetype i = 0; i < asked.size(); ++i)
            bindings.append(folded);
    }
    if (selects.isEmpty())
        return std::nullopt;
    return Condition{selects.join(QStringLiteral(" UNION ALL ")), bindings};
}

QString StorePredicateSchema::objectKeySQL(const QString &entity, const QString &alias) const
{
    Q_UNUSED(entity)
    return alias + QStringLiteral(".\"Z_PK\"");
}

QString StorePredicateSchema::toOneKeySQL(const QString &entity, const QString &key, const QString &alias) const
{
    Q_UNUSED(entity)
    return alias + QLatin1Char('.') + q(key);
}

PredicateSchema::Join StorePredicateSchema::relationshipJoin(const QString &entity, const QString &key,
                                                             const QString &sourceAlias,
                                                             const QString &targetAlias) const
{
    const auto *e = m_store.model().entity(entity);
    const auto *p = e ? e->property(key) : nullptr;
    if (!p || !p->relationship)
        return {};
    const auto *dest = m_store.model().entity(p->relationship->destination);
    const QString target = m_store.fromClause(dest, true, targetAlias);
    const QString sourcePk = sourceAlias + QStringLiteral(".\"Z_PK\"");
    if (p->kind == PropertyRef::ToOne) {
        const QString targetPk = targetAlias + QStringLiteral(".\"Z_PK\"");
        const QString sourceKey = sourceAlias + QLatin1Char('.') + q(key);
        return {target, targetPk + QStringLiteral(" = ") + sourceKey, targetPk, sourceKey};
    }
    bool source = false;
    const QString join = m_store.joinTable(e, *p->relationship, &source);
    if (join.isEmpty()) {
        const QString inverse = targetAlias + QLatin1Char('.') + q(p->relationship->inverse);
        return {target, inverse + QStringLiteral(" = ") + sourcePk, inverse, sourcePk};
    }
    const QString joinAlias = targetAlias + QStringLiteral("_j");
    const QString near = source ? QStringLiteral("\"Z_SRC\"") : QStringLiteral("\"Z_DST\"");
    const QString far = source ? QStringLiteral("\"Z_DST\"") : QStringLiteral("\"Z_SRC\"");
    const QString on =
        QStringLiteral(" ON ") + targetAlias + QStringLiteral(".\"Z_PK\" = ") + joinAlias + QLatin1Char('.') + far;
    const QString joinRows = q(join) + QStringLiteral(" AS ") + joinAlias;
    // For all source rows at once, the destination rows first: CROSS JOIN keeps sqlite3 to that order, which it
    // cannot tell is better when the condition calls a function on them.
    return {joinRows + QStringLiteral(" JOIN ") + target + on,
            joinAlias + QLatin1Char('.') + near + QStringLiteral(" = ") + sourcePk, joinAlias + QLatin1Char('.') + near,
            sourcePk, target + QStringLiteral(" CROSS JOIN ") + joinRows + on};
}

QVariant StorePredicateSchema::objectKeyBinding(const QString &entity, const ObjectRef &object) const
{
    const auto *objectEntity = m_store.model().entity(object.entity());
    if (!objectEntity || !objectEntity->isKindOf(entity) || m_store.entityForPk(object.key()) != objectEntity)
        return {};
    return qlonglong(object.key());
}
