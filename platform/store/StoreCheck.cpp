/*
 * Runs sqlite's quick_check on a read-only connection of its own and maps the first row's text to
 * an Answer. The constructor starts a thread that runs run() with this object, so stop() can cut
 * the check short through m_interrupt, while checkNow() runs it with no interrupt on the calling
 * thread. The thread stores m_answer, then calls `answered`, then sets m_answered.
 */
#include "platform/store/StoreCheck.h"

#include "platform/store/StoreInterrupt.h"
#include "platform/store/StoreReadAhead_p.h"
#include "platform/store/StoreUntrusted_p.h"

#include <QFile>

#include <sqlite3.h>

StoreCheck::StoreCheck(const QString &path, std::function<void(Answer)> answered)
    : m_interrupt(std::make_unique<StoreInterrupt>())
{
    // The destructor joins this thread through stop(), so `this` outlives it.
    m_thread = std::thread([this, path, answered = std::move(answered)] {
        m_answer = run(path, this);
        if (answered)
            answered(m_answer);
        m_answered = true;
    });
}

StoreCheck::~StoreCheck()
{
    stop();
}

void StoreCheck::stop()
{
    m_interrupt->stop();
    wait();
}

StoreCheck::Answer StoreCheck::wait()
{
    // Only the first call joins; later calls return the stored answer.
    if (m_thread.joinable())
        m_thread.join();
    return m_answer;
}

StoreCheck::Answer StoreCheck::checkNow(const QString &path)
{
    return run(path, nullptr);
}

StoreCheck::Answer StoreCheck::run(const QString &path, StoreCheck *running)
{
    sqlite3 *db = nullptr;
    // Stays Damaged when the file does not open or no row comes back.
    Answer answer = Answer::Damaged;
    const QByteArray file = QFile::encodeName(path);
    if (StoreUntrusted::open(file, &db, SQLITE_OPEN_READONLY) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        storereadahead::readWhole(db, [running] { return running && running->m_interrupt->stopped(); });
        // A failed attach is taken as a stop that came before the check began.
        const bool stopped = running && !running->m_interrupt->attach(db);
        sqlite3_stmt *stmt = nullptr;
        // A stopped check keeps SQLITE_INTERRUPT, so it yields no text.
        int rc = SQLITE_INTERRUPT;
        if (!stopped) {
            rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
            if (rc == SQLITE_OK)
                rc = sqlite3_step(stmt);
        }
        const auto *text = rc == SQLITE_ROW ? reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)) : nullptr;
        if (text)
            answer = qstrcmp(text, "ok") == 0 ? Answer::Sound : Answer::Damaged;
        sqlite3_finalize(stmt);
        if (running) {
            // Detaches the connection before the close below.
            running->m_interrupt->attach(nullptr);
            // A check that gave no answer because it was stopped found no damage.
            if (!text && running->m_interrupt->stopped())
                answer = Answer::Stopped;
        }
    }
    sqlite3_close(db);
    return answer;
}
