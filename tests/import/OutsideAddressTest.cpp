// Which web addresses an item from outside may be fetched from: told by spelling where that is enough, by the
// addresses a name resolves to otherwise, and again for every redirect; the connection goes to the address checked.

#include "ImportTestSupport.h"
#include "LocalHttpServer.h"

#include "import/OutsideAddress.h"
#include "import/WebFetch.h"

#include <QHostInfo>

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
        {"http://[2001:db8::1]/", true},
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
