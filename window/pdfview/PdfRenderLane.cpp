/*
 * Runs the PDF work of one page view on a single worker thread. Main-thread calls only record what
 * is wanted in the mutex-guarded Shared block and then call schedule(). schedule() queues at most
 * one job, and that job drains the wishes in a fixed order: a pending open first, then renders,
 * then page texts, then a search. Each answer goes back to the main thread as a queued call. It is
 * emitted only if the lane still exists and its generation matches the one the job read, so
 * answers about an older document are dropped.
 */
#include "window/pdfview/PdfRenderLane.h"

#include "kit/QVLocalize.h"

#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QSet>

#include <optional>

// Held by shared_ptr in both the lane and each job, so the job keeps its own reference to this
// block and reaches the lane only through a QPointer.
struct PdfRenderLane::Shared {
    mutable QMutex mutex;
    // Guarded by the mutex: what the main thread asked for.
    int generation = 0;
    // The arguments of the latest open call; a newer call overwrites it before the job takes it.
    struct Open {
        QString path;
        QByteArray bytes;
        StoredFile::Place stored;
    };
    std::optional<Open> pendingOpen;
    QList<Render> wanted;
    // Taken by the job and not yet handed to the view: asked for again, they would be rendered twice.
    QList<Render> underway;
    // Pages whose text is wanted, each at most once, because requestText ignores duplicates.
    QList<int> texts;
    std::optional<QString> pendingSearch;
    // Set by schedule() and cleared only by the job in the same locked section in which it finds
    // nothing left, so there is never more than one job.
    bool jobQueued = false;
    // True while the job handles an item outside the lock, so isBusy() also counts work that is no
    // longer in any list.
    bool working = false;
    // The lane's own: touched only by the running job (one at a time).
    std::unique_ptr<PdfDocument> document;
    // The generation of the open that produced `document`; it is set even when the open failed.
    int documentGeneration = 0;
};

QList<QRectF> PdfRenderLane::lineBoxes(const PdfPageText &text, qsizetype from, qsizetype length)
{
    QList<QRectF> boxes;
    for (qsizetype i = from; i < from + length && i < text.unitBoxes.size(); ++i) {
        const QRectF &box = text.unitBoxes.at(i);
        if (box.isEmpty())
            continue;
        if (!boxes.isEmpty()) {
            QRectF &last = boxes.last();
            const double overlap = std::min(last.bottom(), box.bottom()) - std::max(last.top(), box.top());
            // Two boxes on one line overlap by more than half the smaller height. Example: last
            // 10..20, box 12..22 gives an overlap of 20 - 12 = 8, which is more than 5, so they
            // merge into 10..22. A box at 30..40 then gives 22 - 30 = -8, which starts a new line
            // box.
            if (overlap > 0.5 * std::min(last.height(), box.height())) {
                last = last.united(box);
                continue;
            }
        }
        boxes.append(box);
    }
    return boxes;
}

PdfRenderLane::PdfRenderLane(QObject *parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    // Registered so these types can travel in queued signal connections to receivers.
    qRegisterMetaType<PdfPageText>();
    qRegisterMetaType<QList<PdfPageInfo>>();
    // One thread: jobs never run side by side, which is what lets `document` go unguarded.
    m_pool.setMaxThreadCount(1);
}

PdfRenderLane::~PdfRenderLane()
{
    {
        // Clearing the wishes makes the running job run out of work after its current item; a
        // pending open is not cleared.
        QMutexLocker lock(&m_shared->mutex);
        m_shared->wanted.clear();
        m_shared->texts.clear();
        m_shared->pendingSearch.reset();
    }
    // The running job ends after its current page; its answers go nowhere.
    m_pool.waitForDone();
}

void PdfRenderLane::open(const QString &path, const QByteArray &bytes)
{
    start(path, bytes, {});
}

void PdfRenderLane::start(const QString &path, const QByteArray &bytes, const StoredFile::Place &stored)
{
    QMutexLocker lock(&m_shared->mutex);
    // Both copies get the new generation: the main thread's copy filters answers, the shared copy
    // tags the job's work.
    m_shared->generation = ++m_generation;
    m_shared->pendingOpen = Shared::Open{path, bytes, stored};
    m_shared->wanted.clear();
    // Everything asked for belongs to the old document, including the renders still underway.
    m_shared->underway.clear();
    m_shared->texts.clear();
    m_shared->pendingSearch.reset();
    // Unlocked first, because schedule() locks the same non-recursive mutex.
    lock.unlock();
    schedule();
}

void PdfRenderLane::openStored(const StoredFile::Place &place)
{
    start(place.path(), {}, place);
}

void PdfRenderLane::close()
{
    // With no path and no bytes the job drops the document and answers `opened` with no pages and
    // no error.
    open(QString());
}

void PdfRenderLane::setWanted(const QList<Render> &renders)
{
    QMutexLocker lock(&m_shared->mutex);
    // Example: renders [A, B, A] with B underway give [A]. An empty result still replaces the
    // list, which drops older wishes, but it queues no job.
    QList<Render> fresh;
    fresh.reserve(renders.size());
    for (const Render &render : renders)
        if (!m_shared->underway.contains(render) && !fresh.contains(render))
            fresh.append(render);
    if (m_shared->wanted == fresh)
        return;
    m_shared->wanted = fresh;
    lock.unlock();
    if (!fresh.isEmpty())
        schedule();
}

void PdfRenderLane::requestText(int page)
{
    QMutexLocker lock(&m_shared->mutex);
    if (m_shared->texts.contains(page))
        return;
    m_shared->texts.append(page);
    lock.unlock();
    schedule();
}

void PdfRenderLane::search(const QString &text)
{
    if (text.trimmed().isEmpty()) {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->pendingSearch.reset();
        lock.unlock();
        emit searchFinished(text, {});
        return;
    }
    QMutexLocker lock(&m_shared->mutex);
    m_shared->pendingSearch = text;
    lock.unlock();
    schedule();
}

bool PdfRenderLane::isBusy() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->jobQueued || m_shared->working || m_shared->pendingOpen || !m_shared->wanted.isEmpty() ||
           !m_shared->texts.isEmpty() || m_shared->pendingSearch;
}

void PdfRenderLane::schedule()
{
    {
        QMutexLocker lock(&m_shared->mutex);
        // A queued job will see the new wish in the shared lists, so no second job is needed.
        if (m_shared->jobQueued)
            return;
        m_shared->jobQueued = true;
    }
    std::shared_ptr<Shared> shared = m_shared;
    QPointer<PdfRenderLane> lane(this);
    m_pool.start([shared, lane] {
        // One job drains what is asked for; the main thread's later wishes reach it through the shared lists.
        for (;;) {
            QMutexLocker lock(&shared->mutex);
            // Read once per round; every answer of this round is tagged with it.
            const int generation = shared->generation;
            if (shared->pendingOpen) {
                auto [path, bytes, stored] = *shared->pendingOpen;
                shared->pendingOpen.reset();
                shared->working = true;
                lock.unlock();
                // The old document goes before the new one opens, outside the lock, since only
                // this job touches it.
                shared->document.reset();
                QList<PdfPageInfo> pages;
                QString message;
                if (!stored.isEmpty()) {
                    // Read once through the package's folder: never what a link at the stored file's name points to.
                    StoredFile file = StoredFile::open(stored);
                    bytes = file.readAll().value_or(QByteArray());
                    if (bytes.isEmpty())
                        message = file.error().isEmpty() ? qv::localize(QStringLiteral("The data is no PDF document."))
                                                         : file.error();
                }
                // When the stored read failed, its message stands and no open is tried; a close
                // has neither path nor bytes and so opens nothing.
                if (message.isEmpty() && (!path.isEmpty() || !bytes.isEmpty())) {
                    QVError error;
                    shared->document =
                        bytes.isEmpty() ? PdfDocument::openFile(path, &error) : PdfDocument::openData(bytes, &error);
                    if (shared->document) {
                        for (int page = 0; page < shared->document->pageCount(); ++page)
                            pages.append(shared->document->pageInfo(page));
                        if (pages.isEmpty())
                            message = qv::localize(QStringLiteral("The PDF document has no pages."));
                    } else {
                        message = error.localizedDescription();
                    }
                }
                shared->documentGeneration = generation;
                QMetaObject::invokeMethod(
                    lane,
                    [lane, generation, pages, message] {
                        if (lane && lane->m_generation == generation)
                            emit lane->opened(pages, message);
                    },
                    Qt::QueuedConnection);
                // Back to the top, so an open queued meanwhile is taken before any render.
                lock.relock();
                shared->working = false;
                continue;
            }
            PdfDocument *document = shared->document.get();
            // Without a document no wish can be served: the wishes are dropped and the job ends,
            // clearing jobQueued under the lock so the next wish queues a fresh job.
            if (!document || shared->documentGeneration != generation) {
                shared->wanted.clear();
                shared->texts.clear();
                shared->pendingSearch.reset();
                shared->jobQueued = false;
                return;
            }
            shared->working = true;
            if (!shared->wanted.isEmpty()) {
                const Render render = shared->wanted.takeFirst();
                // Kept until the main thread has emitted it (see the queued lambda), so setWanted
                // cannot ask for it again meanwhile.
                shared->underway.append(render);
                lock.unlock();
                // Premultiplied here, so painting blits it as it is instead of converting it on every paint.
                const QImage image = document->renderPage(render.page, render.pixels)
                                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
                QMetaObject::invokeMethod(
                    lane,
                    [lane, generation, render, image] {
                        if (!lane || lane->m_generation != generation)
                            return;
                        // Handed over before it leaves the list, so no wish in between asks for it again.
                        emit lane->rendered(render.page, render.pixels, image);
                        QMutexLocker done(&lane->m_shared->mutex);
                        lane->m_shared->underway.removeOne(render);
                    },
                    Qt::QueuedConnection);
            } else if (!shared->texts.isEmpty()) {
                const int page = shared->texts.takeFirst();
                lock.unlock();
                // Used without the lock: the document is this job's own.
                const PdfPageText text = document->pageText(page);
                QMetaObject::invokeMethod(
                    lane,
                    [lane, generation, page, text] {
                        if (lane && lane->m_generation == generation)
                            emit lane->textReady(page, text);
                    },
                    Qt::QueuedConnection);
            } else if (shared->pendingSearch) {
                const QString needle = *shared->pendingSearch;
                // Cleared now, so a search asked for while this one runs shows up as pendingSearch
                // in the check below.
                shared->pendingSearch.reset();
                lock.unlock();
                QHash<int, QList<QRectF>> found;
                for (int page = 0; page < document->pageCount(); ++page) {
                    {
                        // A newer search or document makes this one moot.
                        QMutexLocker check(&shared->mutex);
                        // The finds so far are still sent below under this needle; the main thread
                        // drops them only if the generation changed.
                        if (shared->pendingSearch || shared->generation != generation || shared->pendingOpen)
                            break;
                    }
                    const PdfPageText text = document->pageText(page);
                    // Each next search starts after the whole find, so finds never overlap: "aa"
                    // in "aaa" is found once, at 0.
                    for (qsizetype at = text.text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
                         at = text.text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive))
                        found[page] += lineBoxes(text, at, needle.size());
                }
                QMetaObject::invokeMethod(
                    lane,
                    [lane, generation, needle, found] {
                        if (lane && lane->m_generation == generation)
                            emit lane->searchFinished(needle, found);
                    },
                    Qt::QueuedConnection);
            } else {
                // Both flags are cleared under the lock, so a wish arriving right after sees no
                // job and schedules one.
                shared->working = false;
                shared->jobQueued = false;
                return;
            }
            lock.relock();
            shared->working = false;
        }
    });
}
