#pragma once
// Stands in for the system's sharing services: what the desktop can do with a set of files. On a freedesktop
// desktop the service is the mail program's new message with the files attached (xdg-email, looked up on the
// PATH each time, so a mail program installed later appears without a restart).

#include <QIcon>
#include <QList>
#include <QString>
#include <QUrl>

class QVSharingService {
public:
    // Stable name of the service, kept in menu items instead of the service itself.
    QString identifier;
    QString title;
    QString menuItemTitle;
    QIcon image;

    // The services that can take the items: none unless one of them is a stored local file.
    static QList<QVSharingService> sharingServicesForItems(const QList<QUrl> &items);
    static QList<QVSharingService> sharingServicesForItems(const QStringList &paths);

    // Hands the regular local files among the items to the service (each its own argument, never through a
    // shell); false when the service is gone or no item is such a file.
    bool performWithItems(const QList<QUrl> &items) const;

    static constexpr const char *kMail = "mail";

private:
    QString m_program;
};
