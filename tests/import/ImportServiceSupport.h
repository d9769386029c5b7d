#pragma once
// For tests that go through the library's import service: the service registered before the library opens and
// started as the window starts it, and a wait until its queue has drained and the main thread has saved.

#include "tests/support/ImportTestSupport.h"

#include "import/QVImport.h"

namespace importtest {

class ImportServiceTest : public ImportTest {
protected:
    void SetUp() override
    {
        QVImport::registerService();
        ImportTest::SetUp();
        start();
    }
    void TearDown() override
    {
        ImportTest::TearDown();
        LibraryServices::registerMaker(LibraryServices::Role::Import, {});
    }
    QVImport *service() const { return m_library ? qobject_cast<QVImport *>(m_library->importService()) : nullptr; }
    void start()
    {
        ASSERT_TRUE(service());
        service()->configure();
        service()->kickOffImports();
        drain();
    }
    // Until the queue is empty, its hops to the main thread have run and the main context has no changes.
    void drain()
    {
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return !service()->importQueue().isSuspended() && service()->importQueue().operationCount() == 0; },
            300000));
        // The operations handed their saves to the main context before they ended: taken in here.
        QCoreApplication::sendPostedEvents();
        testsupport::waitUntil([&] { return !m_library->moc()->hasChanges(); });
    }
    // Opens another library (closing the open one) with its service started.
    void reopen(const QString &name)
    {
        const QString path = packagePath(name);
        m_library = open(QFileInfo::exists(path) ? QUrl::fromLocalFile(path) : create(name));
        ASSERT_TRUE(m_library);
        start();
    }
    DocumentEntity *documentWithUid(const QString &uid) const
    {
        const auto found =
            qv::fetchWithMOC<DocumentEntity>(*m_library->moc(), QVPredicate::parse(QStringLiteral("uid == %@"), {uid}));
        return found && !found->isEmpty() ? found->constFirst() : nullptr;
    }
};

} // namespace importtest
