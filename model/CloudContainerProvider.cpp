/*
 * Supplies the provider that has no cloud container: each defaultProvider() call makes a new one,
 * and its setUbiquitous always fails.
 */
#include "model/CloudContainerProvider.h"

#include "kit/QVLocalize.h"

std::shared_ptr<CloudContainerProvider> CloudContainerProvider::defaultProvider()
{
    return std::make_shared<NoCloudContainerProvider>();
}

bool NoCloudContainerProvider::setUbiquitous(const QUrl &, const QUrl &, QVError *error)
{
    // The error is filled only when the caller passes one.
    if (error)
        *error = QVError::make(QVError::Ordinary, qv::localize(QStringLiteral("There is no cloud container.")));
    return false;
}
