#include "platform/share/QVSharingService.h"

#include "kit/QVLocalize.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {
bool isStoredFile(const QUrl &url)
{
    return url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile();
}
} // namespace

QList<QVSharingService> QVSharingService::sharingServicesForItems(const QList<QUrl> &items)
{
    if (std::none_of(items.cbegin(), items.cend(), isStoredFile))
        return {};
    QList<QVSharingService> services;
    if (const QString mail = QStandardPaths::findExecutable(QStringLiteral("xdg-email")); !mail.isEmpty()) {
        QVSharingService service;
        service.identifier = QString::fromLatin1(kMail);
        service.title = qv::localize(QStringLiteral("Mail"));
        service.menuItemTitle = qv::localize(QStringLiteral("Send by E-Mail..."));
        service.image = QIcon::fromTheme(QStringLiteral("mail-message-new"));
        service.m_program = mail;
        services.append(service);
    }
    return services;
}

QList<QVSharingService> QVSharingService::sharingServicesForItems(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    return sharingServicesForItems(urls);
}

bool QVSharingService::performWithItems(const QList<QUrl> &items) const
{
    if (m_program.isEmpty() || !QFileInfo(m_program).isExecutable())
        return false;
    QStringList arguments;
    for (const QUrl &url : items)
        if (isStoredFile(url))
            arguments << QStringLiteral("--attach") << url.toLocalFile();
    if (arguments.isEmpty())
        return false;
    return QProcess::startDetached(m_program, arguments);
}
