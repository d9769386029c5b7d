#pragma once
// A small generated library of documents, senders and tags for predicate tests, held twice: as in-memory objects
// (KeyValueSource) and as rows of an in-memory sqlite3 database with a schema description (PredicateSchema).
//
//   Document: title, notes (string), amount (decimal), rate (double), pages (integer), archived, confirmed
//             (boolean), date (date), sender (to-one Sender), tags (to-many Tag)
//   Sender:   title (string), documents (to-many Document)
//   Tag:      title (string)

#include "platform/predicate/KeyValueSource.h"
#include "platform/predicate/PredicateSchema.h"
#include "platform/predicate/QVPredicate.h"

#include <QHash>
#include <QList>
#include <QVariantMap>

#include <memory>

struct sqlite3;

class TestObject : public KeyValueSource {
public:
    TestObject(QString entity, qint64 key) : m_entity(std::move(entity)), m_key(key) {}

    ObjectRef objectRef() const override { return {m_entity, m_key}; }
    Value valueForKey(const QString &key) const override;

    qint64 key() const { return m_key; }

    QVariantMap m_attributes; // nil attributes are present with an invalid QVariant
    QHash<QString, const TestObject *> m_toOne;
    QHash<QString, QList<const TestObject *>> m_toMany;

private:
    QString m_entity;
    qint64 m_key;
};

class TestSchema : public PredicateSchema {
public:
    // With folded columns, [cd] comparisons of titles and notes read the stored folded copies.
    explicit TestSchema(bool foldedColumns = false) : m_foldedColumns(foldedColumns) {}

    std::optional<Key> key(const QString &entity, const QString &key) const override;
    QString attributeSQL(const QString &entity, const QString &key, const QString &alias) const override;
    QString objectKeySQL(const QString &entity, const QString &alias) const override;
    QString toOneKeySQL(const QString &entity, const QString &key, const QString &alias) const override;
    Join relationshipJoin(const QString &entity, const QString &key, const QString &sourceAlias,
                          const QString &targetAlias) const override;
    QVariant objectKeyBinding(const QString &entity, const ObjectRef &object) const override;
    QString foldedAttributeSQL(const QString &entity, const QString &key, const QString &alias) const override;

private:
    bool m_foldedColumns;
};

class PredicateTestLibrary {
public:
    // A reproducible library of `documents` documents; `seed` picks the values.
    PredicateTestLibrary(int documents, unsigned seed);
    ~PredicateTestLibrary();

    const QList<std::shared_ptr<TestObject>> &documents() const { return m_documents; }
    const TestSchema &schema() const { return m_schema; }
    sqlite3 *database() const { return m_db; }

    // Keys of the matching documents, ascending.
    QList<qint64> matchInMemory(const QVPredicate &predicate) const;
    // Nil with `error` set when the predicate does not compile or the SQL fails.
    std::optional<QList<qint64>> matchInSQL(const QVPredicate &predicate, QString *error = nullptr,
                                            const PredicateSchema *schema = nullptr) const;

    // Runs one SQL statement with bindings and returns the first column of every row as text ("NULL" for NULL).
    QStringList query(const QString &sql, const QVariantList &bindings = {}) const;

private:
    void exec(const QString &sql, const QVariantList &bindings = {}) const;

    QList<std::shared_ptr<TestObject>> m_senders;
    QList<std::shared_ptr<TestObject>> m_tags;
    QList<std::shared_ptr<TestObject>> m_documents;
    TestSchema m_schema;
    sqlite3 *m_db = nullptr;
};

// The predicate texts of predicate_cases.txt (comments and blank lines left out).
QStringList predicateCases();
