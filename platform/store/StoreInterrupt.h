#pragma once

#include <mutex>

struct sqlite3;

// The stop of a pass over a store on a thread of its own (the page check, the backup's copy): the connection the
// pass works on is known here, so that a stop from another thread interrupts what it runs and refuses what it
// would run next.
class StoreInterrupt {
public:
    // Interrupts the attached connection's statement; every later attach() answers false.
    void stop();
    bool stopped() const;
    // The connection the pass now works on (nullptr between steps); false, with nothing attached, once stopped.
    bool attach(sqlite3 *db);

private:
    mutable std::mutex m_mutex;
    sqlite3 *m_db = nullptr;
    bool m_stopped = false;
};
