#include "platform/predicate/PredicateSQL.h"

#include "platform/predicate/KeyValueSource.h"
#include "platform/predicate/PredicateEvaluator.h"
#include "platform/predicate/TextFolding.h"

#include "kit/Coercion.h"
#include "kit/QVDecimal.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

// Nil and the null object both mean "no value" to a predicate.
bool isNilValue(const QVariant &value)
{
    return !qv::isNotNull(value);
}

using Op = QVPredicate::Operator;
using Type = PredicateSchema::AttributeType;

// Error code of predicates the store cannot answer.
constexpr int kCompileErrorCode = 2049;

// SQL text with the values of its "?" parameters, in order; concatenation keeps both in step.
struct Fragment {
    QString sql;
    QVariantList bindings;

    Fragment() = default;
    Fragment(QString text) : sql(std::move(text)) {} // NOLINT(google-explicit-constructor): plain SQL text
    Fragment(const char *text) : sql(QString::fromLatin1(text)) {} // NOLINT(google-explicit-constructor)

    static Fragment parameter(const QVariant &value)
    {
        Fragment f(QStringLiteral("?"));
        f.bindings << value;
        return f;
    }
    Fragment &operator+=(const Fragment &other)
    {
        sql += other.sql;
        bindings += other.bindings;
        rowsKey.clear();
        rows.clear();
        rowsBindings.clear();
        return *this;
    }

    // Set where the whole text reads "rowsKey IN (rows)" with `rows` a SELECT that refers to no outer row: a search
    // word can then ask the rows once with its other alternatives (kInRowsFunction). Concatenation clears it.
    QString rowsKey;
    QString rows;
    QVariantList rowsBindings;
    friend Fragment operator+(Fragment a, const Fragment &b) { return a += b; }
};

Fragment joined(const QList<Fragment> &parts, const char *separator)
{
    Fragment result;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            result += separator;
        }
        result += parts.at(i);
    }
    return result;
}

// A long AND or OR as a balanced tree of parenthesised halves: SQLite parses a flat chain into a tree as deep as
// it is long and refuses one deeper than 1000 (a search of a thousand words).
Fragment balanced(const QList<Fragment> &parts, const char *separator)
{
    constexpr qsizetype kFlat = 16;
    if (parts.size() <= kFlat) {
        return "(" + joined(parts, separator) + ")";
    }
    const qsizetype half = parts.size() / 2;
    return "(" + balanced(parts.mid(0, half), separator) + separator + balanced(parts.mid(half), separator) + ")";
}

// What a scalar SQL value holds; numbers of every stored kind share one class, as in memory.
enum class Class { String, Integer, Double, Decimal, Date, Object };

struct Value {
    Fragment sql;
    Class valueClass = Class::String;
    QString objectEntity; // Class::Object: the entity whose key this is
    Fragment foldedSQL;   // String: optional column of fold(value, [cd])
    // String attribute of the row itself (no relationship on the way): where the schema may answer from an index.
    QString rowEntity;
    QString rowKey;
    QString rowAlias;
    // String attribute one to-one away ("sender.title"): the source row's key of the related row, and the related
    // rows under `relatedAlias` with their key, so that a comparison with a constant can ask the few related rows
    // once ("sender IN (SELECT ...)") instead of each source row asking its related row.
    QString viaKey;
    QString viaEntity; // the source row's entity, alias and relationship key
    QString viaAlias;
    QString viaComponent;
    QString relatedFrom;
    QString relatedKey;
    QString relatedEntity;
    QString relatedAttribute;
    QString relatedAlias;
};

struct Resolved {
    enum class Kind { Constant, Scalar, Collection };
    Kind kind = Kind::Constant;
    QVariant constant;
    Value value; // Scalar; for Collection the value of one element, inside the EXISTS below
    QString from;
    QString where;
    // Collection through one relationship whose join the schema gives both sides of (Join::targetKey, sourceKey).
    QString targetKey;
    QString sourceKey;
    QString setFrom; // Join::setFrom of that relationship
};

Class classOf(Type type)
{
    switch (type) {
    case Type::String:
        return Class::String;
    case Type::Integer:
    case Type::Boolean:
        return Class::Integer;
    case Type::Double:
        return Class::Double;
    case Type::Decimal:
        return Class::Decimal;
    case Type::Date:
        return Class::Date;
    }
    return Class::String;
}

bool isNumericClass(Class c)
{
    return c == Class::Integer || c == Class::Double || c == Class::Decimal;
}

bool isDecimalConstant(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<QVDecimal>();
}

// A constant of the class a column holds, or nothing when it can never compare with it.
bool constantFits(const QVariant &constant, Class valueClass)
{
    switch (valueClass) {
    case Class::String:
        return constant.typeId() == QMetaType::QString;
    case Class::Integer:
    case Class::Double:
    case Class::Decimal:
        return qv::isNumber(constant);
    case Class::Date:
        return constant.typeId() == QMetaType::QDateTime;
    case Class::Object:
        return constant.metaType() == QMetaType::fromType<ObjectRef>();
    }
    return false;
}

// Text bound for a decimal; the SQL function reads it back exactly.
QVariant decimalBinding(const QVariant &constant)
{
    if (isDecimalConstant(constant)) {
        return constant.value<QVDecimal>().toString();
    }
    if (constant.typeId() == QMetaType::Double) {
        return constant.toDouble();
    }
    return constant.toLongLong();
}

QString comparisonSymbol(Op op)
{
    switch (op) {
    case Op::LessThan:
        return QStringLiteral("<");
    case Op::LessThanOrEqualTo:
        return QStringLiteral("<=");
    case Op::GreaterThan:
        return QStringLiteral(">");
    case Op::GreaterThanOrEqualTo:
        return QStringLiteral(">=");
    default:
        return QStringLiteral("=");
    }
}

Op flipped(Op op)
{
    switch (op) {
    case Op::LessThan:
        return Op::GreaterThan;
    case Op::LessThanOrEqualTo:
        return Op::GreaterThanOrEqualTo;
    case Op::GreaterThan:
        return Op::LessThan;
    case Op::GreaterThanOrEqualTo:
        return Op::LessThanOrEqualTo;
    default:
        return op;
    }
}

bool isOrdering(Op op)
{
    return op == Op::LessThan || op == Op::LessThanOrEqualTo || op == Op::GreaterThan || op == Op::GreaterThanOrEqualTo;
}

bool isStringOperator(Op op)
{
    return op == Op::BeginsWith || op == Op::EndsWith || op == Op::Contains || op == Op::Like;
}

// A GLOB pattern matching `text` literally.
QString globLiteral(const QString &text)
{
    QString result;
    for (const QChar c : text) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[')) {
            result += QLatin1Char('[') + c + QLatin1Char(']');
        } else {
            result += c;
        }
    }
    return result;
}

// LIKE's "*", "?" and "\" escapes as a GLOB pattern (whose "[" classes user text never gets to use).
QString globFromLike(const QString &pattern)
{
    QString result;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            result += globLiteral(QString(pattern.at(++i)));
        } else if (c == QLatin1Char('*') || c == QLatin1Char('?')) {
            result += c;
        } else {
            result += globLiteral(QString(c));
        }
    }
    return result;
}

// Answers nothing for every key: evaluates comparisons of two constants.
class NoObject : public KeyValueSource {
public:
    ObjectRef objectRef() const override { return {}; }
    Value valueForKey(const QString &) const override { return {}; }
};

class Compiler {
public:
    Compiler(const PredicateSchema &schema) : m_schema(schema) {}

    // `negated`: an odd number of NOTs encloses this part, so a NULL from a comparison would turn a memory "true"
    // into SQL "false" and must become 0 first. Elsewhere NULL already acts as false, and bare comparisons keep
    // their indexes.
    std::optional<Fragment> predicate(const QVPredicate &p, const QString &entity, const QString &alias,
                                      bool negated = false)
    {
        switch (p.kind()) {
        case QVPredicate::Kind::True:
            return Fragment("1");
        case QVPredicate::Kind::False:
            return Fragment("0");
        case QVPredicate::Kind::Not: {
            auto inner = predicate(p.subpredicates().first(), entity, alias, !negated);
            if (!inner) {
                return std::nullopt;
            }
            return "NOT (" + *inner + ")";
        }
        case QVPredicate::Kind::And:
        case QVPredicate::Kind::Or: {
            QList<Fragment> parts;
            QList<QVPredicate> rest = p.subpredicates();
            if (p.kind() == QVPredicate::Kind::Or) {
                if (auto rows = wordRows(p, entity, alias)) {
                    return "(" + inRows(m_schema.objectKeySQL(entity, alias), {*rows}) + ")";
                }
                parts = indexedAlternatives(rest, entity, alias);
            } else if (!negated) {
                parts = rowsConjunction(rest, entity, alias);
                auto words = indexedConjunction(rest, entity, alias);
                if (!words) {
                    return std::nullopt;
                }
                parts += *words;
            }
            for (const QVPredicate &sub : std::as_const(rest)) {
                auto part = predicate(sub, entity, alias, negated);
                if (!part) {
                    return std::nullopt;
                }
                parts << *part;
            }
            return balanced(parts, p.kind() == QVPredicate::Kind::And ? " AND " : " OR ");
        }
        case QVPredicate::Kind::Comparison:
            break;
        }
        m_negated = negated;
        return comparison(p, entity, alias);
    }

    QString m_message;

private:
    std::optional<Fragment> fail(const QString &message)
    {
        if (m_message.isEmpty()) {
            m_message = message;
        }
        return std::nullopt;
    }

    QString newAlias() { return QStringLiteral("p%1").arg(++m_aliases); }

    // The row's own text attribute that `p` looks for a constant in, case- and diacritic-insensitively; empty for
    // any other comparison.
    QString indexableKey(const QVPredicate &p, const QString &entity) const
    {
        if (p.kind() != QVPredicate::Kind::Comparison || p.comparisonOperator() != Op::Contains ||
            p.options() != (QVPredicate::CaseInsensitive | QVPredicate::DiacriticInsensitive) ||
            p.modifier() != QVPredicate::Modifier::Direct || p.left().kind() != QVExpression::Kind::KeyPath ||
            p.left().keyPathComponents().size() != 1 || p.right().kind() != QVExpression::Kind::Constant ||
            p.right().constantValue().typeId() != QMetaType::QString) {
            return {};
        }
        const QString &key = p.left().keyPathComponents().first();
        const auto described = m_schema.key(entity, key);
        return described && described->kind == PredicateSchema::Key::Kind::Attribute && described->type == Type::String
                   ? key
                   : QString();
    }

    // Of the alternatives of an OR, those that look for one text in several of the row's text attributes become one
    // look-up in the store's text index (a search word in all its fields); the others are left in `rest`.
    QList<Fragment> indexedAlternatives(QList<QVPredicate> &rest, const QString &entity, const QString &alias)
    {
        QList<QString> patterns;
        QHash<QString, QStringList> keys;
        for (const QVPredicate &sub : std::as_const(rest)) {
            const QString key = indexableKey(sub, entity);
            if (key.isEmpty()) {
                continue;
            }
            const QString pattern = TextFolding::fold(sub.right().constantValue().toString(), sub.options());
            if (!keys.contains(pattern)) {
                patterns.append(pattern);
            }
            keys[pattern].append(key);
        }
        QList<Fragment> parts;
        QSet<QString> merged;
        for (const QString &pattern : std::as_const(patterns)) {
            if (keys.value(pattern).size() < 2) {
                continue;
            }
            const auto indexed = m_schema.foldedContainsSQL(entity, keys.value(pattern), alias, pattern);
            if (!indexed) {
                continue;
            }
            Fragment condition(indexed->sql);
            condition.bindings = indexed->bindings;
            parts << "(" + condition + ")";
            merged.insert(pattern);
        }
        if (!merged.isEmpty()) {
            rest.removeIf([&](const QVPredicate &sub) {
                return !indexableKey(sub, entity).isEmpty() &&
                       merged.contains(TextFolding::fold(sub.right().constantValue().toString(), sub.options()));
            });
        }
        return parts;
    }

    // A search word: alternatives of an OR that look for one text in several of the row's text attributes (which
    // indexedAlternatives asks the text index for at once), and the other alternatives.
    struct IndexedWord {
        QString pattern;
        QStringList keys;
        QList<QVPredicate> others;
    };

    std::optional<IndexedWord> indexedWord(const QVPredicate &p, const QString &entity) const
    {
        if (p.kind() != QVPredicate::Kind::Or) {
            return std::nullopt;
        }
        IndexedWord word;
        for (const QVPredicate &sub : p.subpredicates()) {
            const QString key = indexableKey(sub, entity);
            const QString pattern =
                key.isEmpty() ? QString() : TextFolding::fold(sub.right().constantValue().toString(), sub.options());
            if (key.isEmpty() || (!word.pattern.isNull() && pattern != word.pattern)) {
                word.others.append(sub);
                continue;
            }
            word.pattern = pattern;
            word.keys.append(key);
        }
        if (word.keys.size() < 2) {
            return std::nullopt;
        }
        return word;
    }

    // A search word (indexedWord) as a SELECT of the keys of the rows it finds: the text index's rows for its text
    // and the rows each other alternative asks by key ("sender.title"). Nothing when one of them cannot be asked
    // that way.
    std::optional<Fragment> wordRows(const QVPredicate &p, const QString &entity, const QString &alias)
    {
        const auto word = indexedWord(p, entity);
        if (!word) {
            return std::nullopt;
        }
        const auto indexed = m_schema.foldedContainsRowsSQL(entity, word->keys, word->pattern);
        if (!indexed) {
            return std::nullopt;
        }
        Fragment rows(indexed->sql);
        rows.bindings = indexed->bindings;
        const QString key = m_schema.objectKeySQL(entity, alias);
        const QString message = m_message;
        // The SELECT runs on its own: one that reads the outer row ("ANY tags.title == title") cannot.
        const QRegularExpression outerRow(
            QStringLiteral("(?<![\\w\"])\"?%1\"?\\.").arg(QRegularExpression::escape(alias)));
        for (const QVPredicate &other : std::as_const(word->others)) {
            // The key's rows are the same under NOT: the function answers 0 or 1, never NULL.
            const auto part = predicate(other, entity, alias, false);
            if (!part || part->rowsKey != key || part->rows.isEmpty() || part->rows.contains(outerRow)) {
                m_message = message;
                return std::nullopt;
            }
            Fragment select(part->rows);
            select.bindings = part->rowsBindings;
            rows += " UNION ALL " + select;
        }
        // One call of kInRowsFunction must hold it (inRows).
        if (rows.bindings.size() + 3 > 127) {
            return std::nullopt;
        }
        return rows;
    }

    // kInRowsFunction: `key` is in the rows of every SELECT. sqlite3 takes 127 arguments a call at most (its
    // default): a search of many words becomes several calls.
    static Fragment inRows(const QString &key, const QList<Fragment> &selects)
    {
        constexpr qsizetype kMostArguments = 127;
        QList<Fragment> calls;
        Fragment call;
        qsizetype arguments = 0;
        for (const Fragment &select : selects) {
            const qsizetype needed = 2 + select.bindings.size();
            if (arguments > 0 && arguments + needed > kMostArguments) {
                calls << call + ")";
                arguments = 0;
            }
            if (arguments == 0) {
                call = QString::fromLatin1(PredicateSQL::kInRowsFunction) + QLatin1Char('(') + key;
                arguments = 1;
            }
            call +=
                ", " + Fragment::parameter(select.sql) + ", " + Fragment::parameter(qlonglong(select.bindings.size()));
            for (const QVariant &value : select.bindings) {
                call += ", " + Fragment::parameter(value);
            }
            arguments += needed;
        }
        calls << call + ")";
        return calls.size() == 1 ? calls.first() : balanced(calls, " AND ");
    }

    // Of the parts of an AND, the search words whose rows can be asked by key (wordRows) become one call of
    // kInRowsFunction, which asks each word's rows once, across every table of the text index and the other
    // alternatives, and keeps the rows all of them have. The words leave `rest`.
    QList<Fragment> rowsConjunction(QList<QVPredicate> &rest, const QString &entity, const QString &alias)
    {
        QList<Fragment> selects;
        QList<qsizetype> positions;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (auto rows = wordRows(rest.at(i), entity, alias)) {
                selects.append(*rows);
                positions.append(i);
            }
        }
        if (selects.isEmpty()) {
            return {};
        }
        for (qsizetype i = positions.size() - 1; i >= 0; --i) {
            rest.removeAt(positions.at(i));
        }
        return {"(" + inRows(m_schema.objectKeySQL(entity, alias), selects) + ")"};
    }

    // Of the parts of an AND, the search words over the same text attributes become one look-up of all their
    // texts in the store's text index, which starts from the rarest ("receipt 4711" reads the few rows with
    // "4711"). A row that a word finds only through its other alternatives (a contact's title) is found by the
    // second half: one of those alternatives holds, and every word as compiled alone. The words leave `rest`.
    std::optional<QList<Fragment>> indexedConjunction(QList<QVPredicate> &rest, const QString &entity,
                                                      const QString &alias)
    {
        QList<qsizetype> positions;
        QList<IndexedWord> words;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            auto word = indexedWord(rest.at(i), entity);
            if (word && (words.isEmpty() || QSet<QString>(word->keys.begin(), word->keys.end()) ==
                                                QSet<QString>(words.first().keys.begin(), words.first().keys.end()))) {
                positions.append(i);
                words.append(*word);
            }
        }
        if (words.size() < 2) {
            return QList<Fragment>();
        }
        QStringList patterns;
        for (const IndexedWord &word : std::as_const(words)) {
            patterns.append(word.pattern);
        }
        const auto all = m_schema.foldedContainsAllSQL(entity, words.first().keys, alias, patterns);
        if (!all) {
            return QList<Fragment>();
        }
        Fragment indexed(all->sql);
        indexed.bindings = all->bindings;
        QList<Fragment> others;
        QList<Fragment> each;
        for (qsizetype w = 0; w < words.size(); ++w) {
            for (const QVPredicate &other : std::as_const(words.at(w).others)) {
                auto part = predicate(other, entity, alias);
                if (!part) {
                    return std::nullopt;
                }
                others << *part;
            }
            auto whole = predicate(rest.at(positions.at(w)), entity, alias);
            if (!whole) {
                return std::nullopt;
            }
            each << *whole;
        }
        for (qsizetype i = positions.size() - 1; i >= 0; --i) {
            rest.removeAt(positions.at(i));
        }
        if (others.isEmpty()) {
            return QList<Fragment>{"(" + indexed + ")"};
        }
        return QList<Fragment>{"((" + indexed + ") OR (" + balanced(others, " OR ") + " AND " +
                               balanced(each, " AND ") + "))"};
    }

    std::optional<Resolved> resolve(const QVExpression &expression, const QString &entity, const QString &alias)
    {
        Resolved result;
        switch (expression.kind()) {
        case QVExpression::Kind::Constant:
            result.constant = expression.constantValue();
            return result;
        case QVExpression::Kind::Self:
            result.kind = Resolved::Kind::Scalar;
            result.value.sql = m_schema.objectKeySQL(entity, alias);
            result.value.valueClass = Class::Object;
            result.value.objectEntity = entity;
            return result;
        case QVExpression::Kind::KeyPath:
            break;
        }
        const QStringList &components = expression.keyPathComponents();
        QString currentEntity = entity;
        QString currentAlias = alias;
        QStringList froms;
        QStringList conditions;
        bool collection = false;
        Value element;
        for (qsizetype i = 0; i < components.size(); ++i) {
            const QString &component = components.at(i);
            const bool last = i == components.size() - 1;
            if (component == QLatin1String("@count")) {
                if (!collection || !last) {
                    fail(QStringLiteral("@count needs a to-many key in \"%1\"").arg(expression.keyPathText()));
                    return std::nullopt;
                }
                result.kind = Resolved::Kind::Scalar;
                result.value.valueClass = Class::Integer;
                result.value.sql = QStringLiteral("(SELECT COUNT(*) FROM %1 WHERE %2)")
                                       .arg(froms.join(QStringLiteral(", ")), conditions.join(QStringLiteral(" AND ")));
                return result;
            }
            const auto key = m_schema.key(currentEntity, component);
            if (!key) {
                fail(QStringLiteral("%1 has no key \"%2\"").arg(currentEntity, component));
                return std::nullopt;
            }
            if (key->kind == PredicateSchema::Key::Kind::Attribute) {
                if (!last) {
                    fail(QStringLiteral("\"%1\" of %2 is not a relationship").arg(component, currentEntity));
                    return std::nullopt;
                }
                element.sql = m_schema.attributeSQL(currentEntity, component, currentAlias);
                element.valueClass = classOf(key->type);
                if (key->type == Type::String) {
                    element.foldedSQL = m_schema.foldedAttributeSQL(currentEntity, component, currentAlias);
                    if (froms.isEmpty()) {
                        element.rowEntity = currentEntity;
                        element.rowKey = component;
                        element.rowAlias = currentAlias;
                    }
                }
                break;
            }
            if (key->kind == PredicateSchema::Key::Kind::ToOne && last) {
                element.sql = m_schema.toOneKeySQL(currentEntity, component, currentAlias);
                element.valueClass = Class::Object;
                element.objectEntity = key->destinationEntity;
                break;
            }
            const QString targetAlias = newAlias();
            const auto join = m_schema.relationshipJoin(currentEntity, component, currentAlias, targetAlias);
            froms << join.from;
            conditions << join.condition;
            if (froms.size() == 1) {
                result.targetKey = join.targetKey;
                result.sourceKey = join.sourceKey;
                result.setFrom = join.setFrom;
            } else {
                result.targetKey.clear();
                result.sourceKey.clear();
                result.setFrom.clear();
            }
            collection = collection || key->kind == PredicateSchema::Key::Kind::ToMany;
            currentEntity = key->destinationEntity;
            currentAlias = targetAlias;
            if (last) {
                element.sql = m_schema.objectKeySQL(currentEntity, currentAlias);
                element.valueClass = Class::Object;
                element.objectEntity = currentEntity;
            }
        }
        if (collection) {
            result.kind = Resolved::Kind::Collection;
            result.value = element;
            result.from = froms.join(QStringLiteral(", "));
            result.where = conditions.join(QStringLiteral(" AND "));
            return result;
        }
        result.kind = Resolved::Kind::Scalar;
        result.value = element;
        if (froms.size() == 1 && components.size() == 2 && element.valueClass == Class::String) {
            result.value.viaKey = m_schema.toOneKeySQL(entity, components.first(), alias);
            result.value.viaEntity = entity;
            result.value.viaAlias = alias;
            result.value.viaComponent = components.first();
            result.value.relatedFrom = froms.first();
            result.value.relatedKey = m_schema.objectKeySQL(currentEntity, currentAlias);
            result.value.relatedEntity = currentEntity;
            result.value.relatedAttribute = components.last();
            result.value.relatedAlias = currentAlias;
        }
        if (!froms.isEmpty()) {
            // Through to-one relationships: one correlated row, NULL when a link is missing.
            const QString tail = QStringLiteral(" FROM %1 WHERE %2)")
                                     .arg(froms.join(QStringLiteral(", ")), conditions.join(QStringLiteral(" AND ")));
            result.value.sql = "(SELECT " + element.sql + tail;
            if (!element.foldedSQL.sql.isEmpty()) {
                result.value.foldedSQL = "(SELECT " + element.foldedSQL + tail;
            }
        }
        return result;
    }

    static Fragment folded(const Value &value, int options)
    {
        if (options == 0) {
            return value.sql;
        }
        if (options == (QVPredicate::CaseInsensitive | QVPredicate::DiacriticInsensitive) &&
            !value.foldedSQL.sql.isEmpty()) {
            return value.foldedSQL;
        }
        return Fragment(PredicateSQL::kFoldFunction) + "(" + value.sql + QStringLiteral(", %1)").arg(options);
    }

    static Fragment decimalCompare(const Fragment &a, const Fragment &b)
    {
        return Fragment(PredicateSQL::kDecimalCompareFunction) + "(" + a + ", " + b + ")";
    }

    // The native binding of a constant compared with a value, or nothing when the SQL function must compare.
    std::optional<QVariant> nativeBinding(const Value &value, const QVariant &constant, int options)
    {
        switch (value.valueClass) {
        case Class::String:
            return TextFolding::fold(constant.toString(), options);
        case Class::Integer:
            if (isDecimalConstant(constant)) {
                return std::nullopt;
            }
            if (constant.typeId() == QMetaType::Double) {
                return constant.toDouble();
            }
            return constant.toLongLong();
        case Class::Double:
            return isDecimalConstant(constant) ? constant.value<QVDecimal>().toString().toDouble()
                                               : constant.toDouble();
        case Class::Decimal:
            return std::nullopt;
        case Class::Date:
            return constant.toDateTime().toMSecsSinceEpoch();
        case Class::Object:
            return m_schema.objectKeyBinding(value.objectEntity, constant.value<ObjectRef>());
        }
        return std::nullopt;
    }

    Fragment leftSide(const Value &value, int options) const
    {
        return value.valueClass == Class::String ? folded(value, options) : value.sql;
    }

    // value (op) constant for ==, != and the orderings.
    Fragment compareWithConstant(const Value &value, Op op, const QVariant &constant, int options)
    {
        const bool equality = op == Op::EqualTo || op == Op::NotEqualTo || op == Op::In;
        const bool negate = op == Op::NotEqualTo;
        if (isNilValue(constant)) {
            if (!equality) {
                return "0";
            }
            return value.sql + (negate ? " IS NOT NULL" : " IS NULL");
        }
        if (!constantFits(constant, value.valueClass) || (!equality && value.valueClass == Class::Object)) {
            return negate ? "1" : "0";
        }
        const auto binding = nativeBinding(value, constant, options);
        if (!binding) {
            const Fragment order = decimalCompare(value.sql, Fragment::parameter(decimalBinding(constant)));
            if (equality) {
                const Fragment equal = "IFNULL(" + order + " = 0, 0)";
                return negate ? "NOT " + equal : equal;
            }
            return order + " " + comparisonSymbol(op) + " 0";
        }
        if (value.valueClass == Class::Object && isNilValue(*binding)) {
            // An object of another store or entity is never related here.
            return negate ? "1" : "0";
        }
        const Fragment left = leftSide(value, options);
        if (equality) {
            return left + (negate ? " IS NOT " : " IS ") + Fragment::parameter(*binding);
        }
        return left + " " + comparisonSymbol(op) + " " + Fragment::parameter(*binding);
    }

    // Two SQL values (columns, subqueries, or a parameter for a constant on the left of a string operator).
    std::optional<Fragment> compareValues(const Value &a, Op op, const Value &b, int options)
    {
        const bool sameClass =
            a.valueClass == b.valueClass || (isNumericClass(a.valueClass) && isNumericClass(b.valueClass));
        const bool equality = op == Op::EqualTo || op == Op::NotEqualTo || op == Op::In;
        const bool negate = op == Op::NotEqualTo;
        const Fragment bothNil = "(" + a.sql + " IS NULL AND " + b.sql + " IS NULL)";
        if (!sameClass || (a.valueClass == Class::Object && a.objectEntity != b.objectEntity)) {
            if (equality) {
                return negate ? "NOT " + bothNil : bothNil;
            }
            return Fragment("0");
        }
        const bool decimal = a.valueClass == Class::Decimal || b.valueClass == Class::Decimal;
        if (equality) {
            Fragment equal;
            if (decimal) {
                equal = "(" + bothNil + " OR IFNULL(" + decimalCompare(a.sql, b.sql) + " = 0, 0))";
            } else {
                equal = leftSide(a, options) + " IS " + leftSide(b, options);
            }
            return negate ? "NOT " + equal : equal;
        }
        if (isOrdering(op)) {
            if (a.valueClass == Class::Object) {
                return Fragment("0");
            }
            if (decimal) {
                return decimalCompare(a.sql, b.sql) + " " + comparisonSymbol(op) + " 0";
            }
            return leftSide(a, options) + " " + comparisonSymbol(op) + " " + leftSide(b, options);
        }
        if (a.valueClass != Class::String) {
            return Fragment("0");
        }
        const Fragment text = folded(a, options);
        const Fragment part = folded(b, options);
        switch (op) {
        case Op::Contains:
            return "instr(" + text + ", " + part + ") > 0";
        case Op::BeginsWith:
            return "substr(" + text + ", 1, length(" + part + ")) = " + part;
        case Op::EndsWith:
            return "(" + text + " IS NOT NULL AND (length(" + part + ") = 0 OR substr(" + text + ", -length(" + part +
                   ")) = " + part + "))";
        default:
            return fail(QStringLiteral("LIKE needs a constant pattern"));
        }
    }

    Fragment stringOperatorWithConstant(const Value &value, Op op, const QVariant &constant, int options)
    {
        if (value.valueClass != Class::String || constant.typeId() != QMetaType::QString) {
            return "0";
        }
        if (!value.viaKey.isEmpty()) {
            // The related rows that match, asked once; a missing link matches none, as the correlated NULL did.
            Value related;
            related.sql = m_schema.attributeSQL(value.relatedEntity, value.relatedAttribute, value.relatedAlias);
            related.foldedSQL =
                m_schema.foldedAttributeSQL(value.relatedEntity, value.relatedAttribute, value.relatedAlias);
            related.rowEntity = value.relatedEntity;
            related.rowKey = value.relatedAttribute;
            related.rowAlias = value.relatedAlias;
            const Fragment matching = "SELECT " + Fragment(value.relatedKey) + " FROM " + Fragment(value.relatedFrom) +
                                      " WHERE " + stringOperatorWithConstant(related, op, constant, options);
            // Asked by the row's own key where the schema can: a list sorted through an index then never reads
            // its rows for it, and a missing link is false, never NULL.
            const QString rowAlias = newAlias();
            const QString rows = m_schema.entityRowsSQL(value.viaEntity, rowAlias);
            if (!rows.isEmpty()) {
                const Fragment select = "SELECT " + Fragment(m_schema.objectKeySQL(value.viaEntity, rowAlias)) +
                                        " FROM " + Fragment(rows) + " WHERE " +
                                        Fragment(m_schema.toOneKeySQL(value.viaEntity, value.viaComponent, rowAlias)) +
                                        " IN (" + matching + ")";
                const QString key = m_schema.objectKeySQL(value.viaEntity, value.viaAlias);
                Fragment result = "(" + Fragment(key) + " IN (" + select + "))";
                result.rowsKey = key;
                result.rows = select.sql;
                result.rowsBindings = select.bindings;
                return result;
            }
            return "(" + Fragment(value.viaKey) + " IN (" + matching + "))";
        }
        const QString pattern = TextFolding::fold(constant.toString(), options);
        if (op == Op::Contains && options == (QVPredicate::CaseInsensitive | QVPredicate::DiacriticInsensitive) &&
            !value.rowKey.isEmpty()) {
            if (const auto indexed =
                    m_schema.foldedContainsSQL(value.rowEntity, {value.rowKey}, value.rowAlias, pattern)) {
                Fragment condition(indexed->sql);
                condition.bindings = indexed->bindings;
                return "(" + condition + ")";
            }
        }
        const Fragment text = folded(value, options);
        switch (op) {
        case Op::Contains:
            return "instr(" + text + ", " + Fragment::parameter(pattern) + ") > 0";
        case Op::BeginsWith:
            return text + " GLOB " + Fragment::parameter(globLiteral(pattern) + QLatin1Char('*'));
        case Op::EndsWith:
            return text + " GLOB " + Fragment::parameter(QLatin1Char('*') + globLiteral(pattern));
        default:
            return text + " GLOB " + Fragment::parameter(globFromLike(pattern));
        }
    }

    static Value constantValue(const QVariant &constant)
    {
        Value value;
        value.sql = Fragment::parameter(constant);
        value.valueClass = Class::String;
        return value;
    }

    // value IN (constants): one native IN list plus the terms only the SQL functions can decide.
    Fragment inConstants(const Value &value, const QVariantList &items, int options)
    {
        QList<Fragment> terms;
        Fragment list;
        bool nilItem = false;
        for (const QVariant &item : items) {
            if (isNilValue(item)) {
                nilItem = true;
                continue;
            }
            if (!constantFits(item, value.valueClass)) {
                continue;
            }
            const auto binding = nativeBinding(value, item, options);
            if (!binding) {
                terms << compareWithConstant(value, Op::EqualTo, item, options);
                continue;
            }
            if (isNilValue(*binding)) {
                continue;
            }
            if (!list.sql.isEmpty()) {
                list += ", ";
            }
            list += Fragment::parameter(*binding);
        }
        if (!list.sql.isEmpty()) {
            terms.prepend(leftSide(value, options) + " IN (" + list + ")");
        }
        if (nilItem) {
            terms << value.sql + " IS NULL";
        }
        if (terms.isEmpty()) {
            return "0";
        }
        return balanced(terms, " OR ");
    }

    static Fragment exists(const Resolved &collection, const Fragment &condition)
    {
        if (!collection.sourceKey.isEmpty()) {
            // The related rows that match, asked once for every source row rather than by each of them.
            const QString &from = collection.setFrom.isEmpty() ? collection.from : collection.setFrom;
            const Fragment rows = "SELECT " + Fragment(collection.targetKey) + " FROM " + Fragment(from) + " WHERE " +
                                  Fragment(collection.targetKey) + " IS NOT NULL AND (" + condition + ")";
            Fragment result = "(" + Fragment(collection.sourceKey) + " IN (" + rows + "))";
            result.rowsKey = collection.sourceKey;
            result.rows = rows.sql;
            result.rowsBindings = rows.bindings;
            return result;
        }
        return "EXISTS (SELECT 1 FROM " + Fragment(collection.from) + " WHERE " + Fragment(collection.where) +
               " AND (" + condition + "))";
    }

    // One element (a single value) against the right side, which is never a collection here.
    std::optional<Fragment> elementCondition(const Value &element, Op op, const Resolved &right, int options)
    {
        if (right.kind == Resolved::Kind::Constant) {
            if (op == Op::In) {
                const QVariant &c = right.constant;
                return inConstants(element, c.typeId() == QMetaType::QVariantList ? c.toList() : QVariantList{c},
                                   options);
            }
            if (isStringOperator(op)) {
                return stringOperatorWithConstant(element, op, right.constant, options);
            }
            return compareWithConstant(element, op, right.constant, options);
        }
        return compareValues(element, op, right.value, options);
    }

    std::optional<Fragment> comparison(const QVPredicate &p, const QString &entity, const QString &alias)
    {
        auto left = resolve(p.left(), entity, alias);
        if (!left) {
            return std::nullopt;
        }
        auto right = resolve(p.right(), entity, alias);
        if (!right) {
            return std::nullopt;
        }
        Op op = p.comparisonOperator();
        const int options = p.options();

        if (left->kind == Resolved::Kind::Constant && right->kind == Resolved::Kind::Constant) {
            static const NoObject s_none;
            return Fragment(p.evaluate(s_none) ? "1" : "0");
        }
        if (right->kind == Resolved::Kind::Collection) {
            if (op != Op::In) {
                return Fragment("0");
            }
            if (left->kind == Resolved::Kind::Collection) {
                return fail(QStringLiteral("a collection cannot be looked up in a collection"));
            }
            const auto condition =
                left->kind == Resolved::Kind::Constant
                    ? std::optional<Fragment>(compareWithConstant(right->value, Op::EqualTo, left->constant, options))
                    : compareValues(left->value, Op::EqualTo, right->value, options);
            if (!condition) {
                return std::nullopt;
            }
            return exists(*right, *condition);
        }
        if (op != Op::In && right->kind == Resolved::Kind::Constant &&
            right->constant.typeId() == QMetaType::QVariantList) {
            return Fragment("0");
        }
        if (left->kind == Resolved::Kind::Collection) {
            const auto condition = elementCondition(left->value, op, *right, options);
            if (!condition) {
                return std::nullopt;
            }
            return exists(*left, *condition);
        }
        if (left->kind == Resolved::Kind::Constant) {
            // Constant on the left: turn the comparison round where it reads the same, else bind the constant.
            if (op == Op::EqualTo || op == Op::NotEqualTo || op == Op::In || isOrdering(op)) {
                return wrapped(compareWithConstant(right->value, flipped(op), left->constant, options));
            }
            if (isNilValue(left->constant) || left->constant.typeId() != QMetaType::QString) {
                return Fragment("0");
            }
            auto condition = compareValues(constantValue(left->constant), op, right->value, options);
            if (!condition) {
                return std::nullopt;
            }
            return wrapped(*condition);
        }
        auto condition = elementCondition(left->value, op, *right, options);
        if (!condition) {
            return std::nullopt;
        }
        return wrapped(*condition);
    }

    // NULL from a comparison with nil becomes false, so NOT around it stays true to memory.
    Fragment wrapped(const Fragment &condition) const
    {
        if (!m_negated || condition.sql == QLatin1String("0") || condition.sql == QLatin1String("1")) {
            return condition;
        }
        return "IFNULL((" + condition + "), 0)";
    }

    const PredicateSchema &m_schema;
    int m_aliases = 0;
    bool m_negated = false;
};

} // namespace

std::optional<PredicateSQL> PredicateSQL::compile(const QVPredicate &predicate, const PredicateSchema &schema,
                                                  const QString &entity, const QString &alias, QVError *error)
{
    Compiler compiler(schema);
    const auto fragment = compiler.predicate(predicate, entity, alias);
    if (!fragment) {
        if (error) {
            *error = QVError::make(kCompileErrorCode, QStringLiteral("The predicate \"%1\" cannot be run on the "
                                                                     "store: %2")
                                                          .arg(predicate.toString(), compiler.m_message));
        }
        return std::nullopt;
    }
    PredicateSQL result;
    result.sql = fragment->sql;
    result.bindings = fragment->bindings;
    return result;
}

QString PredicateSQL::quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
