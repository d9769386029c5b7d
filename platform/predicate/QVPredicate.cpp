/*
 * Builds immutable predicate trees, prints them and compares them. Each QVPredicate shares a const
 * Node, so copies are cheap and a node never changes after a factory fills it. Parsing and
 * evaluation are passed on to the parser and evaluator classes.
 */
#include "platform/predicate/QVPredicate.h"

#include "platform/predicate/PredicateEvaluator.h"
#include "platform/predicate/PredicateParser.h"

// Comparison uses op, modifier, options, left and right. And and Or use subpredicates, and Not
// uses its one element. kind defaults to True.
struct QVPredicate::Node {
    Kind kind = Kind::True;
    Operator op = Operator::EqualTo;
    Modifier modifier = Modifier::Direct;
    int options = 0;
    QVExpression left;
    QVExpression right;
    QList<QVPredicate> subpredicates;
};

// A default Node has kind True, so a default-constructed predicate is TRUEPREDICATE.
QVPredicate::QVPredicate() : m_node(std::make_shared<Node>()) {}
QVPredicate::QVPredicate(std::shared_ptr<const Node> node) : m_node(std::move(node)) {}

QVPredicate QVPredicate::truePredicate()
{
    // Returns the default, which is kind True.
    return {};
}

QVPredicate QVPredicate::falsePredicate()
{
    auto node = std::make_shared<Node>();
    node->kind = Kind::False;
    return QVPredicate(node);
}

// The operator is not checked against its operands; the factory stores exactly what it is given.
QVPredicate QVPredicate::comparison(const QVExpression &left, Operator op, const QVExpression &right, int options,
                                    Modifier modifier)
{
    auto node = std::make_shared<Node>();
    node->kind = Kind::Comparison;
    node->op = op;
    node->left = left;
    node->right = right;
    node->options = options;
    node->modifier = modifier;
    return QVPredicate(node);
}

QVPredicate QVPredicate::andPredicate(const QList<QVPredicate> &subpredicates)
{
    // A compound of one is that one predicate, so its text form reads back equal.
    if (subpredicates.isEmpty()) {
        // An empty AND is TRUEPREDICATE, because true is the identity of AND.
        return truePredicate();
    }
    if (subpredicates.size() == 1) {
        return subpredicates.first();
    }
    auto node = std::make_shared<Node>();
    node->kind = Kind::And;
    node->subpredicates = subpredicates;
    return QVPredicate(node);
}

QVPredicate QVPredicate::orPredicate(const QList<QVPredicate> &subpredicates)
{
    if (subpredicates.isEmpty()) {
        // An empty OR is FALSEPREDICATE, because false is the identity of OR.
        return falsePredicate();
    }
    if (subpredicates.size() == 1) {
        return subpredicates.first();
    }
    auto node = std::make_shared<Node>();
    node->kind = Kind::Or;
    node->subpredicates = subpredicates;
    return QVPredicate(node);
}

QVPredicate QVPredicate::notPredicate(const QVPredicate &predicate)
{
    auto node = std::make_shared<Node>();
    node->kind = Kind::Not;
    // A Not node holds exactly one subpredicate, and toString reads it through first().
    node->subpredicates = {predicate};
    return QVPredicate(node);
}

std::optional<QVPredicate> QVPredicate::parse(const QString &format, const QVariantList &arguments, QVError *error)
{
    return PredicateParser::parse(format, arguments, error);
}

QVPredicate::Kind QVPredicate::kind() const
{
    return m_node->kind;
}
QVPredicate::Operator QVPredicate::comparisonOperator() const
{
    return m_node->op;
}
QVPredicate::Modifier QVPredicate::modifier() const
{
    return m_node->modifier;
}
int QVPredicate::options() const
{
    return m_node->options;
}
const QVExpression &QVPredicate::left() const
{
    return m_node->left;
}
const QVExpression &QVPredicate::right() const
{
    return m_node->right;
}
const QList<QVPredicate> &QVPredicate::subpredicates() const
{
    return m_node->subpredicates;
}

namespace {

// An operator not in this list gives empty text.
QString operatorText(QVPredicate::Operator op)
{
    switch (op) {
    case QVPredicate::Operator::EqualTo:
        return QStringLiteral("==");
    case QVPredicate::Operator::NotEqualTo:
        return QStringLiteral("!=");
    case QVPredicate::Operator::LessThan:
        return QStringLiteral("<");
    case QVPredicate::Operator::LessThanOrEqualTo:
        return QStringLiteral("<=");
    case QVPredicate::Operator::GreaterThan:
        return QStringLiteral(">");
    case QVPredicate::Operator::GreaterThanOrEqualTo:
        return QStringLiteral(">=");
    case QVPredicate::Operator::BeginsWith:
        return QStringLiteral("BEGINSWITH");
    case QVPredicate::Operator::EndsWith:
        return QStringLiteral("ENDSWITH");
    case QVPredicate::Operator::Contains:
        return QStringLiteral("CONTAINS");
    case QVPredicate::Operator::Like:
        return QStringLiteral("LIKE");
    case QVPredicate::Operator::In:
        return QStringLiteral("IN");
    }
    return {};
}

// Only the two known bits are printed. Options 3 give "[cd]", 1 gives "[c]", 2 gives "[d]", and 0
// gives no text.
QString optionsText(int options)
{
    const bool c = options & QVPredicate::CaseInsensitive;
    const bool d = options & QVPredicate::DiacriticInsensitive;
    if (!c && !d) {
        return {};
    }
    return QLatin1Char('[') + (c ? QStringLiteral("c") : QString()) + (d ? QStringLiteral("d") : QString()) +
           QLatin1Char(']');
}

bool isCompound(const QVPredicate &predicate)
{
    return predicate.kind() == QVPredicate::Kind::And || predicate.kind() == QVPredicate::Kind::Or;
}

} // namespace

QString QVPredicate::toString() const
{
    switch (kind()) {
    case Kind::True:
        return QStringLiteral("TRUEPREDICATE");
    case Kind::False:
        return QStringLiteral("FALSEPREDICATE");
    case Kind::Comparison:
        // A comparison prints as, for example, ANY tags.name CONTAINS[c] "x". The options sit
        // directly after the operator, and a space goes on each side.
        return (modifier() == Modifier::Any ? QStringLiteral("ANY ") : QString()) + left().toString() +
               QLatin1Char(' ') + operatorText(comparisonOperator()) + optionsText(options()) + QLatin1Char(' ') +
               right().toString();
    case Kind::Not:
        // NOT always adds its own parentheses, so the compound loop below never wraps it again.
        return QStringLiteral("NOT (") + subpredicates().first().toString() + QLatin1Char(')');
    case Kind::And:
    case Kind::Or:
        break;
    }
    // Nested compounds keep their parentheses, so the text reads back into the same tree.
    QStringList parts;
    for (const QVPredicate &sub : subpredicates()) {
        parts << (isCompound(sub) ? QLatin1Char('(') + sub.toString() + QLatin1Char(')') : sub.toString());
    }
    return parts.join(kind() == Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
}

bool QVPredicate::evaluate(const KeyValueSource &object) const
{
    return PredicateEvaluator::evaluate(*this, object);
}

// Shared nodes compare equal at once. True and False compare by kind, because their subpredicate
// lists are both empty. For And, Or and Not, children compare recursively and in order, so A AND B
// differs from B AND A.
bool operator==(const QVPredicate &a, const QVPredicate &b)
{
    if (a.m_node == b.m_node) {
        return true;
    }
    const QVPredicate::Node &x = *a.m_node;
    const QVPredicate::Node &y = *b.m_node;
    if (x.kind != y.kind) {
        return false;
    }
    if (x.kind == QVPredicate::Kind::Comparison) {
        return x.op == y.op && x.modifier == y.modifier && x.options == y.options && x.left == y.left &&
               x.right == y.right;
    }
    return x.subpredicates == y.subpredicates;
}
