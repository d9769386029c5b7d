#pragma once
// The import service of one open library: every import road ends on its queue. The queue starts suspended and
// one lane wide; when the library window first shows, the library's one-time data migrations and the start-up
// step run first, then the queue widens to eight lanes and the watched folders start. The service turns the
// queue's activity into progress numbers and into one long undo group (one Undo takes back a whole import), lets
// the user stop one analysis or all of them, and holds the entries that turn files, web addresses, bytes and
// document objects into operations, each batch followed by its completion.

#include "import/OutsideAddress.h"
#include "import/PendingImports.h"

#include "model/LibraryServices.h"

#include "platform/queue/QVOperationQueue.h"
#include "platform/store/QVManagedObjectID.h"

#include <QUrl>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

class DocumentEntity;
class QVError;
class QVImportSession;
class QVOrdaloLibrary;

// What a progress bar shows: items done of items in all (both 0 when idle), and the percent of the running OCR
// job (-1 when none runs).
struct ImportProgress {
    qint64 value = 0;
    qint64 max = 0;
    double ocrPercent = -1;
};

class QVImport : public LibraryImportService {
    Q_OBJECT
public:
    // The three one-time migrations, in the order they run; each is marked done by a library setting of its name.
    static const QStringList &migrationKeys();
    // Makes this class the import service of every library opened afterwards.
    static void registerService();
    // Whether the user works in the program right now (a batch the user started then needs no notification).
    // The application's state unless replaced (tests; null: back to the application's state).
    static void setApplicationActiveCheck(std::function<bool()> check);

    explicit QVImport(QObject *parent = nullptr);
    ~QVImport() override;

    QVOperationQueue &importQueue() { return *m_queue; }
    ImportProgress progress() const;

    // Queue start: the migrations still missing and the start-up step, on the suspended queue (main thread).
    void configure() override;
    // Resumes the suspended queue on the main queue; nothing when it runs already.
    void kickOffImports() override;

    // Queues the operation; with a session whose completion is set, the completion waits for it.
    void addOperation(const std::shared_ptr<QVOperation> &operation, const std::shared_ptr<QVImportSession> &session);

    // Re-analysis of a stored document; false without a library.
    bool analyzeDocument(const QVManagedObjectID &objectID);
    void analyzePosition(const QVManagedObjectID &objectID) override { analyzeDocument(objectID); }
    // Cancels the queued or running analysis of the document and clears its busy mark; false when there is none.
    bool stopAnalyzeOperationForPosition(DocumentEntity *document);
    // Cancels every operation: the user's stop, so their items are not queued again at the next open. The callback
    // (optional) runs once the queue is empty, on a background thread.
    bool stopAllWithCompletionBlock(std::function<void()> completion);
    void stopAll(std::function<void()> completion) override { stopAllWithCompletionBlock(std::move(completion)); }
    void stopForClose(std::function<void()> completion) override;
    // The program's end: cancels and waits; the items not done are queued again at the library's next open. A
    // batch's report that falls due from then on is logged, never asked.
    void stopAllAndWait() override;

    // Entries. A batch: path strings (files or folders) and URLs (QUrl in a QVariant); the callback runs on the
    // main thread after the batch's completion, and never when the batch queued nothing.
    void importFiles(const QStringList &paths) override;
    void importFiles(const QVariantList &items, std::shared_ptr<QVImportSession> session = {},
                     std::function<void()> completion = {});
    void addImportFromURL(const QUrl &url, const std::shared_ptr<QVImportSession> &session);
    // What a batch of such items imports: each item once, folders expanded into their importable files (a name
    // that is not UTF-8 through a stand-in), PDFs given as paths first in their order, every other one after them,
    // last first. The folders expanded (those of UTF-8 names) go to `folders`, the links met in them, which are
    // not followed, to `links`.
    static QList<QUrl> importableItems(const QVariantList &items, QStringList *folders = nullptr,
                                       QStringList *links = nullptr);
    void addImportWithData(const QByteArray &data, const QString &uti, const std::shared_ptr<QVImportSession> &session);
    // A new file for an existing document, analysed again; on the queue without completion.
    void addImportFromURL(const QUrl &url, const QVManagedObjectID &existingObjectID);
    // A document object (map) or a list of them; `assetFolder` is the folder of the JSON file it came from.
    void addImportWithJSON(const QVariant &json, const std::shared_ptr<QVImportSession> &session,
                           const QString &assetFolder = {});
    // Invoice records of the invoicing application (QVImportGrandTotal), one batch; main thread.
    void importFromGrandTotal(const QVariantList &records,
                              const OutsideAddress::Policy &policy = OutsideAddress::Policy::outsideOnly());
    // An import list opened from outside. The list is read and checked whole before anything is queued
    // (QVImportGrandTotal::checkRecords), so a faulty list imports nothing; false with the reason in `error` (its
    // text names the list; its user info holds under QVImportGrandTotal::kErrorDetailsKey why, one line per faulty
    // entry). Main thread.
    // The PDFs' web addresses must lie outside this machine and its networks unless `policy` allows more.
    bool importList(const QString &path, QVError *error = nullptr,
                    const OutsideAddress::Policy &policy = OutsideAddress::Policy::outsideOnly());
    // Stores the file each older document was imported from, when it still exists and differs from its PDF.
    void consolidateFiles();
    // The documents cut-off imports left whose items the pending list an earlier run left resumes or names: those of
    // the list this user wrote for this library, and those of a list that is not resumed, kept aside.
    QList<QVManagedObjectID> accountedInterruptedImports(const QList<InterruptedImport> &left) override;

signals:
    // On the main thread whenever the numbers change.
    void progressChanged(const ImportProgress &progress);
    // On the main thread as a batch is handed over, before any of it runs: what it takes, in its order.
    void batchTaken(const QList<QUrl> &items);

protected:
    void addObservers() override;
    void removeObservers() override;

private:
    QVOrdaloLibrary *ordaloLibrary() const;
    void updateOperationCount(qint64 count);
    void runMigrationStep(int step);
    void startUp();
    // Queues again the items an earlier run left pending, those that can still be read (the others are named), and
    // offers those of a list that is not resumed to the user.
    void resumePending();
    // Queues the items again as batches of their notes, as anything from outside: regular files and web addresses
    // outside this machine and its network. What cannot be, in words for the user.
    QStringList queueAgain(const QList<PendingImports::Item> &items);
    // Names the items of the list marked failed, and imports them again or lets them go at the user's word.
    void offerFailed();
    // Names the items with `why` and asks whether to import them again; `answered` gets the answer (none when the
    // alert is dismissed or the import has gone).
    void askToImportAgain(const QList<PendingImports::Item> &items, const QString &message, const QString &why,
                          std::function<void(QVImport &, bool again)> answered);
    // The items an earlier run left that were not resumed, named in one alert that offers to import them again.
    void offerNotResumed();
    static void tellNotQueuedAgain(const QStringList &leftOut);
    bool cancelAll(std::function<void()> completion, bool forgetPending);
    // An item the user stopped: out of the pending list, its stand-in (if any) removed.
    void forgetItem(const QUrl &url);
    // Every operation reaches the queue here: cancelled once the close's stop has begun.
    void enqueue(const std::shared_ptr<QVOperation> &operation);
    std::shared_ptr<QVOperation> makeCompletion(const std::shared_ptr<QVImportSession> &session,
                                                std::function<void()> completion);
    void finishBatch(const std::shared_ptr<QVImportSession> &session);
    // Tells the user of a batch that imported something, when it came from a watched folder or the user is
    // elsewhere.
    void notifyUser(const std::shared_ptr<QVImportSession> &session);
    // "Add tracked folder" for a folder the user dropped, unless it is watched already or the offer is off.
    void offerTrackedFolder(const QString &path);

    // Shared with a wait for it to drain, which may end after the service is gone.
    std::shared_ptr<QVOperationQueue> m_queue;
    // While a library is set.
    std::unique_ptr<PendingImports> m_pending;
    // The library closes: nothing more runs.
    std::atomic<bool> m_closing{false};
    // The program ends (main thread): nobody is left to answer a batch's report.
    bool m_ending = false;
    std::atomic<qint64> m_progressMax{0};
    std::atomic<qint64> m_progressValue{0};
    double m_ocrPercent = -1;
    quint64 m_ocrToken = 0;
};

Q_DECLARE_METATYPE(ImportProgress)
