/*
 * The default provider has no container; its setUbiquitous always fails and fills the optional
 * error with a localized message.
 */
#include "model/QVCloudContainerProvider.h"

#include "kit/QVLocalize.h"

std::shared_ptr<QVCloudContainerProvider> QVCloudContainerProvider::defaultProvider()
{
    return std::make_shared<QVNoCloudContainerProvider>();
}

bool QVNoCloudContainerProvider::setUbiquitous(const QUrl &, const QUrl &, QVError *error)
{
    if (error)
        *error = QVError::make(QVError::Ordinary, qv::localize(QStringLiteral("There is no cloud container.")));
    return false;
}
