// The context's fetches and counts with its pending changes: the store's query for what is saved, the unsaved
// objects matched and sorted in memory beside it, and grouped counts with the unsaved values added.
#include "platform/store/QVManagedObjectContext_p.h"

#include "platform/store/StoreCollation_p.h"
#include "platform/store/StorePredicateSchema_p.h"

#include "platform/predicate/PredicateSQL.h"

#include "kit/QVDecimal.h"

#include <QDateTime>
#include <algorithm>

namespace {
// -1, 0, 1 for two values of one sort key; nil sorts first, as in SQLite.
int compareValues(const QVariant &a, const QVariant &b, bool localized)
{
    const bool na = !a.isValid() || a.isNull();
    const bool nb = !b.isValid() || b.isNull();
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    const int ta = a.typeId();
    const int tb = b.typeId();
    if (ta == QMetaType::QString && tb == QMetaType::QString) {
        if (localized)
            return qv::store::localizedCompare(a.toString(), b.toString());
        const int c = a.toString().compare(b.toString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (ta == QMetaType::QDateTime && tb == QMetaType::QDateTime) {
        const qint64 x = a.toDateTime().toMSecsSinceEpoch();
        const qint64 y = b.toDateTime().toMSecsSinceEpoch();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ta == qMetaTypeId<QVDecimal>() || tb == qMetaTypeId<QVDecimal>()) {
        auto dec = [](const QVariant &v) {
            return v.typeId() == qMetaTypeId<QVDecimal>() ? v.value<QVDecimal>() : QVDecimal::fromString(v.toString());
        };
        return dec(a).compare(dec(b));
    }
    if (ta == QMetaType::Double || tb == QMetaType::Double) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ta == QMetaType::QByteArray) {
        const int c = a.toByteArray().compare(b.toByteArray());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const qint64 x = a.toLongLong();
    const qint64 y = b.toLongLong();
    return x < y ? -1 : (x > y ? 1 : 0);
}

void collectKeyPaths(const QVPredicate &p, QList<QStringList> &paths)
{
    switch (p.kind()) {
    case QVPredicate::Kind::Comparison:
        for (const auto *e : {&p.left(), &p.right()})
            if (e->isKeyPath())
                paths.append(e->keyPathComponents());
        break;
    case QVPredicate::Kind::And:
    case QVPredicate::Kind::Or:
    case QVPredicate::Kind::Not:
        for (const auto &sub : p.subpredicates())
            collectKeyPaths(sub, paths);
        break;
    default:
        break;
    }
}
} // namespace

// Builds the ORDER BY text for the store's query, or returns nullopt as soon as any descriptor
// cannot be ordered in SQL; the caller then sorts in memory. The list always ends with t."Z_PK".
// sortInMemory also breaks ties by primary key, so rows with equal keys come out in the same order
// whichever way the list was sorted.
std::optional<QString> QVManagedObjectContextPrivate::sqlOrder(const QVEntityDescription *entity,
                                                               const QList<QVSortDescriptor> &sort) const
{
    // An attribute that a column of the entity's table holds and SQL can order by.
    const auto column = [entity](const QString &key) -> const QVAttributeDescription * {
        // A column is usable only when the key names a plain attribute that is not stored apart
        // and is neither Binary nor Transformable. Relationships, derived keys and those attribute
        // kinds all give nullptr.
        const auto *p = entity->property(key);
        if (!p || !p->attribute || p->attribute->storedApart || p->attribute->type == QVAttributeType::Binary ||
            p->attribute->type == QVAttributeType::Transformable)
            return nullptr;
        return p->attribute;
    };
    const auto quotedColumn = [](const QString &key) {
        return QStringLiteral("t.") + QVPersistentStoreCoordinator::quoted(key);
    };
    QStringList terms;
    for (const auto &d : sort) {
        QString term;
        const QVAttributeDescription *attribute = nullptr;
        // A conditional key orders by thenKey where whenKey equals choice.equals, and by elseKey
        // otherwise. When elseFactorKey is set, the else value is elseKey, or thenKey times
        // elseFactorKey where elseKey is NULL.
        if (d.storedAs) {
            const QVSortDescriptor::StoredChoice &choice = *d.storedAs;
            const auto *when = column(choice.whenKey);
            const auto *then = column(choice.thenKey);
            const auto *otherwise = column(choice.elseKey);
            const auto *factor = choice.elseFactorKey.isEmpty() ? otherwise : column(choice.elseFactorKey);
            // Every column involved must be orderable, whenKey must be a string, and the then,
            // else and factor columns must share one type. An equals text holding a NUL character
            // is not put into the literal; all of these cases fall back to memory.
            if (!when || when->type != QVAttributeType::String || !then || !otherwise || !factor ||
                then->type != otherwise->type || factor->type != then->type || choice.equals.contains(QChar(0)))
                return std::nullopt; // sorted in memory
            // The then column's type decides the decimal cast and the collation below.
            attribute = then;
            QString elseTerm = quotedColumn(choice.elseKey);
            if (!choice.elseFactorKey.isEmpty())
                elseTerm = QStringLiteral("COALESCE(%1, %2 * %3)")
                               .arg(elseTerm, quotedColumn(choice.thenKey), quotedColumn(choice.elseFactorKey));
            // The equals text is written as a SQL literal with single quotes doubled, so O'Brien
            // becomes 'O''Brien'.
            term = QStringLiteral("CASE WHEN %1 = '%2' THEN %3 ELSE %4 END")
                       .arg(quotedColumn(choice.whenKey), QString(choice.equals).replace(u'\'', QStringLiteral("''")),
                            quotedColumn(choice.thenKey), elseTerm);
        } else {
            attribute = column(d.key);
            if (!attribute)
                return std::nullopt; // a derived key: sorted in memory
            term = quotedColumn(d.key);
        }
        // Decimal columns are cast to REAL so that SQLite compares them as numbers.
        if (attribute->type == QVAttributeType::Decimal)
            term = QStringLiteral("CAST(%1 AS REAL)").arg(term);
        // The localized collation applies only to string attributes; on other types the comparison
        // option is ignored.
        if (d.comparison == QVSortDescriptor::Comparison::LocalizedCaseInsensitive &&
            attribute->type == QVAttributeType::String)
            term += QStringLiteral(" COLLATE ") +
                    QVPersistentStoreCoordinator::quoted(QVPersistentStoreCoordinator::kLocalizedCollation);
        terms.append(term + (d.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
    }
    terms.append(QStringLiteral("t.\"Z_PK\""));
    return terms.join(QStringLiteral(", "));
}

// Reads each object's sort values once, before sorting, so the comparator never calls valueForKey.
// Values are read by each descriptor's key. It returns true in every case.
bool QVManagedObjectContextPrivate::sortInMemory(QList<QVManagedObject *> &objects,
                                                 const QList<QVSortDescriptor> &sort) const
{
    struct Keyed {
        QVManagedObject *object;
        QVariantList keys;
    };
    QList<Keyed> keyed;
    keyed.reserve(objects.size());
    for (auto *o : std::as_const(objects)) {
        Keyed k{o, {}};
        for (const auto &d : sort)
            k.keys.append(o->valueForKey(d.key).attribute);
        keyed.append(std::move(k));
    }
    // The first key that differs decides, and a descending key reverses it. For (name ascending,
    // age descending), ("a", 30) against ("a", 40): name gives 0, age gives -1, the comparator
    // returns false, and the 40 comes first.
    std::stable_sort(keyed.begin(), keyed.end(), [&sort](const Keyed &a, const Keyed &b) {
        for (int i = 0; i < sort.size(); ++i) {
            const int c = compareValues(a.keys[i], b.keys[i],
                                        sort[i].comparison == QVSortDescriptor::Comparison::LocalizedCaseInsensitive);
            if (c != 0)
                return sort[i].ascending ? c < 0 : c > 0;
        }
        return a.object->m_pk < b.object->m_pk;
    });
    // Writes the sorted order back into the caller's list in place.
    for (int i = 0; i < keyed.size(); ++i)
        objects[i] = keyed[i].object;
    return true;
}

std::optional<QVPredicate> QVManagedObjectContextPrivate::pendingScope(const QVEntityDescription *entity,
                                                                       const std::optional<QVPredicate> &predicate,
                                                                       QList<QVManagedObject *> *roots) const
{
    // The rows whose answer can differ from the store's: the context's own unsaved objects of the entity, and
    // the rows whose stored links lead to an unsaved object that the predicate reads through. Every other row
    // answers in the store exactly as in memory. Objects inserted since the last save have no row and no stored
    // row links to them (a row changed to link one is itself unsaved), so they are only answered in memory:
    // naming them in the SQL would make every fetch during a large insert cost as much as the insert so far.
    QList<QVPredicate> parts;
    // Every pending object of the entity becomes a root, inserted ones included, so it is answered
    // in memory. Only objects that are not newly inserted are named in the SQL scope.
    QVariantList own;
    for (auto *o : pendingOfKind(entity)) {
        roots->append(o);
        if (!o->isInserted())
            own.append(QVariant::fromValue(o->objectRef()));
    }
    if (!own.isEmpty())
        parts.append(
            QVPredicate::comparison(QVExpression::self(), QVPredicate::Operator::In, QVExpression::constant(own)));
    // Each key path that either side of a comparison reads is a route by which a stored row can
    // depend on an unsaved object.
    QList<QStringList> paths;
    if (predicate)
        collectKeyPaths(*predicate, paths);
    QSet<QString> done;
    for (const auto &path : std::as_const(paths)) {
        const QVEntityDescription *current = entity;
        bool toMany = false;
        QStringList prefix;
        // Walks the relationship prefixes of a path and stops before its last component, at an @
        // operator, or at a key that is not a relationship. For owner.team.name the prefixes are
        // owner and owner.team.
        for (qsizetype i = 0; i + 1 < path.size() && current; ++i) {
            if (path[i].startsWith(QLatin1Char('@')))
                break;
            const auto *p = current->property(path[i]);
            if (!p || !p->relationship)
                break;
            prefix.append(path[i]);
            // Once any hop is to-many, the prefix can reach many objects, so the scope test needs
            // the ANY modifier from there on.
            toMany = toMany || p->kind == PropertyRef::ToMany;
            current = store->model().entity(p->relationship->destination);
            const QString text = prefix.join(QLatin1Char('.'));
            // A prefix shared by several paths adds one scope term. A missing destination entity
            // ends the walk through the loop condition.
            if (!current || done.contains(text))
                continue;
            done.insert(text);
            // For example, with a predicate on owner.name and a saved Person whose name changed
            // but is not yet saved, this adds "owner IN {that person}", so rows that link to that
            // person are answered in memory.
            QVariantList linked;
            for (auto *o : pendingOfKind(current))
                if (!o->isInserted())
                    linked.append(QVariant::fromValue(o->objectRef()));
            if (!linked.isEmpty())
                parts.append(QVPredicate::comparison(
                    QVExpression::keyPath(text), QVPredicate::Operator::In, QVExpression::constant(linked), 0,
                    toMany ? QVPredicate::Modifier::Any : QVPredicate::Modifier::Direct));
        }
    }
    // Without any term, no stored row can answer differently from memory.
    if (parts.isEmpty())
        return std::nullopt;
    return parts.size() == 1 ? parts.first() : QVPredicate::orPredicate(parts);
}

// Clears the previous clause first so a reused query never keeps an old WHERE. With no predicate
// the query selects all rows of its entity. The table alias "t" matches the "t." prefixes written
// by sqlOrder.
bool QVManagedObjectContextPrivate::compileInto(QVPersistentStoreCoordinator::Query &query,
                                                const std::optional<QVPredicate> &predicate, QVError *error) const
{
    query.where.clear();
    query.bindings.clear();
    if (!predicate)
        return true;
    const auto compiled = PredicateSQL::compile(*predicate, *schema, query.entity->name(), QStringLiteral("t"), error);
    if (!compiled)
        return false;
    query.where = compiled->sql;
    query.bindings = compiled->bindings;
    return true;
}

// Collects the objects that must be judged in memory: the rows the store places inside the scope,
// plus the roots. Each candidate is checked against the request's predicate on its current values.
bool QVManagedObjectContextPrivate::matchesInScope(const QVFetchRequest &request,
                                                   const std::optional<QVPredicate> &scope,
                                                   const QList<QVManagedObject *> &roots,
                                                   const QVPersistentStoreCoordinator::Query &base,
                                                   QList<QVManagedObject *> &matches, QVError *error)
{
    // Starts as an empty list, so that with no scope only the roots are considered.
    std::optional<QList<qint64>> pks = QList<qint64>();
    if (scope) {
        // The scope query keeps base's entity and subentity settings; only the WHERE is replaced
        // with the scope.
        QVPersistentStoreCoordinator::Query inside = base;
        if (!compileInto(inside, scope, error))
            return false;
        pks = store->fetchPks(inside, error);
        if (!pks)
            return false;
    }
    const auto *entity = base.entity;
    QSet<QVManagedObject *> seen;
    auto consider = [&](QVManagedObject *o) {
        // Drops a primary key with no object, an object that is not m_live, and one already seen.
        // A saved root is both in the scope rows and in roots, and is counted once.
        if (!o || !o->m_live || seen.contains(o))
            return;
        // With subentities, any kind of the entity qualifies; otherwise only that exact entity
        // does.
        if (request.includesSubentities ? !o->m_entity->isKindOf(entity->name()) : o->m_entity != entity)
            return;
        seen.insert(o);
        // A request without a predicate matches every candidate.
        if (!request.predicate || request.predicate->evaluate(*o))
            matches.append(o);
    };
    for (qint64 pk : *pks)
        consider(objectForPk(pk));
    for (auto *o : roots)
        consider(o);
    return true;
}

// Splits a request into a store query for rows that unsaved changes cannot affect, and in-memory
// matches for the rest. With inScope the query keeps the predicate alone and inScope gets
// predicate AND scope, for subtraction. Without it the query gets predicate AND NOT scope.
bool QVManagedObjectContextPrivate::splitByPendingChanges(const QVFetchRequest &request,
                                                          const QVEntityDescription *entity,
                                                          QVPersistentStoreCoordinator::Query &query,
                                                          QList<QVManagedObject *> &matches, QVError *error,
                                                          QVPersistentStoreCoordinator::Query *inScope)
{
    query.entity = entity;
    query.includeSubentities = request.includesSubentities;
    QList<QVManagedObject *> roots;
    // When pending changes are not included there is no scope and no roots, so the store answers
    // everything.
    const std::optional<QVPredicate> scope =
        request.includesPendingChanges ? pendingScope(entity, request.predicate, &roots) : std::nullopt;
    // Rows outside the scope of the unsaved changes are answered by the store alone (the query)...
    std::optional<QVPredicate> outside = request.predicate;
    if (scope && inScope) {
        // ...as the rows of the predicate less those inside the scope, for a caller that can subtract: a
        // negated scope can use no index, so it would read every row of the table.
        inScope->entity = entity;
        inScope->includeSubentities = request.includesSubentities;
        if (!compileInto(*inScope, request.predicate ? QVPredicate::andPredicate({*request.predicate, *scope}) : *scope,
                         error))
            return false;
    } else if (scope) {
        outside = request.predicate ? QVPredicate::andPredicate({*request.predicate, QVPredicate::notPredicate(*scope)})
                                    : QVPredicate::notPredicate(*scope);
    }
    if (!compileInto(query, outside, error))
        return false;
    // ...and rows inside it on their values in memory (the matches).
    return (!scope && roots.isEmpty()) || matchesInScope(request, scope, roots, query, matches, error);
}

std::optional<QList<QVManagedObject *>> QVManagedObjectContextPrivate::fetchObjects(const QVFetchRequest &request,
                                                                                    bool forCount, qint64 *storeCount,
                                                                                    QVError *error)
{
    // checkThread comes first, before the model or the store is read.
    checkThread(__func__);
    const auto *entity = store->model().entity(request.entityName);
    if (!entity) {
        if (error)
            *error = QVError::make(QVError::Ordinary, QStringLiteral("No entity \"%1\"").arg(request.entityName));
        return std::nullopt;
    }
    QVPersistentStoreCoordinator::Query query;
    QVPersistentStoreCoordinator::Query inScope;
    // The counting path needs both the flag and somewhere to put the number.
    const bool counting = forCount && storeCount;
    QList<QVManagedObject *> matches;
    if (!splitByPendingChanges(request, entity, query, matches, error, counting ? &inScope : nullptr))
        return std::nullopt;
    if (counting) {
        // inScope is passed only when splitByPendingChanges filled it, that is, when a scope
        // existed.
        const auto n = store->count(query, error, inScope.entity ? &inScope : nullptr);
        if (!n)
            return std::nullopt;
        // The store count plus the in-memory matches, capped by the limit. For example, 40 stored
        // and 5 unsaved with a limit of 30 gives 30. The list returned is empty because only the
        // number is wanted.
        const qint64 total = *n + matches.size();
        *storeCount = request.fetchLimit > 0 ? std::min<qint64>(total, request.fetchLimit) : total;
        return QList<QVManagedObject *>{};
    }
    // The limit goes to SQL only with a SQL order. Without one the store would cut rows before
    // they were sorted.
    const auto order = sqlOrder(entity, request.sortDescriptors);
    if (order) {
        query.orderBy = *order;
        // The SQL limit stays correct when matches are merged below: the first N of the merged
        // list can only come from the first N stored rows and the matches.
        query.limit = request.fetchLimit;
    }
    QList<std::vector<QVariant>> rows;
    const bool faults = request.returnsObjectsAsFaults;
    // Faults need only primary keys. Otherwise the rows are also read so objectWithRow can fill
    // the objects without a second query.
    const auto pks = store->fetchPks(query, error, faults ? nullptr : &rows);
    if (!pks)
        return std::nullopt;
    QList<QVManagedObject *> objects;
    objects.reserve(pks->size() + matches.size());
    for (qsizetype i = 0; i < pks->size(); ++i)
        if (auto *o = faults ? objectForPk(pks->at(i)) : objectWithRow(pks->at(i), entity, rows[i]))
            objects.append(o);
    // Sorts and limits in memory when SQL gave no order or unsaved matches were appended. The
    // limit is applied after the sort so the merged list is cut in order.
    if (!order || !matches.isEmpty()) {
        objects.append(matches);
        sortInMemory(objects, request.sortDescriptors);
        if (request.fetchLimit > 0 && objects.size() > request.fetchLimit)
            objects.resize(request.fetchLimit);
    }
    // On the fetch path the count reported is the number of objects returned.
    if (storeCount)
        *storeCount = objects.size();
    if (objects.size() > kTrimAfterFetchOf)
        scheduleTrim();
    return objects;
}

std::optional<QList<QVManagedObject *>> QVManagedObjectContext::fetch(const QVFetchRequest &request, QVError *error)
{
    return d->fetchObjects(request, false, nullptr, error);
}

// Builds IDs straight from primary keys when the entity exists, no pending changes apply and SQL
// can order, so no object is made. In every other case, including an unknown entity, it goes
// through fetch, which reports the error.
std::optional<QList<QVManagedObjectID>> QVManagedObjectContext::fetchObjectIDs(const QVFetchRequest &request,
                                                                               QVError *error)
{
    const auto *entity = model().entity(request.entityName);
    bool ownKeys = true;
    const bool clean = entity && (!request.includesPendingChanges || d->pending.isEmpty());
    const auto order = entity ? d->sqlOrder(entity, request.sortDescriptors) : std::nullopt;
    QList<QVManagedObjectID> ids;
    if (clean && order) {
        // Straight from the store: no object is made.
        QVPersistentStoreCoordinator::Query query;
        query.entity = entity;
        query.includeSubentities = request.includesSubentities;
        if (request.predicate) {
            const auto compiled =
                PredicateSQL::compile(*request.predicate, *d->schema, entity->name(), QStringLiteral("t"), error);
            if (!compiled)
                return std::nullopt;
            query.where = compiled->sql;
            query.bindings = compiled->bindings;
        }
        query.orderBy = *order;
        query.limit = request.fetchLimit;
        const auto pks = d->store->fetchPks(query, error);
        if (!pks)
            return std::nullopt;
        ids.reserve(pks->size());
        const QString uuid = d->store->storeUUID();
        for (qint64 pk : *pks)
            ids.append(QVManagedObjectID(uuid, d->store->entityForPk(pk)->name(), pk));
        return ids;
    }
    Q_UNUSED(ownKeys)
    const auto objects = fetch(request, error);
    if (!objects)
        return std::nullopt;
    for (auto *o : *objects)
        ids.append(o->objectID());
    return ids;
}

std::optional<qint64> QVManagedObjectContext::count(const QVFetchRequest &request, QVError *error)
{
    // n is filled through fetchObjects' storeCount on its counting path.
    qint64 n = 0;
    if (!d->fetchObjects(request, true, &n, error))
        return std::nullopt;
    return n;
}

std::optional<QList<QPair<QVariant, qint64>>> QVManagedObjectContext::countGrouped(const QVFetchRequest &request,
                                                                                   const QString &key, QVError *error)
{
    // Asks for one key and returns that key's group list.
    auto grouped = countGrouped(request, QStringList{key}, error);
    if (!grouped)
        return std::nullopt;
    return grouped->takeFirst();
}

// Each key must name a property that is not stored apart; a to-many key also needs a join table.
// Any other key, an unknown entity included, fails with an error before the store is queried.
std::optional<QList<QList<QPair<QVariant, qint64>>>>
QVManagedObjectContext::countGrouped(const QVFetchRequest &request, const QStringList &keys, QVError *error)
{
    d->checkThread(__func__);
    const auto *entity = model().entity(request.entityName);
    QList<const PropertyRef *> properties;
    QList<QVPersistentStoreCoordinator::GroupKey> groupKeys;
    for (const QString &key : keys) {
        const auto *p = entity ? entity->property(key) : nullptr;
        QVPersistentStoreCoordinator::GroupKey groupKey;
        if (p && p->kind == PropertyRef::ToMany)
            groupKey.joinTable = d->store->joinTable(entity, *p->relationship, &groupKey.joinSource);
        else
            groupKey.column = key;
        if (!p || (p->kind == PropertyRef::ToMany && groupKey.joinTable.isEmpty()) ||
            (p->attribute && p->attribute->storedApart)) {
            if (error)
                *error = QVError::make(QVError::Ordinary,
                                       QStringLiteral("Cannot group %1 by \"%2\"").arg(request.entityName, key));
            return std::nullopt;
        }
        properties.append(p);
        groupKeys.append(groupKey);
    }
    QVPersistentStoreCoordinator::Query query;
    QList<QVManagedObject *> matches;
    if (!d->splitByPendingChanges(request, entity, query, matches, error))
        return std::nullopt;
    // One stored key alone is grouped by SQL along an index led by it; several keys, or a to-many one (counted
    // per related object through its join table, the objects without any in the group of nil), in one scan.
    std::optional<QList<QList<QPair<QVariant, qint64>>>> grouped;
    // A single key that is not to-many uses the store's single-column grouping, and its result is
    // wrapped as a one-element list.
    if (groupKeys.size() == 1 && groupKeys.first().joinTable.isEmpty()) {
        const auto one = d->store->countGrouped(
            query, QStringLiteral("t.") + QVPersistentStoreCoordinator::quoted(groupKeys.first().column), error);
        if (one)
            grouped = QList<QList<QPair<QVariant, qint64>>>{*one};
    } else {
        grouped = d->store->countGroupedAll(query, groupKeys, error);
    }
    if (!grouped)
        return std::nullopt;

    QList<QList<QPair<QVariant, qint64>>> result;
    result.reserve(keys.size());
    for (int k = 0; k < keys.size(); ++k) {
        const PropertyRef *p = properties[k];
        // The store gives one row per stored value; the unsaved objects join those groups or make new ones.
        QList<QPair<QVariant, qint64>> rows;
        rows.reserve((*grouped)[k].size());
        // Stored attribute values are converted back from their SQL form; relationship values are
        // kept as the store gave them.
        for (const auto &[value, n] : (*grouped)[k])
            rows.append({p->attribute ? QVPersistentStoreCoordinator::fromSql(p->attribute->type, value) : value, n});
        // Unsaved matches are merged into every key's groups.
        if (!matches.isEmpty())
            d->addUnsaved(rows, *p, keys[k], matches);
        result.append(rows);
    }
    return result;
}

// Adds each unsaved match to the group of its value. Groups are keyed by the value's type-tagged
// SQL text, with "n" for nil, so a stored 5 and an unsaved 5 share a group. For example, [("red",
// 4)] plus unsaved red and blue gives [("red", 5), ("blue", 1)].
void QVManagedObjectContextPrivate::addUnsaved(QList<QPair<QVariant, qint64>> &rows, const PropertyRef &p,
                                               const QString &key, const QList<QVManagedObject *> &matches)
{
    // A relationship key holds primary keys, so its values are keyed as Integer64.
    const QVAttributeType type = p.attribute ? p.attribute->type : QVAttributeType::Integer64;
    auto slotId = [type](const QVariant &v) {
        return v.isValid() ? QStringLiteral("v") + QVPersistentStoreCoordinator::toSql(type, v).toString()
                           : QStringLiteral("n");
    };
    QHash<QString, int> slot;
    for (int i = 0; i < rows.size(); ++i)
        slot.insert(slotId(rows[i].first), i);
    auto add = [&](const QVariant &v, qint64 n) {
        const QString id = slotId(v);
        if (!slot.contains(id)) {
            slot.insert(id, int(rows.size()));
            rows.append({v, 0});
        }
        rows[slot.value(id)].second += n;
    };
    for (auto *o : matches) {
        // The object is loaded before m_values is read.
        o->ensureLoaded();
        // A to-many match adds one to each target's group, so targets 7 and 9 each get one. A
        // match with no targets goes to the nil group.
        if (p.kind == PropertyRef::ToMany) {
            const auto targets = o->toMany(key);
            for (auto *target : targets)
                add(QVariant(target->m_pk), 1);
            if (targets.isEmpty())
                add(QVariant(), 1);
            continue;
        }
        add(o->m_values[size_t(p.index)], 1);
    }
}
