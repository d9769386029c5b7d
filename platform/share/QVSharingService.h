#pragma once
// Stands in for the system's sharing services: what the desktop can do with a set of files. On a freedesktop
// desktop the service is the mail program's new message with the files attached (xdg-email, looked up on the
// PATH each time, so a mail program installed later appears without a restart).

#include <QIcon>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

class QObject;

class QVSharingService {
public:
    // Stable name of the service, kept in menu items instead of the service itself.
    QString identifier;
    QString title;
    QString menuItemTitle;
    QIcon image;
    // The new message's addressees, subject and text (empty: the mail program's own).
    QStringList recipients;
    QString subject;
    QString body;

    // The services that can take the items: none unless one of them is a stored local file.
    static QList<QVSharingService> sharingServicesForItems(const QList<QUrl> &items);
    static QList<QVSharingService> sharingServicesForItems(const QStringList &paths);

    // Hands the regular local files among the items to the service (each its own argument, never through a
    // shell); false when the service is gone or no item is such a file.
    bool performWithItems(const QList<QUrl> &items) const;
    // The same, telling when the program has taken them: `done` gets "" when it did (or after a few seconds of
    // keeping its message open), and why not whenever the helper ends without it, however long it took: so a
    // failure may follow an early "". Never when `context` went away. Whether the message is then sent is up to
    // the user.
    void performWithItems(const QList<QUrl> &items, QObject *context,
                          std::function<void(const QString &problem)> done) const;

    static constexpr const char *kMail = "mail";

private:
    QStringList mailArguments(const QList<QUrl> &items) const;
    QString m_program;
};
