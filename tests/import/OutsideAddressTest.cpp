// Which web addresses an item from outside may be fetched from: told by spelling where that is enough, by the
// addresses a name resolves to otherwise, and again for every redirect; the connection goes to the address checked.

#include "tests/support/ImportTestSupport.h"
#include "tests/support/LocalHttpServer.h"

#include "import/OutsideAddress.h"
#include "import/WebFetch.h"

#include <QHostInfo>
#include <QNetworkInterface>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// The download on a thread of its own, as the import runs it, while the main loop serves the test's servers.
std::optional<QByteArray> fetchOff(const QUrl &url, const OutsideAddress::Policy &policy, QString *error)
{
    std::optional<QByteArray> body;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        body = WebFetch::fetch(url, error, policy, 20000);
        done = true;
    });
    testsupport::waitUntil([&] { return done.load(); }, 30000);
    worker.join();
    return body;
}

// This machine's name, when it resolves to a loopback address here (it does on Debian's /etc/hosts).
QString loopbackName()
{
    const QString name = QHostInfo::localHostName();
    const QHostInfo resolved = QHostInfo::fromName(name);
    return !resolved.addresses().isEmpty() && resolved.addresses().constFirst().isLoopback() ? name : QString();
}

} // namespace

TEST(OutsideAddress, TheSpellingRefusesThisMachineItsNetworkAndPasswords)
{
    const struct {
        const char *address;
        bool taken;
    } cases[] = {
        {"https://example.org/invoice.pdf", true},
        {"http://shop.example.com:8080/r?id=1", true},
        {"http://172.32.0.1/", true},
        {"http://8.8.8.8/", true},
        {"http://100.63.255.255/", true},
        {"http://100.128.0.1/", true},
        {"http://[2a00:1450:4001::1]/", true},
        {"http://[64:ff9b::808:808]/", true},
        {"http://[2002:808:808::1]/", true},
        {"http://[2620:4f:8000::1]/", true},
        {"http://localhost/admin", false},
        {"http://api.localhost/", false},
        {"http://localhost./", false},
        {"http://127.0.0.1:631/", false},
        {"http://127.8.9.10/", false},
        {"http://[::1]/", false},
        {"http://0.0.0.0/", false},
        {"http://[::]/", false},
        {"http://169.254.169.254/latest/meta-data", false},
        {"http://10.0.0.1/", false},
        {"http://172.16.0.1/", false},
        {"http://172.31.255.255/", false},
        {"http://192.168.178.1/", false},
        {"http://[fd12:3456::1]/", false},
        {"http://[fe80::1]/", false},
        {"http://[::ffff:192.168.0.1]/", false},
        {"http://[::ffff:127.0.0.1]/", false},
        {"http://100.64.0.1/", false},
        {"http://100.127.255.254/", false},
        {"http://192.0.0.8/", false},
        {"http://192.0.2.1/", false},
        {"http://198.18.0.1/", false},
        {"http://198.51.100.7/", false},
        {"http://203.0.113.7/", false},
        {"http://192.88.99.1/", false},
        {"http://224.0.0.251/", false},
        {"http://239.255.255.250/", false},
        {"http://240.0.0.1/", false},
        {"http://255.255.255.255/", false},
        {"http://[fec0::1]/", false},
        {"http://[ff02::1]/", false},
        {"http://[100::1]/", false},
        {"http://[::127.0.0.1]/", false},
        {"http://[64:ff9b::a00:1]/", false},
        {"http://[64:ff9b::7f00:1]/", false},
        {"http://[64:ff9b:1::a00:1]/", false},
        {"http://[2002:c0a8:101::1]/", false},
        {"http://[2002:7f00:1::]/", false},
        {"http://[2001::1]/", false},
        {"http://[2001:db8::1]/", false},
        {"http://[3fff::1]/", false},
        {"https://user:secret@example.org/a.pdf", false},
        {"https://token@example.org/a.pdf", false},
        {"ftp://example.org/a.pdf", false},
        {"file:///etc/passwd", false},
    };
    for (const auto &c : cases) {
        QString why;
        const QUrl url(QString::fromLatin1(c.address), QUrl::StrictMode);
        EXPECT_EQ(OutsideAddress::spellsOutside(url, OutsideAddress::Policy::outsideOnly(), &why), c.taken)
            << c.address;
        EXPECT_EQ(why.isEmpty(), c.taken) << c.address << ": a refusal says why";
    }
    // What the user hands in themselves may name any host; a password still goes nowhere.
    EXPECT_TRUE(OutsideAddress::spellsOutside(QUrl(u"http://192.168.178.1/"_s), OutsideAddress::Policy::everyHost()));
    EXPECT_FALSE(
        OutsideAddress::spellsOutside(QUrl(u"http://u:p@192.168.178.1/"_s), OutsideAddress::Policy::everyHost()));
}

// A machine on a network of public addresses: its own addresses, its neighbours on the networks of its interfaces and
// the IPv6 forms that lead to them are refused; a wide prefix set by mistake does not refuse the Internet.
TEST(OutsideAddress, ThisMachinesAddressesAndTheirNetworksAreRefused)
{
    const auto entry = [](const char *address, int prefix) {
        QNetworkAddressEntry made;
        made.setIp(QHostAddress(QString::fromLatin1(address)));
        made.setPrefixLength(prefix);
        return made;
    };
    OutsideAddress::setInterfaceAddresses([&] {
        return QList<QNetworkAddressEntry>{entry("81.2.3.4", 24), entry("2a01:4f8:1:2::5", 64), entry("5.6.7.8", 0),
                                           entry("2a02::1", 8)};
    });
    const struct {
        const char *address;
        bool taken;
    } cases[] = {
        {"http://81.2.3.4/", false},
        {"http://81.2.3.200/", false},
        {"http://81.2.3.255/", false},
        {"http://[::ffff:81.2.3.4]/", false},
        {"http://[64:ff9b::5102:304]/", false},
        {"http://[2002:5102:304::1]/", false},
        {"http://[2a01:4f8:1:2::5]/", false},
        {"http://[2a01:4f8:1:2::99]/", false},
        {"http://81.2.4.1/", true},
        {"http://[2a01:4f8:1:3::1]/", true},
        {"http://5.6.7.8/", false},
        {"http://8.8.8.8/", true},
        {"http://[2a02::1]/", false},
        {"http://[2a03::1]/", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            OutsideAddress::spellsOutside(QUrl(QString::fromLatin1(c.address)), OutsideAddress::Policy::outsideOnly()),
            c.taken)
            << c.address;
    OutsideAddress::setInterfaceAddresses({});
}

// A service on every address of this machine: reached by each of them when the test lets it through, and by none of
// them (nor by 100.64.0.1, a carrier's network) from outside.
TEST(OutsideAddress, NoConnectionGoesToAnAddressOfThisMachine)
{
    testsupport::LocalHttpServer server(QHostAddress::Any);
    server.answers.insert(u"/x.pdf"_s, {200, "%PDF-1.4 served"});
    QList<QUrl> addresses;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (!address.scopeId().isEmpty()) // a link-local address names its interface, which a URL cannot
            continue;
        QUrl url(u"http://host/x.pdf"_s);
        url.setHost(address.toString());
        url.setPort(server.port());
        addresses.append(url);
    }
    ASSERT_FALSE(addresses.isEmpty());
    for (const QUrl &url : std::as_const(addresses)) {
        QString error;
        const int before = server.connections;
        OutsideAddress::Policy local;
        local.alsoAllowed.append({QHostAddress(url.host()), server.port()});
        EXPECT_EQ(fetchOff(url, local, &error), QByteArray("%PDF-1.4 served"))
            << qPrintable(url.toString()) << ": " << qPrintable(error);
        EXPECT_GT(server.connections, before) << qPrintable(url.toString());
    }
    const int reached = server.connections;
    addresses.append(QUrl(u"http://100.64.0.1:%1/x.pdf"_s.arg(server.port())));
    for (const QUrl &url : std::as_const(addresses)) {
        QString error;
        EXPECT_FALSE(fetchOff(url, OutsideAddress::Policy::outsideOnly(), &error)) << qPrintable(url.toString());
        EXPECT_TRUE(error.contains(u"this machine or its local network"_s)) << qPrintable(error);
    }
    EXPECT_EQ(server.connections, reached);
}

// The test's server on 127.0.0.1 is let through by the policy handed in, and nothing else of this machine: neither a
// name that resolves to it, nor another port a redirect leads to.
TEST(OutsideAddress, NamesAreResolvedAndEveryRedirectIsCheckedAgain)
{
    testsupport::LocalHttpServer server;
    testsupport::LocalHttpServer other;
    server.answers.insert(u"/x.pdf"_s, {200, "%PDF-1.4 allowed"});
    server.redirects.insert(u"/away"_s, other.address().toString() + u"/secret"_s);
    server.redirects.insert(u"/back"_s, u"/x.pdf"_s);
    other.answers.insert(u"/secret"_s, {200, "%PDF-1.4 secret"});
    const OutsideAddress::Policy local = importtest::alsoFrom(server.address());
    QString error;
    const auto back = fetchOff(QUrl(server.address().toString() + u"/back"_s), local, &error);
    EXPECT_EQ(back.value_or("(none)"), QByteArray("%PDF-1.4 allowed")) << qPrintable(error);
    EXPECT_FALSE(fetchOff(QUrl(server.address().toString() + u"/away"_s), local, &error));
    EXPECT_TRUE(error.contains(u"this machine or its local network"_s)) << qPrintable(error);
    EXPECT_TRUE(other.requests.isEmpty());
    EXPECT_FALSE(
        fetchOff(QUrl(server.address().toString() + u"/x.pdf"_s), OutsideAddress::Policy::outsideOnly(), &error));

    const QString name = loopbackName();
    if (name.isEmpty())
        GTEST_SKIP() << "this machine's name does not resolve to a loopback address here";
    const QUrl byName(u"http://%1:%2/x.pdf"_s.arg(name).arg(other.address().port()));
    EXPECT_FALSE(fetchOff(byName, OutsideAddress::Policy::outsideOnly(), &error));
    EXPECT_TRUE(error.contains(u"leads to 127."_s)) << qPrintable(error);
    EXPECT_TRUE(other.requests.isEmpty());
    // Let through by address and port: the connection goes to the address checked, the name still asked for.
    server.hosts.clear();
    const QUrl allowed(u"http://%1:%2/x.pdf"_s.arg(name).arg(server.address().port()));
    EXPECT_EQ(fetchOff(allowed, local, &error), QByteArray("%PDF-1.4 allowed")) << qPrintable(error);
    EXPECT_EQ(server.hosts, QStringList{u"%1:%2"_s.arg(name).arg(server.address().port())});
}
