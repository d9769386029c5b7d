/*
 * Gives every stored entity its title fallback and unique numbering, insert defaults, object forms
 * and key-value reading with observers. valueOfKey and valueForKeyPath serve the program, and
 * valueForKey serves predicates. didChangeValueForKey announces a change to the key's observers,
 * then to those of every derived key reached through keyDependencies(). Decimal helpers turn NaN
 * into no value both ways.
 */
#include "model/BaseEntity.h"

#include "model/EntityLibrary.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"
#include "kit/Log.h"
#include "kit/QVJSON.h"
#include "kit/QVLocalize.h"
#include "kit/String.h"

#include <QFileInfo>
#include <QUrl>

QString BaseEntity::title() const
{
    // A stored empty string is a valid value and is returned as is; only a missing value falls
    // back to "Untitled".
    const QVariant stored = value(QStringLiteral("title"));
    return stored.isValid() ? stored.toString() : titleBaseString();
}

QString BaseEntity::titleBaseString(const QString &entityName)
{
    return qv::localizeWithPrefix(QStringLiteral("Untitled"), entityName);
}

QString BaseEntity::uniqueTitle(QVManagedObjectContext *moc, const QString &entityName)
{
    const QString base = titleBaseString(entityName);
    // Tries "Untitled", then "Untitled 2", "Untitled 3", and so on until a fetch finds no object
    // of the entity with that title.
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? base : QStringLiteral("%1 %2").arg(base).arg(n);
        const auto predicate = QVPredicate::parse(QStringLiteral("title ==[cd] %@"), {candidate});
        // Without a context every fetch answers nothing, so the first candidate, the bare base
        // string, is returned.
        const auto found = moc ? qv::fetch(*moc, entityName, predicate) : std::nullopt;
        // A failed fetch (logged) ends the search rather than looping forever.
        if (!found || found->isEmpty())
            return candidate;
    }
}

EntityLibrary *BaseEntity::library() const
{
    auto *library = EntityLibrary::libraryOfContext(managedObjectContext());
    if (library && !library->isFrontLibrary())
        QVAssert(false);
    return library;
}

QString BaseEntity::basePath() const
{
    const auto *moc = managedObjectContext();
    const QString path = moc ? qv::databaseBasePathURL(*moc).toLocalFile() : QString();
    QVAssertMsg(!path.isEmpty(), QStringLiteral("!!(path)"));
    return path.isEmpty() ? QString() : path;
}

QVariantMap BaseEntity::toObjectWithTransformer(const ValueConverter &convert) const
{
    Q_UNUSED(convert)
    return {};
}

QVariant BaseEntity::plistValue(const QVariant &value)
{
    // Missing values become the null object, which the stripping copy in toPlistObject then leaves
    // out.
    if (!value.isValid())
        return qv::nullObject();
    if (value.typeId() == qMetaTypeId<QVDecimal>())
        return value.value<QVDecimal>().toString();
    if (value.typeId() == QMetaType::QUrl)
        return value.toUrl().toString();
    return value;
}

QVariant BaseEntity::jsonValue(const QVariant &value)
{
    if (!value.isValid())
        return qv::nullObject();
    // JSON has no address type: URLs travel as their text.
    if (value.typeId() == QMetaType::QUrl)
        return value.toUrl().toString();
    return value;
}

QVariantMap BaseEntity::toPlistObject() const
{
    // Subclasses fill the form through toObjectWithTransformer, each value converted by
    // plistValue.
    return qv::copyWithNullsStripped(toObjectWithTransformer(&BaseEntity::plistValue));
}

QVariantMap BaseEntity::toJSONObject() const
{
    return qv::copyWithNullsStripped(toObjectWithTransformer(&BaseEntity::jsonValue));
}

bool BaseEntity::appendJSONData(QByteArray &out) const
{
    return qv::appendJSONDataWithNullsStripped(out, toObjectWithTransformer(&BaseEntity::jsonValue));
}

QVariantMap BaseEntity::idAndTitleForm(const ValueConverter &convert) const
{
    // Both the uid and the title, with its "Untitled" fallback, go through the caller's converter.
    return {{QStringLiteral("id"), convert(value(QStringLiteral("uid")))}, {QStringLiteral("title"), convert(title())}};
}

QVariantMap BaseEntity::toDictionary() const
{
    // The identity converter keeps each value as stored, decimals and URLs included.
    return toObjectWithTransformer([](const QVariant &value) { return value; });
}

void BaseEntity::setKVOPrimitiveValue(const QVariant &value, const QString &key)
{
    const QVariant current = valueOfKey(key);
    // Returns early when both values are missing, or both are present and equal; a present value
    // replaced by a missing one is still written.
    if (current.isValid() == value.isValid() && (!value.isValid() || current == value))
        return;
    // The store announces the change to observers around the write.
    setValue(key, value);
}

QVariant BaseEntity::valueOfKey(const QString &key) const
{
    // "self" gives the object itself, so a key path can start at it.
    if (key == QLatin1String("self"))
        return QVariant::fromValue(static_cast<QVManagedObject *>(const_cast<BaseEntity *>(this)));
    // Derived values are checked before stored ones, so "title" answers title() with its fallback
    // rather than the raw attribute.
    if (auto derived = derivedValue(key))
        return *derived;
    const auto *p = entity()->property(key);
    if (!p)
        return {};
    switch (p->kind) {
    case PropertyRef::Attribute:
        return value(key);
    case PropertyRef::ToOne:
        if (auto *target = toOne(key))
            return QVariant::fromValue(target);
        return {};
    case PropertyRef::ToMany:
        return QVariant::fromValue(toMany(key));
    }
    return {};
}

QVariant BaseEntity::valueForKeyPath(const QString &path) const
{
    const BaseEntity *object = this;
    // For example, "a.b" reads "a", which must give a BaseEntity, and then reads "b" of that
    // object.
    const QStringList keys = path.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QVariant v = object->valueOfKey(keys[i]);
        if (i == keys.size() - 1)
            return v;
        // A to-many value or a non-entity in the middle of a path makes the cast give null, and
        // the whole path answers nothing.
        object = dynamic_cast<const BaseEntity *>(v.value<QVManagedObject *>());
        if (!object)
            return {};
    }
    return {};
}

KeyValueSource::Value BaseEntity::valueForKey(const QString &key) const
{
    // Unlike valueOfKey, stored properties win here, so a predicate reads what the store holds.
    if (entity()->property(key))
        return QVManagedObject::valueForKey(key);
    if (auto derived = derivedValue(key))
        return Value::makeAttribute(*derived);
    return {};
}

std::optional<QVariant> BaseEntity::derivedValue(const QString &key) const
{
    if (key == QLatin1String("title"))
        return QVariant(title());
    return std::nullopt;
}

const QHash<QString, QStringList> &BaseEntity::keyDependencies() const
{
    static const QHash<QString, QStringList> s_none;
    return s_none;
}

QSet<QString> BaseEntity::keysAffectedByKey(const QString &key) const
{
    const auto &deps = keyDependencies();
    QSet<QString> affected;
    // A breadth-first walk over the dependencies. With net depending on gross and total depending
    // on net, a change of "gross" gives {net, total}. A dependency written as "self.gross" also
    // counts.
    QStringList queue{key};
    while (!queue.isEmpty()) {
        const QString changed = queue.takeFirst();
        for (auto it = deps.cbegin(); it != deps.cend(); ++it)
            if (!affected.contains(it.key()) && it.key() != key &&
                (it.value().contains(changed) || it.value().contains(QStringLiteral("self.") + changed))) {
                affected.insert(it.key());
                queue.append(it.key());
            }
    }
    return affected;
}

int BaseEntity::addKeyObserver(const QString &key, KeyObserver observer)
{
    const int token = m_nextObserverToken++;
    // Tokens start at 1 and grow by one for each observer added to the object.
    m_observers[key].append({token, std::move(observer)});
    return token;
}

void BaseEntity::announce(const QString &key)
{
    // Iterates over a copy, so an observer may add observers while it is being called.
    const auto list = m_observers.value(key);
    for (const auto &entry : list)
        entry.second(key);
}

void BaseEntity::didChangeValueForKey(const QString &key)
{
    // Objects nobody observes skip the dependency walk.
    if (m_observers.isEmpty())
        return;
    announce(key);
    for (const auto &derived : keysAffectedByKey(key))
        announce(derived);
}

void BaseEntity::awakeFromInsert()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!dateCreated().isValid())
        setDateCreated(now);
    setDateUpdated(now);
    if (uid().isEmpty())
        setUid(qv::uuidShort());
    // Stores an empty string, so the new object's title reads as empty and not as "Untitled".
    setTitle(QString(QLatin1String("")));
}

std::optional<QVDecimal> BaseEntity::decimalValue(const QString &key) const
{
    return decimalOf(value(key));
}

void BaseEntity::setDecimalValue(const QString &key, const std::optional<QVDecimal> &value)
{
    setValue(key, decimalVariant(value));
}

std::optional<QVDecimal> BaseEntity::decimalOf(const QVariant &value)
{
    // Non-decimals, including missing values and the null object, give nothing.
    if (value.typeId() != qMetaTypeId<QVDecimal>())
        return std::nullopt;
    const QVDecimal d = value.value<QVDecimal>();
    return d.isNaN() ? std::nullopt : std::optional<QVDecimal>(d);
}

QVariant BaseEntity::decimalVariant(const std::optional<QVDecimal> &value)
{
    return (value && !value->isNaN()) ? QVariant::fromValue(*value) : QVariant();
}
