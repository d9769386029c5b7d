// The work beside the open: the store's check and the build's backup while the library is open with its writes held,
// the update of a large store's tables beside the main loop, and the close that waits for or stops them (and for
// the library's other work it stops as it closes).
#include "model/QVLibrary.h"
#include "model/QVLibrary_p.h"

#include "model/ManagedObjectContextKit.h"

#include "platform/queue/QVMainQueue.h"
#include "platform/store/StoreCheck.h"
#include "platform/store/StoreFile.h"
#include "platform/store/StoreSnapshot.h"

#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace {
// How long a close waits for work it stopped with the library's window as it was: work that sees the stop ends at
// its next step, well within it.
constexpr qint64 kCloseMomentMs = 250;

// Around 100 ms of the check with the file's pages on the disk.
std::atomic<qint64> s_backgroundCheckFrom{8 * 1024 * 1024};

// Stores whose check, run after their library opened, found damage: the next open of each offers the repair at once.
QMutex s_foundDamagedMutex;
QSet<QString> s_foundDamaged;

void noteFoundDamaged(const QString &store)
{
    QMutexLocker lock(&s_foundDamagedMutex);
    s_foundDamaged.insert(store);
}

// The work beside an open still to answer; shared by its threads, which end the store's write hold with the last
// answer (or at once with damage).
class LibraryWriteHoldCount {
public:
    explicit LibraryWriteHoldCount(int pending) : m_pending(pending) {}
    // True when this answer ends the hold: damage, or the last one to answer.
    bool answer(bool writable)
    {
        std::lock_guard lock(m_mutex);
        if (m_refused)
            return false;
        m_refused = !writable;
        return !writable || --m_pending == 0;
    }

private:
    std::mutex m_mutex;
    int m_pending;
    bool m_refused = false;
};

// Serves the main loop (paints, input, the main queue's hops) until `done`; false when a quit came first, which ends
// every loop of the thread.
bool libraryServeUntil(const std::function<bool()> &done)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start();
    loop.exec();
    return done();
}

// The same after a quit, when no loop of the thread runs until the application's own has returned.
void libraryServeAfterQuit(const std::function<bool()> &done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!done())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
} // namespace

namespace libraryopen {

bool takeFoundDamaged(const QString &store)
{
    QMutexLocker lock(&s_foundDamagedMutex);
    return s_foundDamaged.remove(store);
}

qint64 backgroundCheckFrom()
{
    return s_backgroundCheckFrom.load();
}

} // namespace libraryopen

bool QVLibrary::storeLooksSound(bool unchangedSinceClose)
{
    // A store left by a clean close and not changed since needs no check of every page (seconds at 100,000
    // documents): only a crash or a change from outside can have damaged it.
    const QString path = joinPath(kStoreFileName);
    m_storeSound = unchangedSinceClose || StoreFile::looksSound(path);
    return m_storeSound;
}

void QVLibrary::setStoreCheckInBackgroundFrom(qint64 bytes)
{
    s_backgroundCheckFrom = bytes;
}

void QVLibrary::startWorkBesideOpen(bool check, const QString &backupTarget)
{
    QVPersistentStoreCoordinator *store = m_moc.load()->persistentStoreCoordinator();
    const QString path = joinPath(kStoreFileName);
    const int generation = ++m_storeCheckGeneration;
    auto hold = std::make_shared<LibraryWriteHoldCount>(int(check) + int(!backupTarget.isEmpty()));
    // The callbacks run on the work's threads, which are joined before the store closes and the library goes. The
    // hold ends there rather than on the main thread: writes waiting for it go on at once, also while the main
    // thread waits for one of them.
    if (check) {
        QVLogInfo(QStringLiteral("Store check runs beside the open: %1").arg(path));
        m_storeCheck = std::make_unique<StoreCheck>(path, [this, store, hold, generation](StoreCheck::Answer answer) {
            if (answer == StoreCheck::Answer::Stopped)
                return;
            const bool sound = answer == StoreCheck::Answer::Sound;
            if (hold->answer(sound))
                store->endWriteHold(sound);
            QMetaObject::invokeMethod(
                this, [this, generation, sound] { storeCheckAnswered(generation, sound); }, Qt::QueuedConnection);
        });
    }
    if (!backupTarget.isEmpty()) {
        QVLogInfo(QStringLiteral("Backup runs beside the open: %1").arg(backupTarget));
        m_storeBackup = std::make_unique<StoreSnapshot>(
            path, backupTarget, [this, store, hold, generation](StoreSnapshot::Answer answer, const QString &why) {
                if (answer == StoreSnapshot::Answer::Stopped)
                    return;
                // A failed backup does not keep the library from being written (it is tried again at the next open).
                if (hold->answer(true))
                    store->endWriteHold(true);
                const bool taken = answer == StoreSnapshot::Answer::Taken;
                QMetaObject::invokeMethod(
                    this, [this, generation, taken, why] { storeBackupDone(generation, taken, why); },
                    Qt::QueuedConnection);
            });
    }
}

bool QVLibrary::openStoreForWindow(QString &backupTarget, bool damaged)
{
    const QString path = joinPath(kStoreFileName);
    const auto openHeld = [&] {
        m_coredata = std::make_unique<QVCoreData>(QVariant(path));
        m_coredata->holdWritesAtOpen(true);
        m_moc = m_coredata->moc();
    };
    openHeld();
    if (m_moc || damaged || m_coredata->storeError().code() != QVPersistentStoreCoordinator::StoreOpenWouldWrite)
        return true;
    // This build changes the store as it opens it: the copy of the store as it was comes first (when due), then the
    // change, both on threads of their own while the main loop serves the note saying so (seconds for a large
    // library).
    QVLogInfo(QStringLiteral("Update before the open: %1").arg(m_coredata->storeError().localizedDescription()));
    m_coredata.reset();
    std::unique_ptr<QVCoreData> failed;
    switch (backUpAndUpdateStore(std::exchange(backupTarget, {}), &failed)) {
    case StoreUpdate::Quit:
        m_readError = QVError::make(1, qv::localize(QStringLiteral("The open of the library was stopped.")));
        return false;
    case StoreUpdate::Stopped:
        // Told where the open came from (the first-launch window shows it); nothing else is to be done about it.
        m_stoppedByUser = true;
        m_readError = QVError::make(QVError::Ordinary, qv::localize(QStringLiteral("The open of the library was "
                                                                                   "stopped.")));
        return false;
    case StoreUpdate::Done:
        break;
    }
    if (failed) {
        // Told by the caller as any store that does not open, without trying the change again on this thread.
        m_coredata = std::move(failed);
        m_moc = m_coredata->moc();
    } else {
        openHeld();
    }
    return true;
}

QVLibrary::StoreUpdate QVLibrary::backUpAndUpdateStore(const QString &target, std::unique_ptr<QVCoreData> *failed)
{
    const QString path = joinPath(kStoreFileName);
    bool stopAsked = false;
    bool quit = false;
    // Serves the main loop until `done` or a quit; `toTheEnd`, until `done` also after a quit.
    const auto serve = [&quit](const std::function<bool()> &done, bool toTheEnd) {
        if (!quit && !libraryServeUntil(done))
            quit = true;
        if (quit && toTheEnd)
            libraryServeAfterQuit(done);
    };
    const std::unique_ptr<LibraryProgressNote> note = LibraryWindowHooks::makeProgressNote(this);
    if (note)
        note->setStopAction([&stopAsked] { stopAsked = true; });
    const auto say = [&note](const QString &text) {
        if (note)
            note->setText(text);
    };
    if (!target.isEmpty()) {
        say(qv::localize(QStringLiteral("Backing up the library…")));
        QVLogInfo(QStringLiteral("Backup before the update runs beside the main loop: %1").arg(target));
        StoreSnapshot backup(path, target, nullptr);
        const auto answered = [&] { return backup.hasAnswered(); };
        serve([&] { return answered() || stopAsked; }, false);
        if (quit || !answered()) {
            // A copy not finished by now is not wanted, and leaves nothing; its last steps (a sync of the whole copy)
            // can take seconds to notice the stop, which the note tells meanwhile.
            backup.interrupt();
            say(qv::localize(QStringLiteral("Stopping the backup of the library…")));
            serve(answered, true);
        }
        const StoreSnapshot::Answer answer = backup.wait();
        if (answer != StoreSnapshot::Answer::Stopped)
            storeBackupAnswered(answer == StoreSnapshot::Answer::Taken, backup.why());
        if (quit || stopAsked || answer == StoreSnapshot::Answer::Stopped) {
            QVLogInfo(QStringLiteral("The open of the library was stopped by the %1 before its update; the store was "
                                     "left as it was")
                          .arg(quit ? QStringLiteral("quit") : QStringLiteral("user")));
            return quit || !stopAsked ? StoreUpdate::Quit : StoreUpdate::Stopped;
        }
    }
    say(qv::localize(QStringLiteral("Updating the library…")));
    QVLogInfo(QStringLiteral("Store update runs beside the main loop: %1").arg(path));
    // The open makes the change in one transaction and closes again; the library's own open follows on this thread.
    std::atomic<bool> done = false;
    std::unique_ptr<QVCoreData> updating;
    std::thread update([&] {
        auto coredata = std::make_unique<QVCoreData>(QVariant(path));
        if (coredata->persistentStoreCoordinator())
            coredata->close();
        else
            updating = std::move(coredata);
        done = true;
    });
    const auto updated = [&] { return done.load(); };
    serve([&] { return updated() || stopAsked; }, false);
    if (!updated()) {
        // Its transaction is not cut off: either all of it or nothing is in the store when the open ends.
        say(qv::localize(QStringLiteral("Finishing the update of the library…")));
        serve(updated, true);
    }
    update.join();
    if (updating)
        QVLogError(QStringLiteral("Store update failed: %1").arg(updating->storeError().toString()));
    if (quit || stopAsked) {
        QVLogInfo(QStringLiteral("The open of the library was stopped by the %1")
                      .arg(quit ? QStringLiteral("quit") : QStringLiteral("user")));
        return quit ? StoreUpdate::Quit : StoreUpdate::Stopped;
    }
    *failed = std::move(updating);
    return StoreUpdate::Done;
}

void QVLibrary::takeStoreBackupNow(const QString &target)
{
    QString why;
    const bool taken = StoreFile::snapshot(joinPath(kStoreFileName), target, &why);
    storeBackupAnswered(taken, why);
}

void QVLibrary::storeCheckAnswered(int generation, bool sound)
{
    if (generation != m_storeCheckGeneration || !m_storeCheck)
        return;
    m_storeCheck.reset();
    m_storeSound = sound;
    const QString path = joinPath(kStoreFileName);
    if (sound) {
        QVLogInfo(QStringLiteral("Store checked, sound: %1").arg(path));
        finishWorkBesideOpen();
        return;
    }
    QVLogError(QStringLiteral("Store damaged: quick_check failed for %1").arg(path));
    noteFoundDamaged(path);
    // A copy of damaged pages is no way back: the repair offered next looks at the backups there are.
    if (m_storeBackup) {
        m_storeBackup->stop();
        if (m_storeBackup->wait() == StoreSnapshot::Answer::Taken)
            storeBackupAnswered(true, {});
        m_storeBackup.reset();
    }
    emit storeChecked(false);
    emit storeFoundDamaged();
}

void QVLibrary::storeBackupDone(int generation, bool taken, const QString &why)
{
    if (generation != m_storeCheckGeneration || !m_storeBackup)
        return;
    m_storeBackup.reset();
    storeBackupAnswered(taken, why);
    // Damage found meanwhile was told already; nothing is saved then.
    if (m_storeSound)
        finishWorkBesideOpen();
}

void QVLibrary::finishWorkBesideOpen()
{
    if (isCheckingStore())
        return;
    // What the main context kept back meanwhile.
    if (auto *context = moc())
        qv::saveAndHandleError(*context);
    emit storeChecked(true);
}

void QVLibrary::endStoreCheck()
{
    if (!isCheckingStore())
        return;
    ++m_storeCheckGeneration; // an answer on its way is not taken
    QVManagedObjectContext *context = moc();
    if (context)
        context->processPendingChanges();
    if (context && context->hasChanges()) {
        // Held back by the check or the backup: saved once they answer, never written over pages the check has not
        // seen nor before the backup is in place.
        QVLogInfo(QStringLiteral("The library closes while its store is checked: waiting for the check to save%1")
                      .arg(m_storeBackup ? QStringLiteral(" and for the backup") : QString()));
        // Seconds for a large library: the main loop goes on meanwhile, with a note saying what the close waits for.
        const auto answered = [this] {
            return (!m_storeCheck || m_storeCheck->hasAnswered()) && (!m_storeBackup || m_storeBackup->hasAnswered());
        };
        if (!answered()) {
            const std::unique_ptr<LibraryProgressNote> note = LibraryWindowHooks::makeProgressNote(this);
            if (note)
                note->setText(m_storeBackup ? qv::localize(QStringLiteral("Finishing the backup of the library…"))
                                            : qv::localize(QStringLiteral("Finishing the check of the library…")));
            if (!libraryServeUntil(answered))
                libraryServeAfterQuit(answered);
        }
    } else {
        if (m_storeCheck)
            m_storeCheck->stop();
        if (m_storeBackup)
            m_storeBackup->stop();
    }
    bool stopped = false;
    if (m_storeCheck) {
        const StoreCheck::Answer answer = m_storeCheck->wait();
        m_storeCheck.reset();
        m_storeSound = answer == StoreCheck::Answer::Sound;
        stopped = answer == StoreCheck::Answer::Stopped;
    }
    if (m_storeBackup) {
        const StoreSnapshot::Answer answer = m_storeBackup->wait();
        const QString why = m_storeBackup->why();
        m_storeBackup.reset();
        if (answer == StoreSnapshot::Answer::Stopped) {
            // Nothing of it is left: the next open takes it again.
            QVLogInfo(QStringLiteral("Backup stopped by the close"));
            stopped = true;
        } else {
            storeBackupAnswered(answer == StoreSnapshot::Answer::Taken, why);
        }
    }
    // Stopped before it answered: writes waiting for it fail now, or the main context's end would wait for a
    // work context's write that waits for the check.
    if (stopped && context)
        context->persistentStoreCoordinator()->endWriteHold(false);
    if (!m_storeSound && context && context->hasChanges())
        QVLogError(QStringLiteral("Changes made while the store was checked are not saved: it is damaged"));
}

void QVLibrary::waitWhileClosing(const std::shared_future<void> &ended, const QString &text)
{
    using namespace std::chrono_literals;
    const auto done = [&ended] { return ended.wait_for(0ms) == std::future_status::ready; };
    QElapsedTimer waited;
    waited.start();
    // Only the main queue's hops meanwhile: nothing else of the window runs while the library lets go of it.
    QVMainQueue::serveUntil(
        [&] { return ended.wait_for(5ms) == std::future_status::ready || waited.elapsed() >= kCloseMomentMs; });
    if (done())
        return;
    // Longer (a page being read, a download or a save waiting its turn): the window goes, a note says why the
    // close waits, and the main loop turns.
    QVLogInfo(QStringLiteral("The library closes once its stopped work has ended: %1").arg(packagePath()));
    for (auto &controller : m_windowControllers)
        controller->close();
    const std::unique_ptr<LibraryProgressNote> note = LibraryWindowHooks::makeProgressNote(this);
    if (note)
        note->setText(text);
    if (!libraryServeUntil(done))
        libraryServeAfterQuit(done);
}
