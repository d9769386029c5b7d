/*
 * Records a stop from any thread under one mutex: stop() interrupts the attached connection, and
 * attach() refuses every connection once stopped.
 */
#include "platform/store/StoreInterrupt.h"

#include <sqlite3.h>

void StoreInterrupt::stop()
{
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    if (m_db)
        sqlite3_interrupt(m_db);
}

bool StoreInterrupt::stopped() const
{
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

bool StoreInterrupt::attach(sqlite3 *db)
{
    std::lock_guard lock(m_mutex);
    // Once stopped, the pointer is cleared, so a repeated stop() never interrupts a connection the
    // pass was refused.
    m_db = m_stopped ? nullptr : db;
    return !m_stopped;
}
