#pragma once
// One side of a predicate comparison: a constant value, a key path ("sender.title", "tags.@count") or the
// evaluated object itself (SELF). Immutable value type.
//
// Constant values are normalised when made: nil (invalid QVariant; the null object counts as nil), bool,
// qlonglong, double, QVDecimal (whole decimals that fit 64 bits become qlonglong), QString, QDateTime (UTC,
// milliseconds), ObjectRef, or a QVariantList of those (for IN).

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QVExpression {
public:
    enum class Kind { Constant, KeyPath, Self };

    // The constant nil.
    QVExpression() = default;
    static QVExpression constant(const QVariant &value);
    // A dotted key path; components may end with "@count". Not validated here (the parser checks).
    static QVExpression keyPath(const QString &path);
    static QVExpression self();

    Kind kind() const { return m_kind; }
    bool isConstant() const { return m_kind == Kind::Constant; }
    bool isKeyPath() const { return m_kind == Kind::KeyPath; }
    // Constant: the normalised value.
    const QVariant &constantValue() const { return m_value; }
    // Key path: the dotted text and its components.
    QString keyPathText() const { return m_components.join(QLatin1Char('.')); }
    const QStringList &keyPathComponents() const { return m_components; }

    // Stable text form, readable by QVPredicate::parse.
    QString toString() const;

    friend bool operator==(const QVExpression &a, const QVExpression &b);

    // The normalised form of a constant (see above); nullopt for a value of a type predicates cannot hold.
    static std::optional<QVariant> normalizedConstant(const QVariant &value);
    // A key name ([letter_$][letter digit _$]*) or "@count".
    static bool isValidKeyComponent(const QString &component);
    // A word the parser reads as a keyword in any case ("AND", "in", "Self"...); such keys are written "#key".
    static bool isReservedWord(const QString &word);

private:
    Kind m_kind = Kind::Constant;
    QVariant m_value;
    QStringList m_components;
};
