#include "platform/predicate/QVPredicate.h"

#include "platform/predicate/QVPredicateEvaluator.h"
#include "platform/predicate/QVPredicateParser.h"

struct QVPredicate::Node {
    Kind kind = Kind::True;
    Operator op = Operator::EqualTo;
    Modifier modifier = Modifier::Direct;
    int options = 0;
    QVExpression left;
    QVExpression right;
    QList<QVPredicate> subpredicates;
};

QVPredicate::QVPredicate() : m_node(std::make_shared<Node>()) {}
QVPredicate::QVPredicate(std::shared_ptr<const Node> node) : m_node(std::move(node)) {}

QVPredicate QVPredicate::truePredicate()
{
    return {};
}

QVPredicate QVPredicate::falsePredicate()
{
    auto node = std::make_shared<Node>();
    node->kind = Kind::False;
    return QVPredicate(node);
}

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
    auto node = std::make_shared<Node>();
    node->kind = Kind::And;
    node->subpredicates = subpredicates;
    return QVPredicate(node);
}

QVPredicate QVPredicate::orPredicate(const QList<QVPredicate> &subpredicates)
{
    auto node = std::make_shared<Node>();
    node->kind = Kind::Or;
    node->subpredicates = subpredicates;
    return QVPredicate(node);
}

QVPredicate QVPredicate::notPredicate(const QVPredicate &predicate)
{
    auto node = std::make_shared<Node>();
    node->kind = Kind::Not;
    node->subpredicates = {predicate};
    return QVPredicate(node);
}

std::optional<QVPredicate> QVPredicate::parse(const QString &format, const QVariantList &arguments, QVError *error)
{
    return QVPredicateParser::parse(format, arguments, error);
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

QString QVPredicate::toString() const
{
    return {};
}

bool QVPredicate::evaluate(const QVKeyValueSource &object) const
{
    return QVPredicateEvaluator::evaluate(*this, object);
}

bool operator==(const QVPredicate &a, const QVPredicate &b)
{
    return a.m_node == b.m_node;
}
