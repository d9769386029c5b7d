#include "import/OutsideAddress.h"

#include "kit/Assert.h"
#include "kit/QVLocalize.h"

#include <QHostInfo>
#include <QMutex>
#include <QNetworkInterface>

#include <algorithm>
#include <functional>
#include <iterator>

namespace {

quint16 portOf(const QUrl &url)
{
    return quint16(url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
}

// IPv4 ranges that reach this machine, its networks or nothing on the Internet (the special-purpose registry's
// ranges that are not globally reachable, with multicast and broadcast).
struct IPv4Range {
    quint32 base;
    int bits;
};
constexpr IPv4Range kInsideIPv4[] = {
    {0x00000000, 8},  // "this network": 0.0.0.0 reaches this machine
    {0x0a000000, 8},  // private
    {0x64400000, 10}, // 100.64/10, shared address space of a carrier's NAT
    {0x7f000000, 8},  // loopback
    {0xa9fe0000, 16}, // link-local
    {0xac100000, 12}, // private
    {0xc0000000, 24}, // 192.0.0/24, protocol assignments (DS-Lite, NAT64 discovery)
    {0xc0000200, 24}, // 192.0.2/24, documentation
    {0xc0586300, 24}, // 192.88.99/24, 6to4 relays: the nearest one answers
    {0xc0a80000, 16}, // private
    {0xc6120000, 15}, // 198.18/15, benchmarking of local networks
    {0xc6336400, 24}, // 198.51.100/24, documentation
    {0xcb007100, 24}, // 203.0.113/24, documentation
    {0xe0000000, 4},  // multicast
    {0xf0000000, 4},  // reserved, 255.255.255.255 (broadcast) among them
};

bool isInsideIPv4(quint32 a)
{
    return std::any_of(std::begin(kInsideIPv4), std::end(kInsideIPv4), [a](const IPv4Range &range) {
        return (a >> (32 - range.bits)) == (range.base >> (32 - range.bits));
    });
}

// Only 2000::/3 is the Internet's unicast space: everything else reaches no one there (::/8 with the unspecified
// address, loopback and the IPv4-compatible ones, 100::/64 discard-only, fc00::/7 unique local, fe80::/10 link-local,
// fec0::/10 site-local, ff00::/8 multicast, and the space not given out yet). Within it, these ranges of the same
// kind; the prefixes that carry an IPv4 address (IPv4-mapped, NAT64, 6to4) are judged by that address instead.
struct IPv6Range {
    quint8 bytes[4];
    int bits;
};
constexpr IPv6Range kGlobalIPv6{{0x20, 0x00, 0x00, 0x00}, 3};
constexpr IPv6Range kInsideGlobalIPv6[] = {
    {{0x20, 0x01, 0x00, 0x00}, 23}, // 2001::/23, protocol assignments: Teredo, benchmarking, identifiers
    {{0x20, 0x01, 0x0d, 0xb8}, 32}, // documentation
    {{0x3f, 0xff, 0x00, 0x00}, 20}, // documentation
};

bool startsWith(const Q_IPV6ADDR &address, const IPv6Range &range)
{
    for (int bit = 0; bit < range.bits; bit += 8) {
        const int left = std::min(8, range.bits - bit);
        const quint8 mask = quint8(0xff << (8 - left));
        if ((address[bit / 8] & mask) != (range.bytes[bit / 8] & mask))
            return false;
    }
    return true;
}

quint32 ipv4At(const Q_IPV6ADDR &address, int byte)
{
    return quint32(address[byte]) << 24 | quint32(address[byte + 1]) << 16 | quint32(address[byte + 2]) << 8 |
           quint32(address[byte + 3]);
}

// The IPv4 address an IPv6 address leads to: NAT64's well-known prefix 64:ff9b::/96 and 6to4's 2002::/16.
std::optional<quint32> embeddedIPv4(const Q_IPV6ADDR &address)
{
    static constexpr quint8 kNat64[12] = {0x00, 0x64, 0xff, 0x9b};
    if (std::equal(std::begin(kNat64), std::end(kNat64), std::begin(address.c)))
        return ipv4At(address, 12);
    if (address[0] == 0x20 && address[1] == 0x02)
        return ipv4At(address, 2);
    return std::nullopt;
}

QMutex s_interfacesLock;
std::function<QList<QNetworkAddressEntry>()> s_interfaces;

QList<QNetworkAddressEntry> interfaceAddresses()
{
    {
        QMutexLocker lock(&s_interfacesLock);
        if (s_interfaces)
            return s_interfaces();
    }
    QList<QNetworkAddressEntry> entries;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces())
        entries += interface.addressEntries();
    return entries;
}

// Shorter prefixes on an interface are no local network but a setting gone wrong: taken, they would refuse much of
// the Internet.
constexpr int kWidestIPv4Network = 8;
constexpr int kWidestIPv6Network = 32;

// One of this machine's own addresses, or one on a network an interface of it is on (the router, the printer, the
// neighbours' machines).
bool isOfThisMachine(const QHostAddress &address)
{
    const QHostAddress plain(address.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress(address.toIPv6Address())
                                                                                 : address);
    const bool v6 = plain.protocol() == QAbstractSocket::IPv6Protocol;
    const QList<QNetworkAddressEntry> entries = interfaceAddresses();
    return std::any_of(entries.cbegin(), entries.cend(), [&](const QNetworkAddressEntry &entry) {
        const QHostAddress own(entry.ip().protocol() == QAbstractSocket::IPv6Protocol
                                   ? QHostAddress(entry.ip().toIPv6Address())
                                   : entry.ip());
        if (own.protocol() != plain.protocol())
            return false;
        const int prefix = entry.prefixLength();
        return own == plain ||
               (prefix >= (v6 ? kWidestIPv6Network : kWidestIPv4Network) && plain.isInSubnet(own, prefix));
    });
}

} // namespace

void OutsideAddress::setInterfaceAddresses(std::function<QList<QNetworkAddressEntry>()> source)
{
    QMutexLocker lock(&s_interfacesLock);
    s_interfaces = std::move(source);
}

bool OutsideAddress::Policy::allows(const QHostAddress &address, quint16 port) const
{
    if (anyHost || isOutside(address))
        return true;
    for (const auto &[allowed, allowedPort] : alsoAllowed)
        if (allowed.isEqual(address, QHostAddress::TolerantConversion) && allowedPort == port)
            return true;
    return false;
}

bool OutsideAddress::isWebAddress(const QUrl &url, QString *why)
{
    const auto fail = [&](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return fail(qv::localize(QStringLiteral("%1 is no web address")).arg(url.toDisplayString()));
    if (url.host().isEmpty())
        return fail(qv::localize(QStringLiteral("%1 names no host")).arg(url.toDisplayString()));
    // A password handed along from outside would go to whoever answers.
    if (!url.userInfo().isEmpty())
        return fail(
            qv::localize(QStringLiteral("%1 carries a user name")).arg(url.toDisplayString(QUrl::RemoveUserInfo)));
    return true;
}

bool OutsideAddress::isOutside(const QHostAddress &address)
{
    if (address.isNull())
        return false;
    bool v4 = false;
    const quint32 ipv4 = address.toIPv4Address(&v4); // an IPv4-mapped IPv6 address too
    if (v4)
        return !isInsideIPv4(ipv4) && !isOfThisMachine(QHostAddress(ipv4));
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    if (const std::optional<quint32> embedded = embeddedIPv4(bytes))
        return isOutside(QHostAddress(*embedded));
    if (!startsWith(bytes, kGlobalIPv6) ||
        std::any_of(std::begin(kInsideGlobalIPv6), std::end(kInsideGlobalIPv6),
                    [&](const IPv6Range &range) { return startsWith(bytes, range); }))
        return false;
    return !isOfThisMachine(address);
}

bool OutsideAddress::spellsOutside(const QUrl &url, const Policy &policy, QString *why)
{
    if (!isWebAddress(url, why))
        return false;
    if (policy.anyHost)
        return true;
    const QString host = url.host().toLower();
    QString name = host;
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    const QHostAddress address(host);
    const bool inside = address.isNull()
                            ? name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost"))
                            : !policy.allows(address, portOf(url));
    if (inside && why)
        *why = qv::localize(QStringLiteral("%1 is an address of this machine or its local network"))
                   .arg(url.toDisplayString());
    return !inside;
}

std::optional<QHostAddress> OutsideAddress::resolve(const QUrl &url, const Policy &policy, QString *why)
{
    QVAssertNotMainThread();
    if (!spellsOutside(url, policy, why))
        return std::nullopt;
    if (policy.anyHost)
        return QHostAddress();
    const QHostAddress literal(url.host());
    if (!literal.isNull())
        return literal;
    const QHostInfo info = QHostInfo::fromName(url.host());
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        if (why)
            *why = qv::localize(QStringLiteral("The host of %1 cannot be found: %2"))
                       .arg(url.toDisplayString(), info.errorString());
        return std::nullopt;
    }
    // Every address the name has: which one a connection would take is not ours to know.
    for (const QHostAddress &address : info.addresses()) {
        if (!policy.allows(address, portOf(url))) {
            if (why)
                *why = qv::localize(QStringLiteral("%1 leads to %2, an address of this machine or its local network"))
                           .arg(url.toDisplayString(), address.toString());
            return std::nullopt;
        }
    }
    return info.addresses().constFirst();
}
