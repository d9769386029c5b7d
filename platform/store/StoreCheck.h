#pragma once
// sqlite's quick check of every page of a store file, on a read-only connection of its own: either on the calling
// thread (checkNow) or on a thread of its own, so that an open need not wait for it (seconds for a large library
// whose pages are not in the page cache). A running check is stopped by stop() or the destructor, which interrupt
// it and wait for its thread.

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class StoreInterrupt;

class StoreCheck {
public:
    enum class Answer { Sound, Damaged, Stopped };
    // Starts the check; `answered` runs once on the check's thread with the answer (Stopped when stop() came
    // first). A file that does not open, or whose check cannot run, is Damaged.
    StoreCheck(const QString &path, std::function<void(Answer)> answered);
    ~StoreCheck();
    StoreCheck(const StoreCheck &) = delete;
    StoreCheck &operator=(const StoreCheck &) = delete;

    // Interrupts the check and waits for its thread (after `answered` ran).
    void stop();
    // Waits for the answer.
    Answer wait();
    // Whether the answer came (`answered` has run): wait() then returns at once.
    bool hasAnswered() const { return m_answered.load(); }

    // The same check on the calling thread.
    static Answer checkNow(const QString &path);

private:
    static Answer run(const QString &path, StoreCheck *running);

    std::unique_ptr<StoreInterrupt> m_interrupt; // behind a pointer: this header names no type of sqlite
    std::atomic<Answer> m_answer = Answer::Stopped;
    std::atomic<bool> m_answered = false;
    std::thread m_thread;
};
