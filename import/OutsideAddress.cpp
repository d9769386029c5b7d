#include "import/OutsideAddress.h"

#include "kit/Assert.h"

#include <QHostInfo>

namespace {

quint16 portOf(const QUrl &url)
{
    return quint16(url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
}

bool isInsideIPv4(quint32 a)
{
    return (a >> 24) == 0          // "this network", 0.0.0.0 reaches this machine
           || (a >> 24) == 127     // loopback
           || (a >> 24) == 10      // private
           || (a >> 20) == 0xac1   // 172.16/12, private
           || (a >> 16) == 0xc0a8  // 192.168/16, private
           || (a >> 16) == 0xa9fe; // 169.254/16, link-local
}

} // namespace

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
        return fail(QStringLiteral("%1 is no web address").arg(url.toDisplayString()));
    if (url.host().isEmpty())
        return fail(QStringLiteral("%1 names no host").arg(url.toDisplayString()));
    // A password handed along from outside would go to whoever answers.
    if (!url.userInfo().isEmpty())
        return fail(QStringLiteral("%1 carries a user name").arg(url.toDisplayString(QUrl::RemoveUserInfo)));
    return true;
}

bool OutsideAddress::isOutside(const QHostAddress &address)
{
    if (address.isNull())
        return false;
    bool v4 = false;
    const quint32 ipv4 = address.toIPv4Address(&v4); // an IPv4-mapped IPv6 address too
    if (v4)
        return !isInsideIPv4(ipv4);
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    bool unspecified = true;
    for (int i = 0; i < 15; ++i)
        unspecified = unspecified && bytes[i] == 0;
    if (unspecified && (bytes[15] == 0 || bytes[15] == 1)) // :: and ::1
        return false;
    if ((bytes[0] & 0xfe) == 0xfc) // fc00::/7, unique local
        return false;
    if (bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80) // fe80::/10, link-local
        return false;
    return true;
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
        *why = QStringLiteral("%1 is an address of this machine or its local network").arg(url.toDisplayString());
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
            *why = QStringLiteral("The host of %1 cannot be found: %2").arg(url.toDisplayString(), info.errorString());
        return std::nullopt;
    }
    // Every address the name has: which one a connection would take is not ours to know.
    for (const QHostAddress &address : info.addresses()) {
        if (!policy.allows(address, portOf(url))) {
            if (why)
                *why = QStringLiteral("%1 leads to %2, an address of this machine or its local network")
                           .arg(url.toDisplayString(), address.toString());
            return std::nullopt;
        }
    }
    return info.addresses().constFirst();
}
