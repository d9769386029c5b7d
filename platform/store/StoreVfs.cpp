#include "platform/store/StoreVfs_p.h"

#include "kit/Log.h"

#include <QString>

#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kName[] = "ordalo-store";
constexpr unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
// Longer than any name sqlite reads from a journal: flagged without being read.
constexpr quint32 kLongestName = 4096;

sqlite3_vfs *s_root = nullptr;
sqlite3_vfs s_vfs;
// Room in each file for a layer another part of the process later makes the default over sqlite's own (the tests'
// full disk), which this one then goes through.
constexpr int kRoomForAnotherLayer = 256;

sqlite3_vfs *currentRoot()
{
    sqlite3_vfs *found = sqlite3_vfs_find(nullptr);
    return found && found != &s_vfs && found->szOsFile <= s_root->szOsFile + kRoomForAnotherLayer ? found : s_root;
}

// The databases open through this layer, by the full name sqlite opened them by, with how many files hold each: the
// journals and logs it may open, test and delete are theirs.
std::mutex s_openMutex;
std::unordered_map<std::string, int> s_open;

bool isOpenDatabase(std::string_view name)
{
    std::lock_guard lock(s_openMutex);
    return s_open.find(std::string(name)) != s_open.end();
}

// The journal or log of a database open through this layer: the only names besides the databases that sqlite may
// touch.
bool isOwnSideFile(const char *name)
{
    const std::string_view path(name);
    for (const std::string_view suffix : {std::string_view("-journal"), std::string_view("-wal")})
        if (path.size() > suffix.size() && path.ends_with(suffix))
            return isOpenDatabase(path.substr(0, path.size() - suffix.size()));
    return false;
}

quint32 bigEndian32(const unsigned char *bytes)
{
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | quint32(bytes[3]);
}

// The record sqlite reads at a journal's end before it rolls it back: the super-journal's name, its length, the
// sum of its bytes and the journal's magic. Checked as sqlite checks it, but that a long name counts too.
bool namesSuperJournal(int fd, off_t size)
{
    unsigned char tail[16];
    if (size < off_t(sizeof tail) || ::pread(fd, tail, sizeof tail, size - off_t(sizeof tail)) != off_t(sizeof tail) ||
        std::memcmp(tail + 8, kJournalMagic, sizeof kJournalMagic) != 0)
        return false;
    const quint32 length = bigEndian32(tail);
    if (length == 0 || off_t(length) > size - off_t(sizeof tail))
        return false;
    if (length > kLongestName)
        return true;
    char name[kLongestName];
    if (::pread(fd, name, length, size - off_t(sizeof tail) - off_t(length)) != off_t(length))
        return true;
    // sqlite's sum: of the name's bytes as char, which is signed here.
    quint32 sum = bigEndian32(tail + 4);
    for (quint32 i = 0; i < length; ++i)
        sum -= quint32(qint32(static_cast<signed char>(name[i])));
    return sum == 0;
}

void logRefusal(const char *what, const char *name)
{
    QVLogWarn(
        QStringLiteral("Store file layer refused to %1 %2").arg(QLatin1String(what), QString::fromLocal8Bit(name)));
}

// A database file opened through this layer: sqlite's own file behind it, and the name it is known by while open.
struct DatabaseFile {
    sqlite3_file base;
    sqlite3_file *real;
    const char *name; // sqlite keeps it unchanged until the close
    bool registered;
    bool shmChecked;
};

sqlite3_file *realOf(sqlite3_file *file)
{
    return reinterpret_cast<DatabaseFile *>(file)->real;
}

int closeDatabase(sqlite3_file *file)
{
    auto *own = reinterpret_cast<DatabaseFile *>(file);
    const int rc = own->real->pMethods ? own->real->pMethods->xClose(own->real) : SQLITE_OK;
    if (std::exchange(own->registered, false)) {
        std::lock_guard lock(s_openMutex);
        if (const auto it = s_open.find(own->name); it != s_open.end() && --it->second == 0)
            s_open.erase(it);
    }
    return rc;
}

// The index of a database's log, made by sqlite's own layer beside it when it first maps it: the same kind check
// as the other files, once.
int mapShared(sqlite3_file *file, int region, int size, int extend, void volatile **mapped)
{
    auto *own = reinterpret_cast<DatabaseFile *>(file);
    if (!own->shmChecked) {
        const std::string index = std::string(own->name) + "-shm";
        const StoreVfs::Kind kind = StoreVfs::kindOf(index.c_str(), false);
        if (kind != StoreVfs::Kind::Missing && kind != StoreVfs::Kind::Sound) {
            logRefusal("map", index.c_str());
            return SQLITE_IOERR_SHMOPEN;
        }
        own->shmChecked = true;
    }
    sqlite3_file *real = own->real;
    return real->pMethods->iVersion >= 2 ? real->pMethods->xShmMap(real, region, size, extend, mapped)
                                         : SQLITE_IOERR_SHMMAP;
}

const sqlite3_io_methods kDatabaseMethods = {
    3,
    closeDatabase,
    [](sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset) {
        return realOf(f)->pMethods->xRead(realOf(f), buffer, amount, offset);
    },
    [](sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset) {
        return realOf(f)->pMethods->xWrite(realOf(f), buffer, amount, offset);
    },
    [](sqlite3_file *f, sqlite3_int64 size) { return realOf(f)->pMethods->xTruncate(realOf(f), size); },
    [](sqlite3_file *f, int flags) { return realOf(f)->pMethods->xSync(realOf(f), flags); },
    [](sqlite3_file *f, sqlite3_int64 *size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); },
    [](sqlite3_file *f, int lock) { return realOf(f)->pMethods->xLock(realOf(f), lock); },
    [](sqlite3_file *f, int lock) { return realOf(f)->pMethods->xUnlock(realOf(f), lock); },
    [](sqlite3_file *f, int *out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); },
    [](sqlite3_file *f, int op, void *arg) { return realOf(f)->pMethods->xFileControl(realOf(f), op, arg); },
    [](sqlite3_file *f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); },
    [](sqlite3_file *f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); },
    mapShared,
    [](sqlite3_file *f, int offset, int n, int flags) {
        return realOf(f)->pMethods->iVersion >= 2 ? realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags)
                                                  : SQLITE_IOERR_SHMLOCK;
    },
    [](sqlite3_file *f) {
        if (realOf(f)->pMethods->iVersion >= 2)
            realOf(f)->pMethods->xShmBarrier(realOf(f));
    },
    [](sqlite3_file *f, int deleteFlag) {
        return realOf(f)->pMethods->iVersion >= 2 ? realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag) : SQLITE_OK;
    },
    [](sqlite3_file *f, sqlite3_int64 offset, int amount, void **pages) {
        if (realOf(f)->pMethods->iVersion >= 3)
            return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, pages);
        *pages = nullptr;
        return SQLITE_OK;
    },
    [](sqlite3_file *f, sqlite3_int64 offset, void *pages) {
        return realOf(f)->pMethods->iVersion >= 3 ? realOf(f)->pMethods->xUnfetch(realOf(f), offset, pages) : SQLITE_OK;
    },
};

int openFile(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    file->pMethods = nullptr;
    sqlite3_vfs *root = currentRoot();
    // Files sqlite makes and names itself (temporary tables, statement journals).
    if (!name)
        return root->xOpen(root, name, file, flags, outFlags);
    const bool database = flags & SQLITE_OPEN_MAIN_DB;
    if (!database && !isOwnSideFile(name)) {
        logRefusal("open", name);
        return SQLITE_CANTOPEN;
    }
    switch (StoreVfs::kindOf(name, flags & SQLITE_OPEN_MAIN_JOURNAL)) {
    case StoreVfs::Kind::Missing:
    case StoreVfs::Kind::Sound:
        break;
    case StoreVfs::Kind::NamesSuperJournal:
        // Damage to the store it stands beside: it is kept, never obeyed.
        logRefusal("roll back the journal that names another file", name);
        return SQLITE_CORRUPT;
    case StoreVfs::Kind::NotRegular:
    case StoreVfs::Kind::Unreadable:
        logRefusal("open what is no regular file", name);
        return SQLITE_CANTOPEN;
    }
    if (!database)
        return root->xOpen(root, name, file, flags, outFlags);
    auto *own = reinterpret_cast<DatabaseFile *>(file);
    own->real = reinterpret_cast<sqlite3_file *>(own + 1);
    own->name = name;
    own->registered = false;
    own->shmChecked = false;
    const int rc = root->xOpen(root, name, own->real, flags, outFlags);
    // A file sqlite's layer left methods on is closed through them, also after a failed open.
    if (own->real->pMethods)
        file->pMethods = &kDatabaseMethods;
    if (rc == SQLITE_OK) {
        std::lock_guard lock(s_openMutex);
        ++s_open[name];
        own->registered = true;
    }
    return rc;
}

int deleteFile(sqlite3_vfs *, const char *name, int syncFolder)
{
    if (!isOwnSideFile(name)) {
        logRefusal("delete", name);
        return SQLITE_IOERR_DELETE;
    }
    sqlite3_vfs *root = currentRoot();
    return root->xDelete(root, name, syncFolder);
}

int accessFile(sqlite3_vfs *, const char *name, int flags, int *answer)
{
    *answer = 0;
    if (!isOpenDatabase(name) && !isOwnSideFile(name)) {
        logRefusal("look for", name);
        return SQLITE_IOERR_ACCESS;
    }
    sqlite3_vfs *root = currentRoot();
    return root->xAccess(root, name, flags, answer);
}

} // namespace

const char *StoreVfs::name()
{
    static std::once_flag s_registered;
    std::call_once(s_registered, [] {
        s_root = sqlite3_vfs_find(nullptr);
        // The system layer's own calls for everything else: it reads its data (pAppData) from the copy.
        s_vfs = *s_root;
        s_vfs.pNext = nullptr;
        s_vfs.zName = kName;
        s_vfs.szOsFile = int(sizeof(DatabaseFile)) + s_root->szOsFile + kRoomForAnotherLayer;
        s_vfs.xOpen = openFile;
        s_vfs.xDelete = deleteFile;
        s_vfs.xAccess = accessFile;
        sqlite3_vfs_register(&s_vfs, 0);
    });
    return kName;
}

StoreVfs::Kind StoreVfs::kindOf(const char *path, bool journal)
{
    // A descriptor of the path alone: it opens no FIFO or device and, closed, drops none of the locks sqlite holds on
    // the file in this process, as closing any other descriptor of it would (a link is looked at, not followed).
    const int at = ::open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (at < 0)
        return errno == ENOENT ? Kind::Missing : Kind::Unreadable;
    struct stat info {};
    Kind kind = ::fstat(at, &info) != 0 ? Kind::Unreadable : S_ISREG(info.st_mode) ? Kind::Sound : Kind::NotRegular;
    ::close(at);
    if (kind != Kind::Sound || !journal)
        return kind;
    // Journals carry no lock: read where it was seen a regular file, without waiting should it have changed since.
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Kind::Missing : Kind::Unreadable;
    if (::fstat(fd, &info) != 0)
        kind = Kind::Unreadable;
    else if (!S_ISREG(info.st_mode))
        kind = Kind::NotRegular;
    else if (namesSuperJournal(fd, info.st_size))
        kind = Kind::NamesSuperJournal;
    ::close(fd);
    return kind;
}
