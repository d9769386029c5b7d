/*
 * Lets tests fill the disk on demand for SQLite stores. install() registers a copy of the default
 * VFS under its own name and as the new default, with only xOpen replaced. That xOpen puts the
 * real file object directly behind a small header in the block SQLite allocates, and points the
 * header at a method table that forwards each call to the real one. The one exception is xWrite,
 * which answers SQLITE_FULL while setFull(true) is in force. Call install() before the store is
 * opened, because existing connections keep the VFS they were opened with.
 */
#pragma once
// A disk that fills on request, for the store: an SQLite VFS over the default one, made the default itself, whose
// writes fail as a full disk's do (SQLITE_FULL, which SQLite's own VFS answers to ENOSPC) while it is full. Needs
// no rights, unlike a small tmpfs. Link the test with Ordalo::SQLite.

#include <sqlite3.h>

#include <atomic>
#include <cstddef>

namespace testsupport {

class FullDiskVfs {
public:
    // Registers the VFS as the default, once per process; stores opened from then on go through it.
    static void install()
    {
        // The static local runs its lambda once per process, even when several tests race to call
        // install().
        static const bool installed = [] {
            sqlite3_initialize();
            s_real = sqlite3_vfs_find(nullptr);
            // Copying the whole default VFS keeps its xDelete, xAccess, randomness and time
            // functions and its pAppData, so only the opening of files is changed.
            s_vfs = *s_real;
            s_vfs.zName = "full-disk";
            // SQLite allocates szOsFile bytes for each open file, which must hold the header
            // rounded up to 16 plus the real VFS's file object. With a 16-byte File, for example,
            // realOffset() is (16+15)&~15 = 16.
            s_vfs.szOsFile = int(realOffset() + std::size_t(s_real->szOsFile));
            s_vfs.xOpen = open;
            s_vfs.pNext = nullptr;
            // The second argument, 1, makes this VFS the default, so stores opened without naming
            // a VFS pick it up.
            return sqlite3_vfs_register(&s_vfs, 1) == SQLITE_OK;
        }();
        (void)installed;
    }
    // s_full is atomic, so a test can flip it on its own thread while a store writes on another.
    static void setFull(bool full) { s_full = full; }

private:
    // base has to be the first member, because SQLite hands back a pointer to this same block and
    // the methods reinterpret it as a File.
    struct File {
        sqlite3_file base;
        sqlite3_file *real;
    };
    static std::size_t realOffset() { return (sizeof(File) + 15) & ~std::size_t(15); }
    static sqlite3_file *real(sqlite3_file *file) { return reinterpret_cast<File *>(file)->real; }

    // The real file lives in the same block, realOffset() bytes in, so it needs no allocation and
    // no separate free.
    static int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
    {
        auto *own = reinterpret_cast<File *>(file);
        own->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + realOffset());
        // The real pMethods is cleared first, so a failed open that never set it can be told apart
        // from one that did.
        own->real->pMethods = nullptr;
        const int rc = s_real->xOpen(s_real, name, own->real, flags, outFlags);
        // SQLite calls xClose only when pMethods is non-null. Mirroring the real open's outcome
        // means a failed open that left methods set is still closed, and one that left them null
        // is not.
        own->base.pMethods = own->real->pMethods ? &s_methods : nullptr;
        return rc;
    }
    static int close(sqlite3_file *f) { return real(f)->pMethods->xClose(real(f)); }
    static int read(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
    {
        return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
    }
    static int write(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
    {
        // Only writes fail. Reads, truncate and sync still pass through, so the store can go on
        // reading and rolling back while the disk is "full".
        if (s_full)
            return SQLITE_FULL;
        return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
    }
    static int truncate(sqlite3_file *f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
    static int sync(sqlite3_file *f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
    static int fileSize(sqlite3_file *f, sqlite3_int64 *size) { return real(f)->pMethods->xFileSize(real(f), size); }
    static int lock(sqlite3_file *f, int level) { return real(f)->pMethods->xLock(real(f), level); }
    static int unlock(sqlite3_file *f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
    static int checkReservedLock(sqlite3_file *f, int *out)
    {
        return real(f)->pMethods->xCheckReservedLock(real(f), out);
    }
    static int fileControl(sqlite3_file *f, int op, void *arg)
    {
        return real(f)->pMethods->xFileControl(real(f), op, arg);
    }
    static int sectorSize(sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); }
    static int deviceCharacteristics(sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
    static int shmMap(sqlite3_file *f, int page, int size, int extend, void volatile **out)
    {
        // Version 1 method tables have no shared-memory entries, so mapping fails with
        // SQLITE_IOERR rather than calling a missing function.
        return real(f)->pMethods->iVersion >= 2 ? real(f)->pMethods->xShmMap(real(f), page, size, extend, out)
                                                : SQLITE_IOERR;
    }
    static int shmLock(sqlite3_file *f, int offset, int n, int flags)
    {
        return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    }
    static void shmBarrier(sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); }
    static int shmUnmap(sqlite3_file *f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
    static int fetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
    {
        // Answering with a null pointer and SQLITE_OK tells SQLite to fall back to xRead when the
        // real file has no memory-mapped fetch.
        if (real(f)->pMethods->iVersion < 3) {
            *out = nullptr;
            return SQLITE_OK;
        }
        return real(f)->pMethods->xFetch(real(f), offset, amount, out);
    }
    static int unfetch(sqlite3_file *f, sqlite3_int64 offset, void *pointer)
    {
        return real(f)->pMethods->iVersion < 3 ? SQLITE_OK : real(f)->pMethods->xUnfetch(real(f), offset, pointer);
    }

    static inline sqlite3_vfs *s_real = nullptr;
    static inline sqlite3_vfs s_vfs{};
    static inline std::atomic<bool> s_full{false};
    // Version 3 declares every entry up to xUnfetch; the shm and fetch wrappers check the real
    // table's own version before using those entries.
    static inline const sqlite3_io_methods s_methods{3,
                                                     close,
                                                     read,
                                                     write,
                                                     truncate,
                                                     sync,
                                                     fileSize,
                                                     lock,
                                                     unlock,
                                                     checkReservedLock,
                                                     fileControl,
                                                     sectorSize,
                                                     deviceCharacteristics,
                                                     shmMap,
                                                     shmLock,
                                                     shmBarrier,
                                                     shmUnmap,
                                                     fetch,
                                                     unfetch};
};

} // namespace testsupport
