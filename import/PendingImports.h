#pragma once
// The items of the import batches that have not ended yet, kept in the library package ("PendingImports.json"),
// so that a quit or a kill before they ran loses none of them: the next open of the library queues them again.
// Only items that can be read again are kept: files by their path and web addresses. An item leaves the list once
// its operation has ended (imported, a duplicate, unsupported, failed) or the user stopped it; a quit or a close
// keeps it. Main thread.
//
// A package can come from elsewhere (a shared or synced folder, someone's copy): the list is read only when it
// carries the HMAC of its items and of the library's package path, made with this user's own key, kept outside every
// library in the user's state folder, so that only what this program put there for this user and this library is
// queued again (a list copied into another library of the user is not; nor one of a library moved elsewhere since).

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class PendingImports : public QObject {
    Q_OBJECT
public:
    // One kept item: what to import and the note of its batch.
    struct Item {
        QUrl url;
        QString notes;
    };

    static QString fileName();
    // The user's key of the lists: "pending-imports.key" in the program's state folder, made on first use, readable
    // by the user alone, and made again when what is there is no such key (others may read it, another user owns it,
    // a link, not 32 bytes). Empty when it cannot be read or made: the user is told once a run that imports cut off
    // are not resumed.
    static QByteArray userKey();

    // Reads what an earlier run left in the package.
    explicit PendingImports(const QString &packagePath, QObject *parent = nullptr);
    ~PendingImports() override;

    // Keeps the items and writes the list at once, before any of them can run.
    void add(const QList<QUrl> &urls, const QString &notes);
    // The item has ended; the list is written soon after (at once when it is empty).
    void remove(const QUrl &url);
    // The items pending, in the order they were added.
    const QList<Item> &items() const { return m_items; }
    // Once: those of the items the earlier run left (read at construction) that are still pending; items added in
    // this run are not among them. A file that cannot be read or is not such a list left nothing (logged).
    QList<Item> takeEarlier();
    // Writes what is pending now.
    void flush();

private:
    QList<Item> read() const;
    void scheduleWrite();

    QString m_path;
    QString m_library;
    QList<Item> m_items;
    QList<Item> m_earlier;
    QTimer m_writeTimer;
};
