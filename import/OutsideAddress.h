#pragma once
// Whether a web address handed in from outside the user's own hands (an import package, an import list, a pending
// item left in a library) may be fetched: only from hosts outside this machine and its local networks, told by the
// addresses the host name resolves to, never by its spelling alone, and again for every redirect. The one check of
// every road that fetches such an address.
//
// The spelling check needs no network and may run anywhere; resolving waits for the resolver and never runs on the
// main thread (the import runs it on its own thread, right before the download).

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class OutsideAddress {
public:
    // Which hosts an item may be fetched from: those outside this machine and its local networks (the default),
    // every host (an address the user handed in themselves, by a paste or a drop), or the outside ones and a few
    // origins of this machine given by address and port (tests hand in their local server so).
    struct Policy {
        bool anyHost = false;
        QList<QPair<QHostAddress, quint16>> alsoAllowed;

        static Policy outsideOnly() { return {}; }
        static Policy everyHost() { return {true, {}}; }
        bool allows(const QHostAddress &address, quint16 port) const;
    };

    // An http or https address with a host and no user name or password.
    static bool isWebAddress(const QUrl &url, QString *why = nullptr);
    // Whether the address lies outside this machine and its local networks: none of this machine's interfaces'
    // addresses nor on the network of one of them, and none of the special-purpose ranges that reach this machine,
    // a local network or nothing on the Internet (loopback, unspecified, link-local, private, 100.64/10, multicast,
    // broadcast, documentation, benchmarking, IPv6 unique and site local, anything outside 2000::/3), nor an
    // IPv4-mapped, NAT64 (64:ff9b::/96) or 6to4 (2002::/16) address that carries such an IPv4 address. Asks the system
    // for its interfaces when the ranges alone do not refuse the address.
    static bool isOutside(const QHostAddress &address);
    // What the spelling alone tells: a web address whose host is not "localhost" (or below it) and, when it is an
    // address, one the policy allows. Names still have to be resolved (resolve).
    static bool spellsOutside(const QUrl &url, const Policy &policy, QString *why = nullptr);
    // The address to connect to for the URL: its host resolved, refused (nothing, with why) when any of its
    // addresses is one the policy does not allow. With a policy for any host the URL is not looked at beyond its
    // spelling as a web address, and the answer is a null address (connect by name). Blocks; never on the main
    // thread.
    static std::optional<QHostAddress> resolve(const QUrl &url, const Policy &policy, QString *why = nullptr);

    // Where the check reads this machine's addresses and their networks from: the system's interfaces (none set), or
    // a machine a test describes. Any thread.
    static void setInterfaceAddresses(std::function<QList<QNetworkAddressEntry>()> source);
};
