/*
 * Holds one reader from the coordinator's pool for the life of a scope. The constructor acquires
 * the reader, statements and errors go through that reader's own connection and statement cache,
 * and the destructor gives it back. Copying is deleted, so a reader is released only once. Test
 * the bool before calling statement or error.
 */
#pragma once

#include "platform/store/QVPersistentStoreCoordinator_p.h"

#include "kit/QVError.h"

#include <QString>

struct sqlite3_stmt;

// One read connection for the length of one call; given back to the pool when the call ends.
class StoreReadLease {
public:
    StoreReadLease(QVPersistentStoreCoordinatorPrivate *store, QVError *error) : m_store(store)
    {
        m_reader = store->acquireReader(error);
    }
    ~StoreReadLease()
    {
        if (m_reader)
            m_store->releaseReader(m_reader);
    }
    StoreReadLease(const StoreReadLease &) = delete;
    StoreReadLease &operator=(const StoreReadLease &) = delete;
    explicit operator bool() const { return m_reader != nullptr; }
    sqlite3_stmt *statement(const QString &sql, QVError *error)
    {
        return m_store->cachedStatement(m_reader->db, m_reader->statements, sql, error);
    }
    QVError error(const QString &context) const { return m_store->sqliteError(m_reader->db, context); }

private:
    QVPersistentStoreCoordinatorPrivate *m_store;
    QVPersistentStoreCoordinatorPrivate::Reader *m_reader = nullptr;
};
