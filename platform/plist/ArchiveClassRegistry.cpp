/*
 * Holds the process-wide tables of archivable classes: a decoder and class chain per archived
 * class name, and an encoder per QMetaType id. A single function-local static registry guarded by
 * a read-write lock serves every call; registrations take the write lock and lookups the read
 * lock.
 */
#include "platform/plist/ArchiveClassRegistry.h"

#include <QHash>
#include <QReadWriteLock>

namespace {
struct ClassEntry {
    QStringList chain;
    ArchiveClassRegistry::Decoder decoder;
};

struct Registry {
    QReadWriteLock lock;
    QHash<QString, ClassEntry> classes;
    QHash<int, ArchiveClassRegistry::Encoder> encoders;
};

Registry &registry()
{
    static Registry s_registry;
    return s_registry;
}
} // namespace

void ArchiveClassRegistry::registerClass(const QString &className, const QStringList &superclasses, Decoder decoder)
{
    Registry &r = registry();
    QWriteLocker locker(&r.lock);
    // The chain starts with the class itself: registering "A" with {"B", "NSObject"} stores {"A",
    // "B", "NSObject"}; registering a name again replaces its entry.
    r.classes.insert(className, {QStringList{className} + superclasses, std::move(decoder)});
}

void ArchiveClassRegistry::registerEncoder(QMetaType type, Encoder encoder)
{
    Registry &r = registry();
    QWriteLocker locker(&r.lock);
    r.encoders.emplace(type.id(), std::move(encoder));
}

bool ArchiveClassRegistry::isRegistered(const QString &className)
{
    Registry &r = registry();
    QReadLocker locker(&r.lock);
    return r.classes.contains(className);
}

QStringList ArchiveClassRegistry::classChain(const QString &className)
{
    Registry &r = registry();
    QReadLocker locker(&r.lock);
    // An unregistered name yields a default ClassEntry, so the answer is an empty list here and an
    // empty std::function from decoder().
    return r.classes.value(className).chain;
}

ArchiveClassRegistry::Decoder ArchiveClassRegistry::decoder(const QString &className)
{
    Registry &r = registry();
    QReadLocker locker(&r.lock);
    return r.classes.value(className).decoder;
}

ArchiveClassRegistry::Encoder ArchiveClassRegistry::encoder(QMetaType type)
{
    Registry &r = registry();
    QReadLocker locker(&r.lock);
    return r.encoders.value(type.id());
}
