#pragma once
// The base of every entity of a library: what each record gets at insert (uid, dates, empty title), the title
// with its "Untitled" fallback and unique numbering, the way back to the library and its folder, the object
// form, and the derived values with the keys they depend on, so that bindings and observers follow them.

#include "model/ManagedObjectKit.h"
#include "platform/store/QVManagedObject.h"

#include "platform/store/QVManagedObjectContext.h"

#include "kit/QVDecimal.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class EntityLibrary;

class BaseEntity : public QVManagedObject {
public:
    static QString entityName() { return QStringLiteral("BaseEntity"); }
    static QVFetchRequest fetchRequest() { return QVFetchRequest(entityName()); }

    QString uid() const { return stringValue(QStringLiteral("uid")); }
    void setUid(const QString &uid) { setValue(QStringLiteral("uid"), uid); }
    // The stored title, or the class's localised "Untitled" when none is stored.
    QString title() const;
    void setTitle(const QString &title) { setValue(QStringLiteral("title"), title); }
    QString name() const { return stringValue(QStringLiteral("name")); }
    void setName(const QString &name) { setValue(QStringLiteral("name"), name); }
    QString notes() const { return stringValue(QStringLiteral("notes")); }
    void setNotes(const QString &notes) { setValue(QStringLiteral("notes"), notes); }
    QDateTime dateCreated() const { return dateValue(QStringLiteral("dateCreated")); }
    void setDateCreated(const QDateTime &date) { setValue(QStringLiteral("dateCreated"), date); }
    QDateTime dateUpdated() const { return dateValue(QStringLiteral("dateUpdated")); }
    void setDateUpdated(const QDateTime &date) { setValue(QStringLiteral("dateUpdated"), date); }
    bool isArchived() const { return flag(QStringLiteral("archived")); }
    void setArchived(bool archived) { setValue(QStringLiteral("archived"), archived); }

    // "Untitled", localised with the entity's class name as prefix.
    static QString titleBaseString(const QString &entityName);
    QString titleBaseString() const { return titleBaseString(entityName()); }
    // "Untitled", "Untitled 2", … : the first that no object of the entity in the context has as title,
    // compared without regard to case and diacritics.
    static QString uniqueTitle(QVManagedObjectContext *moc, const QString &entityName);

    // The library of the object's context; null when none is open for it.
    EntityLibrary *library() const;
    // The folder that holds the store (the library package); null after a logged assertion when unknown.
    QString basePath() const;

    // The object form: {"id", "title"} for senders, categories and tags; empty for the base. Every value goes
    // through the converter.
    using ValueConverter = std::function<QVariant(const QVariant &value)>;
    virtual QVariantMap toObjectWithTransformer(const ValueConverter &convert) const;
    // For property lists: decimals as their text, URLs as text, missing values left out.
    QVariantMap toPlistObject() const;
    // For the JSON writer: missing values left out, dates and decimals kept as objects, URLs as text.
    QVariantMap toJSONObject() const;
    // toJSONObject() as compact JSON appended to `out` (qv::toJSONData of its jsonObject form), without the copies
    // on the way; false when JSON cannot carry it.
    bool appendJSONData(QByteArray &out) const;
    QVariantMap toDictionary() const;
    // The converters of toPlistObject and toJSONObject, one value each.
    static QVariant plistValue(const QVariant &value);
    static QVariant jsonValue(const QVariant &value);

    // Stores the value without the key's own setter, and only when it differs from what the key reads now.
    void setKVOPrimitiveValue(const QVariant &value, const QString &key);

    // The value as the program reads it: derived values first (a derived getter replaces a stored one, such as
    // "title" or a document's "net"), then stored attributes; to-one relationships give the object
    // (QVManagedObject*), to-many ones a QList<QVManagedObject *>. A path walks through to-one relationships;
    // "self" stands for the object itself.
    QVariant valueForKeyPath(const QString &path) const;
    QVariant valueOfKey(const QString &key) const;
    // What predicates read: stored keys as the store holds them (so memory and SQL agree), derived keys beside.
    Value valueForKey(const QString &key) const override;

    // Every derived key that changes when `key` changes, through chains of derived values.
    QSet<QString> keysAffectedByKey(const QString &key) const;
    // Called after a change of the key, or of a key it depends on, on this object. Answers a token.
    using KeyObserver = std::function<void(const QString &key)>;
    int addKeyObserver(const QString &key, KeyObserver observer);

protected:
    void awakeFromInsert() override;
    void didChangeValueForKey(const QString &key) override;

    // A derived value by name; nullopt when the key is not derived by this class.
    virtual std::optional<QVariant> derivedValue(const QString &key) const;
    // Derived key → the key paths it depends on; each class adds its own to its base's.
    virtual const QHash<QString, QStringList> &keyDependencies() const;

    // The objects of a to-many relationship that are of the class.
    template <class Entity> QList<Entity *> related(const QString &key) const
    {
        QList<Entity *> result;
        for (auto *o : toMany(key))
            if (auto *e = dynamic_cast<Entity *>(o))
                result.append(e);
        return result;
    }
    // {"id": uid, "title": title}: the object form of senders, categories and tags.
    QVariantMap idAndTitleForm(const ValueConverter &convert) const;

    QString stringValue(const QString &key) const { return value(key).toString(); }
    QDateTime dateValue(const QString &key) const { return value(key).toDateTime(); }
    bool flag(const QString &key) const { return value(key).toBool(); }
    std::optional<QVDecimal> decimalValue(const QString &key) const;
    // A NaN becomes nil: a non-numeric amount is never stored.
    void setDecimalValue(const QString &key, const std::optional<QVDecimal> &value);
    void announce(const QString &key);

public:
    // The decimal in a value, or nothing for nil, the null object, NaN and non-decimals.
    static std::optional<QVDecimal> decimalOf(const QVariant &value);
    static QVariant decimalVariant(const std::optional<QVDecimal> &value);

private:
    QHash<QString, QList<QPair<int, KeyObserver>>> m_observers;
    int m_nextObserverToken = 1;
};
