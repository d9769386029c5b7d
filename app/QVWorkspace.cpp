#include "app/QVWorkspace.h"

#include "kit/QVString.h"

#include <QCoreApplication>
#include <QDesktopServices>

QUrl QVWorkspace::urlWithReference(const QUrl &url)
{
    const QString reference = QStringLiteral("ordalo-%1").arg(QCoreApplication::applicationVersion());
    return QUrl(qv::addQuery(url.toString(QUrl::FullyEncoded), {{QStringLiteral("ref"), reference}}), QUrl::StrictMode);
}

bool QVWorkspace::openURL(const QUrl &url)
{
    return QDesktopServices::openUrl(urlWithReference(url));
}
