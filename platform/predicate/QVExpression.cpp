#include "platform/predicate/QVExpression.h"

QVExpression QVExpression::constant(const QVariant &value)
{
    QVExpression e;
    e.m_value = normalizedConstant(value).value_or(QVariant());
    return e;
}

QVExpression QVExpression::keyPath(const QString &path)
{
    QVExpression e;
    e.m_kind = Kind::KeyPath;
    e.m_components = path.split(QLatin1Char('.'));
    return e;
}

QVExpression QVExpression::self()
{
    QVExpression e;
    e.m_kind = Kind::Self;
    return e;
}

QString QVExpression::toString() const
{
    return {};
}

bool operator==(const QVExpression &a, const QVExpression &b)
{
    return a.m_kind == b.m_kind && a.m_components == b.m_components && a.m_value == b.m_value;
}

std::optional<QVariant> QVExpression::normalizedConstant(const QVariant &value)
{
    return value;
}
