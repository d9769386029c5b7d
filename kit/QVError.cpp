/*
 * Builds and formats the program's error values: make stamps them with the program's own domain,
 * and toString writes domain, code and description as one log line.
 */
#include "kit/QVError.h"

QVError::QVError(QString domain, int code, QString description, QVariantMap userInfo)
    : m_domain(std::move(domain)), m_code(code), m_description(std::move(description)), m_userInfo(std::move(userInfo))
{
}

QVError QVError::make(int code, const QString &description, const QVariantMap &userInfo)
{
    return QVError(kDomain, code, description, userInfo);
}

QString QVError::toString() const
{
    return QStringLiteral("Error Domain=%1 Code=%2 \"%3\"").arg(m_domain).arg(m_code).arg(m_description);
}
