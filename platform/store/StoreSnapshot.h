#pragma once
// One consistent copy of a store file, even with its write-ahead log beside it and its store open elsewhere: sqlite's
// `VACUUM INTO` from a read-only connection to a file beside the target under a temporary name, its integrity
// checked, synced, and only then renamed to the target. Either on the calling thread (takeNow) or on a thread of its
// own, so that an open need not wait for it (seconds for a large library). A copy that failed or was stopped leaves
// nothing behind; one cut off by a kill leaves only its temporary file ("<target>.<32 hex digits>"), which is never
// taken for a copy.

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class StoreInterrupt;

class StoreSnapshot {
public:
    enum class Answer { Taken, Failed, Stopped };
    // The key of the store's metadata under which a copy notes when it was taken (ms since the epoch, as text).
    static inline const QString kTakenAtKey = QStringLiteral("backupTakenAt");
    // Starts the copy; `answered` runs once on the copy's thread with the answer and, unless Taken, why.
    StoreSnapshot(const QString &source, const QString &target,
                  std::function<void(Answer, const QString &why)> answered);
    ~StoreSnapshot();
    StoreSnapshot(const StoreSnapshot &) = delete;
    StoreSnapshot &operator=(const StoreSnapshot &) = delete;

    // Interrupts the copy, removes what it wrote and waits for its thread (after `answered` ran).
    void stop();
    // The same without waiting: the copy answers soon (Stopped, unless it was in place already).
    void interrupt();
    // Waits for the answer; why() then says why a copy was not taken.
    Answer wait();
    // Whether the answer came (`answered` has run): wait() then returns at once.
    bool hasAnswered() const { return m_answered.load(); }
    QString why() const { return m_why; }

    // The same copy on the calling thread; false with `why` set unless taken.
    static bool takeNow(const QString &source, const QString &target, QString *why);

private:
    static Answer run(const QString &source, const QString &target, QString *why, StoreSnapshot *running);

    std::unique_ptr<StoreInterrupt> m_interrupt; // behind a pointer: this header names no type of sqlite
    std::atomic<Answer> m_answer = Answer::Stopped;
    std::atomic<bool> m_answered = false;
    QString m_why; // written by the copy's thread before it ends
    std::thread m_thread;
};
