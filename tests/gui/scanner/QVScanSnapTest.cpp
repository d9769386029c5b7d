// The scan-button integration's decisions, read through a fake of the scanner application's world.

#include "gui/scanner/QVScanSnap.h"

#include <gtest/gtest.h>

namespace {

const QString kOwnPath = QStringLiteral("/opt/ordalo/bin/Ordalo");

// Each query answers true only when its flag is set and the argument is the ScanSnap bundle
// identifier or application folder. Activate and launch requests are recorded in call order.
class FakeEnvironment : public ScanSnapEnvironment {
public:
    bool isApplicationKnown(const QString &identifier) const override { return known && identifier == bundle(); }
    bool isFolder(const QString &path) const override { return folder && path == QVScanSnap::kApplicationFolder; }
    bool isRunning(const QString &identifier) const override { return running && identifier == bundle(); }
    std::optional<QVariantMap> preferences(const QString &domain) const override
    {
        // Preferences exist only for the bundle's own domain. Any other domain gets nullopt, the
        // same as the "no preference domain" case.
        return domain == bundle() ? prefs : std::nullopt;
    }
    QString ownBundlePath() const override { return kOwnPath; }
    bool activateRunning(const QString &) override
    {
        calls.append(QStringLiteral("activate"));
        // Activation succeeds only while the fake is running, so a stopped application makes the
        // caller fall back to launch.
        return running;
    }
    bool launch(const QString &) override
    {
        calls.append(QStringLiteral("launch"));
        return true;
    }
    static QString bundle() { return QVScanSnap::kBundleIdentifier; }

    bool known = false;
    bool folder = false;
    bool running = false;
    std::optional<QVariantMap> prefs;
    QStringList calls;
};

// Wraps entries under "Application List", the key the installer reads its target list from.
QVariantMap listing(const QVariantList &entries)
{
    return {{QStringLiteral("Application List"), entries}};
}

QVariantMap entry(const QString &location, std::optional<int> command)
{
    QVariantMap map{{QStringLiteral("Application Location"), location}};
    // The command is left out for nullopt, so an entry can name the path without a command.
    if (command)
        map.insert(QStringLiteral("Application Command"), *command);
    return map;
}

class ScanSnapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_fake = std::make_shared<FakeEnvironment>();
        // Each test gets a fresh fake with every flag off. TearDown restores nullptr so the
        // default environment is in place for tests that don't install one.
        QVScanSnap::setEnvironment(m_fake);
    }
    void TearDown() override { QVScanSnap::setEnvironment(nullptr); }
    std::shared_ptr<FakeEnvironment> m_fake;
};

TEST_F(ScanSnapTest, InstalledWhenTheDesktopKnowsItOrItsFolderExists)
{
    // With all flags off the manager counts as not installed. Either the folder or the known
    // identifier alone is enough to count it as installed.
    EXPECT_FALSE(QVScanSnap::isScanSnapManagerInstalled());
    m_fake->folder = true;
    EXPECT_TRUE(QVScanSnap::isScanSnapManagerInstalled());
    m_fake->folder = false;
    m_fake->known = true;
    EXPECT_TRUE(QVScanSnap::isScanSnapManagerInstalled());
}

TEST_F(ScanSnapTest, SupportInstallationAndRegistration)
{
    struct Case {
        const char *name;
        bool running;
        std::optional<QVariantMap> prefs;
        bool installable;
        QString error;
        bool registered;
    };
    const QString other = QStringLiteral("/usr/bin/other");
    // Installation is refused when our path is already listed or the application runs. It is
    // registered only when our path is listed with a command. "/opt/ordalo//bin/./Ordalo" counts
    // as our path, so paths match after cleaning. A non-list "Application List" is treated as no
    // entries.
    const QList<Case> cases = {
        {"no preference domain", false, std::nullopt, true, {}, false},
        {"no target list", false, QVariantMap{}, true, {}, false},
        {"other targets only", false, listing({entry(other, 101)}), true, {}, false},
        {"listed with a command", false, listing({entry(other, 101), entry(kOwnPath, 102)}), false,
         QStringLiteral("App is already installed."), true},
        {"listed by an unclean path", false, listing({entry(QStringLiteral("/opt/ordalo//bin/./Ordalo"), 100)}), false,
         QStringLiteral("App is already installed."), true},
        {"listed without a command", false, listing({entry(kOwnPath, std::nullopt)}), false,
         QStringLiteral("App is already installed."), false},
        {"the application runs", true, listing({}), false,
         QStringLiteral("Please quit ScanSnap Manager app to continue installation."), false},
        {"a damaged list",
         false,
         QVariantMap{{QStringLiteral("Application List"), QStringLiteral("x")}},
         true,
         {},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_fake->running = c.running;
        m_fake->prefs = c.prefs;
        QVError error;
        EXPECT_EQ(QVScanSnap::installScanSnapSupport(&error), c.installable);
        EXPECT_EQ(error.localizedDescription(), c.error);
        // Every refusal carries code 999 in the "com.morvask.error" domain. An installable case
        // leaves the error invalid with an empty description.
        if (error.isValid()) {
            EXPECT_EQ(error.code(), 999);
            EXPECT_EQ(error.domain(), QStringLiteral("com.morvask.error"));
        }
        EXPECT_EQ(QVScanSnap::isScanSnapOrdaloServiceInstalled(), c.registered);
    }
}

TEST_F(ScanSnapTest, ActivationBringsTheRunningOneForwardElseStartsIt)
{
    m_fake->running = true;
    EXPECT_TRUE(QVScanSnap::activateScanSnap());
    // While the application runs, only activate is asked for.
    EXPECT_EQ(m_fake->calls, QStringList{QStringLiteral("activate")});
    m_fake->running = false;
    m_fake->calls.clear();
    EXPECT_TRUE(QVScanSnap::activateScanSnap());
    // When activation fails, launch follows, and the result is still true because the fake's
    // launch succeeds.
    EXPECT_EQ(m_fake->calls, (QStringList{QStringLiteral("activate"), QStringLiteral("launch")}));
}

TEST(ScanSnapDefault, OnThisDesktopTheApplicationIsAbsent)
{
    // Without an injected environment, the default answers every query as absent, so installation
    // is allowed and activation fails.
    QVScanSnap::setEnvironment(nullptr);
    EXPECT_FALSE(QVScanSnap::isScanSnapManagerInstalled());
    EXPECT_FALSE(QVScanSnap::isScanSnapOrdaloServiceInstalled());
    EXPECT_FALSE(QVScanSnap::activateScanSnap());
    EXPECT_TRUE(QVScanSnap::installScanSnapSupport());
}

} // namespace
