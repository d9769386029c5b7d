#pragma once
// An immutable predicate over objects: comparisons of key paths with constants (==, !=, <, <=, >, >=,
// BEGINSWITH, ENDSWITH, CONTAINS, LIKE, IN; options [c], [d], [cd]; modifier ANY), AND, OR, NOT, TRUEPREDICATE
// and FALSEPREDICATE. Parsed from the format texts the program writes, printed in a stable text form, compared
// structurally, evaluated in memory (KeyValueSource) and compiled to SQL (PredicateSQL) with equal results.
//
// Semantics shared by memory and SQL: == and != are nil-safe (nil == nil is true, nil != 1 is true); an
// ordering or string comparison with nil is false; ANY is true when some element of the collection matches;
// a key path through a to-many relationship without ANY acts as ANY; strings compare by code point; numbers
// (bool, integer, double, decimal) compare by value (as doubles when one side is a double); values of different
// kinds (a text and a number, a date and a number) are neither equal nor ordered; only IN takes a collection (a
// list constant or a to-many key path) on the right; LIKE matches the whole text with "*" (any run) and "?" (one
// character), "\" escaping the next character.
//
// Text form: keywords upper case, "!=" for "<>", strings in double quotes, dates as DATE("ISO 8601 UTC"), stored
// objects as OBJECT("Entity", key), lists in braces, nested compounds in parentheses. A double constant prints
// as its shortest decimal text and reads back as a decimal of the same value.

#include "platform/predicate/QVExpression.h"

#include "kit/QVError.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

class KeyValueSource;

class QVPredicate {
public:
    enum class Kind { True, False, Comparison, And, Or, Not };
    enum class Operator {
        EqualTo,
        NotEqualTo,
        LessThan,
        LessThanOrEqualTo,
        GreaterThan,
        GreaterThanOrEqualTo,
        BeginsWith,
        EndsWith,
        Contains,
        Like,
        In
    };
    enum class Modifier { Direct, Any };
    // Same bits as TextFolding::Option.
    enum Option { NoOptions = 0, CaseInsensitive = 1, DiacriticInsensitive = 2 };

    // TRUEPREDICATE.
    QVPredicate();
    static QVPredicate truePredicate();
    static QVPredicate falsePredicate();
    static QVPredicate comparison(const QVExpression &left, Operator op, const QVExpression &right, int options = 0,
                                  Modifier modifier = Modifier::Direct);
    static QVPredicate andPredicate(const QList<QVPredicate> &subpredicates);
    static QVPredicate orPredicate(const QList<QVPredicate> &subpredicates);
    static QVPredicate notPredicate(const QVPredicate &predicate);

    // Parses a format: "%K" takes a key path argument, "%@" a value argument (nil, numbers, strings, dates,
    // decimals, lists, objects convertible to ObjectRef). Nil on a syntax error, a missing or unusable argument,
    // or arguments left over; `error` then says where.
    static std::optional<QVPredicate> parse(const QString &format, const QVariantList &arguments = {},
                                            QVError *error = nullptr);

    Kind kind() const;
    // Comparison parts.
    Operator comparisonOperator() const;
    Modifier modifier() const;
    int options() const;
    const QVExpression &left() const;
    const QVExpression &right() const;
    // And, Or: the operands; Not: the one negated predicate.
    const QList<QVPredicate> &subpredicates() const;

    // The stable text form: parse(toString()) gives an equal predicate.
    QString toString() const;

    // In-memory evaluation against one object.
    bool evaluate(const KeyValueSource &object) const;

    friend bool operator==(const QVPredicate &a, const QVPredicate &b);

private:
    struct Node;
    explicit QVPredicate(std::shared_ptr<const Node> node);
    std::shared_ptr<const Node> m_node;
};

Q_DECLARE_METATYPE(QVPredicate)
