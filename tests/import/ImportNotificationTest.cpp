// What a finished batch tells the user on the desktop, seen by a fake notification server on a session bus of the
// test's own: a watched folder's batch always, a batch the user started only while the user is elsewhere, and a
// click on the notification hands back the document's uid.
#include "tests/support/FakeNotificationServer.h"
#include "tests/support/ImportTestSupport.h"

#include "import/QVImport.h"
#include "import/QVSources.h"

#include "platform/usernotify/QVUserNotificationCenter.h"

#include <QSignalSpy>

using namespace importtest;

namespace {

class ImportNotificationTest : public ImportTest {
protected:
    void SetUp() override
    {
        QVImport::registerService();
        QVSources::registerService();
        ImportTest::SetUp();
        // The desktop's own road, over the private bus.
        QVUserNotificationCenter::setDefaultCenter(nullptr);
        ASSERT_TRUE(m_server.start()) << "run under dbus-run-session";
        QVImport::setApplicationActiveCheck([this] { return m_active; });
        import()->configure();
        import()->kickOffImports();
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return import()->importQueue().maxConcurrentOperationCount() == 8; }, 60000));
    }
    void TearDown() override
    {
        QVImport::setApplicationActiveCheck({});
        ImportTest::TearDown();
        m_server.stop();
        LibraryServices::registerMaker(LibraryServices::Role::Import, {});
        LibraryServices::registerMaker(LibraryServices::Role::Sources, {});
    }
    QVImport *import() const { return qobject_cast<QVImport *>(m_library->importService()); }
    QVSources *sources() const { return qobject_cast<QVSources *>(m_library->service(LibraryServices::Role::Sources)); }
    // Imports the files as one batch the user started and waits for its end.
    void importByHand(const QStringList &paths)
    {
        bool done = false;
        import()->importFiles(QVariantList(paths.cbegin(), paths.cend()), nullptr, [&] { done = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, 120000));
}

FakeNotificationServer m_server;
bool m_active = true;
}; // namespace

TEST_F(ImportNotificationTest, WatchedFolderBatchesAlwaysAndHandMadeOnesOnlyWhileAway)
{
    const QString inbox = m_dir.filePath(QStringLiteral("Inbox"));
    QDir().mkpath(inbox);
    writeTextPDF(inbox + QStringLiteral("/a.pdf"), QStringList(invoiceLines()) << QStringLiteral("a"));
    writeTextPDF(inbox + QStringLiteral("/b.pdf"), QStringList(invoiceLines()) << QStringLiteral("b"));
    ASSERT_TRUE(sources()->addTrackedFolder(inbox, true));
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_server.received.size() == 1; }, 120000));
    EXPECT_EQ(m_server.received[0].summary, QStringLiteral("2 documents imported"));
    EXPECT_EQ(m_server.received[0].body, QStringLiteral("From tracker: Inbox"));
    EXPECT_TRUE(m_server.received[0].hints.contains(QStringLiteral("image-data")));

    // The user is at work in the program: a batch of their own needs no notification.
    writeTextPDF(item(QStringLiteral("c.pdf")), QStringList(invoiceLines()) << QStringLiteral("c"));
    importByHand({item(QStringLiteral("c.pdf"))});
    testsupport::waitUntil([] { return false; }, 500);
    EXPECT_EQ(m_server.received.size(), 1);

    // Away: one document is named by its title, date and amount, and a click selects it.
    m_active = false;
    auto *center = QVUserNotificationCenter::defaultCenter();
    QSignalSpy clicked(center, &QVUserNotificationCenter::activated);
    writeTextPDF(item(QStringLiteral("d.pdf")), QStringList(invoiceLines()) << QStringLiteral("d"));
    importByHand({item(QStringLiteral("d.pdf"))});
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_server.received.size() == 2; }));
    // The newest batch's document.
    const auto groupDate = [](DocumentEntity *doc) {
        return doc->value(QStringLiteral("importGroupDate")).toDateTime();
    };
    DocumentEntity *document = nullptr;
    for (DocumentEntity *candidate : documents())
        if (!document || groupDate(candidate) > groupDate(document))
            document = candidate;
    ASSERT_TRUE(document);
    const auto &got = m_server.received[1];
    EXPECT_EQ(got.summary, document->title());
    EXPECT_EQ(got.body, QStringLiteral("%1: %2").arg(document->dateString(), document->grossWithCurrencyString()));
    EXPECT_TRUE(got.body.contains(QStringLiteral("119")));
    testsupport::waitUntil([] { return false; }, 100);
    m_server.click(got.id);
    ASSERT_TRUE(testsupport::waitUntil([&] { return clicked.size() == 1; }));
    EXPECT_EQ(clicked[0][0].toMap().value(QStringLiteral("uid")).toString(), document->uid());
}

} // namespace
