#pragma once
// The services a library makes when it loads and releases when it closes: exchange rates, import, report,
// export and watched folders. Each subsystem registers the maker of its service at start-up; a role without a
// maker is simply absent (a headless tool that imports nothing). The import and output services implement the
// small interfaces below, which are all the library asks of them.

#include "model/QVOrdaloUtil.h"

#include "platform/store/QVManagedObjectID.h"

#include <QStringList>
#include <functional>

class DocumentEntity;
class SourceEntity;

// A document an import cut off by a kill left with nothing but its title, and the item that import was taking: a
// file's path or a web address (neither for a document of an earlier build, which recorded none).
struct InterruptedImport {
    QVManagedObjectID id;
    QString title;
    QString path;
    QString address;
};

// The import service: the library's import queue.
class LibraryImportService : public QVOrdaloUtil {
    Q_OBJECT
public:
    using QVOrdaloUtil::QVOrdaloUtil;
    // Queues the one-time migrations on the still suspended queue (when the window shows).
    virtual void configure() {}
    // Resumes the suspended queue (each time the window's main view shows).
    virtual void kickOffImports() {}
    // The user's stop: cancels what is queued and runs (none of it is queued again at the next open) and calls the
    // completion, on any thread, once the queue has drained.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): a sink; overrides keep it.
    virtual void stopAll(std::function<void()> completion) { completion(); }
    // The library's close: the same, but what it cuts off stays pending for the next open, and what is handed over
    // from now on is cancelled as it is queued. The close waits for the completion before anything the operations
    // read goes.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): a sink; overrides keep it.
    virtual void stopForClose(std::function<void()> completion) { completion(); }
    // The end of the run, before the library closes: cancels what is queued and returns once the operations in
    // flight have ended (their saves still reach the store), serving their hops to the main thread meanwhile.
    virtual void stopAllAndWait() {}
    // Queues the re-analysis of one stored document.
    virtual void analyzePosition(const QVManagedObjectID &objectID) { Q_UNUSED(objectID) }
    virtual void importFiles(const QStringList &paths) { Q_UNUSED(paths) }
    // Of the documents cut-off imports left (`left`), those whose items the service resumes or names to the user,
    // once it has judged the list of what was pending: the library removes these and keeps the others. A service
    // that keeps no such list has nothing that could bring them back, and every one goes.
    virtual QList<QVManagedObjectID> accountedInterruptedImports(const QList<InterruptedImport> &left)
    {
        QList<QVManagedObjectID> all;
        for (const InterruptedImport &row : left)
            all.append(row.id);
        return all;
    }
};

// The watched-folder service.
class LibrarySourcesService : public QVOrdaloUtil {
    Q_OBJECT
public:
    using QVOrdaloUtil::QVOrdaloUtil;
    // Imports every watched folder once, then watches them all (the import queue's start-up step).
    virtual bool startAll() { return true; }
    // Makes the folder a watched folder (with `sync`, its present files are imported now); the new source.
    virtual SourceEntity *addTrackedFolder(const QString &folder, bool sync)
    {
        Q_UNUSED(folder)
        Q_UNUSED(sync)
        return nullptr;
    }
    // Watches the folders of the library's sources as they are now (after sources were removed).
    virtual void updateFileObservers() {}
    // Whether the source's folder is watched: active, and set up on this machine by this user.
    virtual bool isRunning(const SourceEntity &source) const
    {
        Q_UNUSED(source)
        return false;
    }
    // The user starts a paused source here; false when it did not start.
    virtual bool startSource(SourceEntity *source)
    {
        Q_UNUSED(source)
        return false;
    }
};

// The exchange-rate service.
class LibraryExchangeService : public QVOrdaloUtil {
    Q_OBJECT
public:
    using QVOrdaloUtil::QVOrdaloUtil;
    virtual void updateExchangeRateForDocument(DocumentEntity *document) = 0;
};

// The export and report services: each opens its sheet for the documents.
class LibraryOutputService : public QVOrdaloUtil {
    Q_OBJECT
public:
    // What the documents are, for the sheet to say: the list's selection, everything the list shows, every
    // document of the library, or the one row whose context menu ran the output.
    enum class Scope { Library, List, Selection, Row };
    using QVOrdaloUtil::QVOrdaloUtil;
    virtual bool runForPositions(const QList<DocumentEntity *> &documents, Scope scope = Scope::Library) = 0;
    // Stops what the service runs on its own after runForPositions returned (the window's Stop button).
    virtual void stopAll() {}
};

class LibraryServices {
public:
    // In the order the library makes and binds them.
    enum class Role { Exchange, Import, Report, Export, Sources };
    using Maker = std::function<QVOrdaloUtil *()>;

    static void registerMaker(Role role, Maker maker);
    // A new unbound service of the role; null when none is registered.
    static QVOrdaloUtil *make(Role role);
};
