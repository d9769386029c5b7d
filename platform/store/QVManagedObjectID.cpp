/*
 * Turns an object's identity into a URI and back, and hashes it. The URI keeps the store part
 * lowercased and parsing uppercases it again, so a round trip restores an uppercase store string.
 */
#include "platform/store/QVManagedObjectID.h"

#include <QHashFunctions>

namespace {
const QString kScheme = QStringLiteral("x-ordalo-store");
}

QUrl QVManagedObjectID::uriRepresentation() const
{
    QUrl url;
    url.setScheme(kScheme);
    url.setHost(m_store.toLower());
    url.setPath(QLatin1Char('/') + m_entity + QStringLiteral("/p") + QString::number(m_pk));
    return url;
}

QVManagedObjectID QVManagedObjectID::fromURI(const QUrl &uri)
{
    if (uri.scheme() != kScheme || uri.host().isEmpty())
        return {};
    const QStringList parts = uri.path().split(QLatin1Char('/'));
    // A path such as "/Entity/p12" splits into an empty part, the entity and "p12", so any other
    // shape is refused.
    if (parts.size() != 3 || !parts[0].isEmpty() || parts[1].isEmpty() || !parts[2].startsWith(QLatin1Char('p')))
        return {};
    bool ok = false;
    const qint64 pk = parts[2].mid(1).toLongLong(&ok);
    if (!ok || pk <= 0)
        return {};
    return {uri.host().toUpper(), parts[1], pk};
}

// Only pk and store are hashed, the same fields operator== compares, so IDs that differ only in
// entity land in the same bucket.
size_t qHash(const QVManagedObjectID &id, size_t seed) noexcept
{
    return qHashMulti(seed, id.pk(), id.storeUUID());
}
