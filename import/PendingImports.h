#pragma once
// The items of the import batches that have not ended yet, kept in the library package ("PendingImports.json"),
// so that a quit or a kill before they ran loses none of them: the next open of the library queues them again.
// Only items that can be read again are kept: files by their path and web addresses. An item leaves the list once
// its operation has ended (imported, a duplicate, unsupported, failed) or the user stopped it; a quit or a close
// keeps it. Main thread.
//
// A package can come from elsewhere (a shared or synced folder, someone's copy): the list is resumed only when it
// carries the HMAC of its items and of the library's identifier (kept in its store, so it moves with the package),
// made with this user's own key, kept outside every library in the user's state folder, so that only what this program
// put there for this user and this library is queued again, wherever the library lies now. A list signed over the
// package's path, as earlier builds wrote it, is resumed while the library lies where it was.
//
// A list that is not resumed (another user's, another library's, one signed with a key made anew since) is not lost
// either: it is kept aside in the package ("PendingImports-NotResumed.json") with what an earlier run kept aside and
// not yet settled, and its items are handed out (`notResumed`) to be named to the user, until the user's answer
// settles it (`settleNotResumed`).
//
// An item whose import the end of the process cut off (a crash or a kill while it ran: the next open finds it on the
// record of what ran (RunningImports), or finds the document that import left) is resumed once; cut off again, it stays
// in the list marked as failed, is named at the next open and is not imported again without the user's word: an item
// that crashes the program would else crash every launch. The marks are fields of the item inside the signed list,
// which earlier builds read past.
//
// A list is read in one pass and resumed up to its first `maxItems()` items; the rest are named, not resumed.

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>

class QVImportOperation;
class RunningImports;

class PendingImports : public QObject {
    Q_OBJECT
public:
    // One kept item: what to import and the note of its batch.
    struct Item {
        QUrl url;
        QString notes;
        // How often the end of the process cut its import off, and whether it is no longer resumed for that.
        int cuts = 0;
        bool failed = false;
    };

    // The items of a list resumed at most. Far above any real batch left pending; tests lower it.
    static constexpr qsizetype kMaxItems = 10000;
    static qsizetype maxItems();
    static void setMaxItems(qsizetype items);

    static QString fileName();
    // Where a list that is not resumed is kept until the user answers.
    static QString asideFileName();
    // The user's key of the lists: "pending-imports.key" in the program's state folder, made on first use, readable
    // by the user alone, and made again when what is there is no such key (others may read it, another user owns it,
    // a link, not 32 bytes). Empty when it cannot be read or made: the user is told once a run that imports cut off
    // are not resumed.
    static QByteArray userKey();
    // The HMAC-SHA256 (hex) with `key` over a purpose text, the identity it binds to and the content; and whether a
    // signature read is the one expected.
    static QByteArray signature(const char *purpose, const QString &identity, const QByteArray &content,
                                const QByteArray &key);
    static bool isSignature(const QByteArray &mac, const QByteArray &expected);

    // Reads what an earlier run left in the package of the library known by `libraryID` (its store's identifier).
    PendingImports(const QString &packagePath, const QString &libraryID, QObject *parent = nullptr);
    ~PendingImports() override;

    // Keeps the items and writes the list at once, before any of them can run.
    void add(const QList<QUrl> &urls, const QString &notes);
    // The item has ended; the list is written soon after (at once when it is empty).
    void remove(const QUrl &url);
    // The item is on the record of what runs while the operation importing it runs, and leaves the list once the
    // operation has run to its end (imported, a duplicate, unsupported, failed); a cancelled one stays. The list may
    // go first (its library closed): then it is left as it is. Main thread.
    static void track(QVImportOperation &operation, const QUrl &url, QPointer<PendingImports> list);
    // The items pending, in the order they were added.
    const QList<Item> &items() const;
    // Once: those of the items the earlier run left (read at construction) that are still pending and not failed;
    // items added in this run are not among them. A file that cannot be read or is not such a list left nothing
    // (logged).
    QList<Item> takeEarlier();
    // The end of the last run cut off the imports of these items (the record of what ran or what they left, found at
    // the open): each counts one more cut, once an open however often it is found, and one cut off before is marked
    // failed. Written at once, before anything is resumed; false when that failed (logged).
    bool noteCutOff(const QList<QUrl> &urls);
    // The items marked failed, to be named to the user, who may import them again (`retryFailed`, one more try) or
    // let them go (`remove`).
    QList<Item> failedItems() const;
    void retryFailed(const QList<QUrl> &urls);
    // Once: the names of the items the lists held beyond `maxItems()` (the first few) and how many there were; they
    // are not resumed and leave the list.
    QStringList takeItemsBeyondCap(qsizetype *count);
    // The items of lists an earlier run left that are not resumed (read at construction, kept aside): for the user
    // to import again or let go. Bounded: a list holds at most what a real one does.
    const QList<Item> &notResumed() const { return m_notResumed; }
    // The user has answered: the list kept aside goes.
    void settleNotResumed();
    // Writes what is pending now; false when that failed (logged).
    bool flush();

private:
    // What a list file holds: its items, and whether this user signed them for this library.
    struct Read {
        QList<Item> items;
        bool resumable = false;
        // Items past the cap: how many, and the names of the first few.
        qsizetype beyondCap = 0;
        QStringList beyondCapNames;
    };
    Read read(const QString &path, bool verify) const;
    // Keeps the items of a list that is not resumed aside, with what is aside already.
    void keepAside(const QList<Item> &items);
    void noteBeyondCap(const Read &read);
    void dropRemoved() const;
    void scheduleWrite();

    QString m_path;
    QString m_asidePath;
    QString m_library;
    QString m_libraryPath;
    mutable QList<Item> m_items;
    mutable QSet<QUrl> m_removed; // of m_items, still to be taken out
    QList<Item> m_earlier;
    QList<Item> m_notResumed;
    QSet<QUrl> m_known;    // the urls of m_items
    QSet<QUrl> m_cutNoted; // at this open
    std::shared_ptr<RunningImports> m_running;
    qsizetype m_beyondCap = 0;
    QStringList m_beyondCapNames;
    QTimer m_writeTimer;
};
