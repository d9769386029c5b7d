/*
 * Tags addresses with a "ref" query item naming the application version before the desktop opens
 * them, and screens typed text down to web addresses.
 */
#include "app/QVWorkspace.h"

#include "kit/String.h"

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

QUrl QVWorkspace::webAddress(const QString &text)
{
    QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return {};
    return url;
}
