/*
 * Keeps two process-wide tables behind one read-write lock. The first maps class names to their
 * class chain (the name itself followed by the given superclasses) and a decoder; the second maps
 * metatype ids to encoders. Registration takes the write lock, and each lookup takes the read lock
 * and returns a copy: an empty chain or an empty function for a name or type never registered.
 */
#include "platform/plist/QVArchiveClassRegistry.h"

#include <QHash>
#include <QReadWriteLock>

namespace {
struct ClassEntry {
    QStringList chain;
    QVArchiveClassRegistry::Decoder decoder;
};

struct Registry {
    QReadWriteLock lock;
    QHash<QString, ClassEntry> classes;
    QHash<int, QVArchiveClassRegistry::Encoder> encoders;
};

Registry &registry()
{
    // A function-local static is built on the first call, so registrations made during other
    // static initialization still find it ready.
    static Registry s_registry;
    return s_registry;
}
} // namespace

void QVArchiveClassRegistry::registerClass(const QString &className, const QStringList &superclasses, Decoder decoder)
{
    Registry &r = registry();
    QWriteLocker locker(&r.lock);
    // Registering a name again replaces its chain and decoder.
    r.classes.insert(className, {QStringList{className} + superclasses, std::move(decoder)});
}

void QVArchiveClassRegistry::registerEncoder(QMetaType type, Encoder encoder)
{
    Registry &r = registry();
    QWriteLocker locker(&r.lock);
    r.encoders.emplace(type.id(), std::move(encoder));
}

bool QVArchiveClassRegistry::isRegistered(const QString &className)
{
    Registry &r = registry();
    QReadLocker locker(&r.lock);
    return r.classes.contains(className);
}

QStringList QVArchiveClassRegistry::classChain(const QString &className)
{
    Registry &r = registry();
    QReadLocker locker(&r.lock);
    return r.classes.value(className).chain;
}

QVArchiveClassRegistry::Decoder QVArchiveClassRegistry::decoder(const QString &className)
{
    Registry &r = registry();
    QReadLocker locker(&r.lock);
    return r.classes.value(className).decoder;
}

QVArchiveClassRegistry::Encoder QVArchiveClassRegistry::encoder(QMetaType type)
{
    Registry &r = registry();
    QReadLocker locker(&r.lock);
    return r.encoders.value(type.id());
}
