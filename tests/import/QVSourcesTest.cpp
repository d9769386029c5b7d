// Watched folders on a real library and real folders: which folder claims a changed file, a folder added with and
// without its present files, files arriving later in a batch naming their folder (hidden ones and a sibling's not),
// a folder that goes away and comes back, and folders kept through a restart; a folder the store names that was not
// set up here, or is paused, not started (in the program and through the tool) until the user starts it, and the
// folders of the user's library from before the record kept running.
#include "tests/support/ImportTestSupport.h"

#include "import/QVImport.h"
#include "import/QVSources.h"

#include "model/ManagedObjectKit.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloSettings.h"
#include "model/SourceEntity.h"

#include "platform/defaults/QVUserDefaults.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/trash/QVTrash.h"

#include "kit/NativePath.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>

#include <fcntl.h>

using namespace importtest;

namespace {

TEST(SourcesClaim, EachPathGoesToTheDeepestFolderItLiesIn)
{
    const QStringList folders{QStringLiteral("/data/B"), QStringLiteral("/data/BC"), QStringLiteral("/data/B/in"),
                              QStringLiteral("/")};
    struct Case {
        const char *name;
        QString path;
        QString owner; // "" when no folder claims it
    };
    const QList<Case> cases{
        {"a file of B", QStringLiteral("/data/B/a.pdf"), QStringLiteral("/data/B")},
        {"a sibling with a longer name", QStringLiteral("/data/BC/a.pdf"), QStringLiteral("/data/BC")},
        {"a nested folder wins", QStringLiteral("/data/B/in/x/a.pdf"), QStringLiteral("/data/B/in")},
        {"a folder whose name starts like a nested one", QStringLiteral("/data/B/inbox/a.pdf"),
         QStringLiteral("/data/B")},
        {"the root folder takes the rest", QStringLiteral("/tmp/a.pdf"), QStringLiteral("/")},
    };
    for (const Case &c : cases) {
        const auto claimed = QVSources::claimPaths(folders, {c.path});
        EXPECT_EQ(claimed.value(c.owner), QStringList{c.path}) << c.name;
        EXPECT_EQ(claimed.size(), 1) << c.name;
    }
    // Without the root, a path beside every folder, or a folder itself, belongs to none.
    const QStringList noRoot = folders.mid(0, 3);
    EXPECT_TRUE(QVSources::claimPaths(noRoot, {QStringLiteral("/data/Bx.pdf"), QStringLiteral("/data/B")}).isEmpty());
    EXPECT_TRUE(QVSources::claimPaths({QStringLiteral("/data/B")}, {QStringLiteral("/data/BC/a.pdf")}).isEmpty());
}

class SourcesTest : public ImportTest {
protected:
    void SetUp() override
    {
        QVImport::registerService();
        QVSources::registerService();
        ImportTest::SetUp();
        m_token = QVNotificationCenter::defaultCenter().addObserver(
            this, NOTIFICATION_didImportItem, [this](const QVNotification &notification) {
                const auto session = notification.object.toMap()
                                         .value(QStringLiteral("session"))
                                         .value<std::shared_ptr<QVImportSession>>();
                m_imported.append({session ? session->sourceID() : QVManagedObjectID(), session});
            });
    }
    void TearDown() override
    {
        QVNotificationCenter::defaultCenter().removeObserver(m_token);
        ImportTest::TearDown();
        LibraryServices::registerMaker(LibraryServices::Role::Import, {});
        LibraryServices::registerMaker(LibraryServices::Role::Sources, {});
    }
    QVImport *import() const { return qobject_cast<QVImport *>(m_library->importService()); }
    QVSources *sources() const { return qobject_cast<QVSources *>(m_library->service(LibraryServices::Role::Sources)); }
    // As the window does when it first shows: the start-up step starts the watched folders.
    void start()
    {
        import()->configure();
        import()->kickOffImports();
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return import()->importQueue().maxConcurrentOperationCount() == 8; }, 60000));
        settle();
    }
    // Waits until the queue is empty and stays so past the watch latency.
    void settle()
    {
        for (int calm = 0; calm < 3;) {
            testsupport::waitUntil([] { return false; }, FSDirectoryObserverLatency());
            calm = import()->importQueue().operationCount() == 0 ? calm + 1 : 0;
        }
        testsupport::waitUntil([&] { return !m_library->moc()->hasChanges(); });
    }
    static int FSDirectoryObserverLatency() { return 400; }
    QString folder(const QString &name) const
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    void addPDF(const QString &path, const QString &marker)
    {
        writeTextPDF(path, QStringList(invoiceLines()) << marker);
    }
    QList<QVManagedObjectID> importedSources() const
    {
        QList<QVManagedObjectID> ids;
        for (const auto &entry : m_imported)
            ids.append(entry.first);
        return ids;
    }

    quint64 m_token = 0;
    QList<QPair<QVManagedObjectID, std::shared_ptr<QVImportSession>>> m_imported;
};

TEST_F(SourcesTest, FolderAddedWithoutSyncImportsOnlyArrivingVisibleFilesOfItsOwn)
{
    const QString b = folder(QStringLiteral("B"));
    const QString bc = folder(QStringLiteral("BC"));
    addPDF(b + QStringLiteral("/present.pdf"), QStringLiteral("present"));
    start();
    SourceEntity *source = sources()->addTrackedFolder(b, false);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->folderPath(), b);
    EXPECT_EQ(source->title(), QStringLiteral("B"));
    EXPECT_TRUE(source->isActive());
    EXPECT_FALSE(source->deleteAfterImport());
    // The same folder again (written another way) gets no second source.
    EXPECT_EQ(sources()->addTrackedFolder(b + QStringLiteral("/./"), false), source);
    settle();
    EXPECT_TRUE(documents().isEmpty());

    QStringList listed;
    const quint64 listToken = QVNotificationCenter::defaultCenter().addObserver(
        this, NOTIFICATION_willUpdateWatchedFoldersList,
        [&](const QVNotification &notification) { listed += notification.object.toStringList(); });
    addPDF(bc + QStringLiteral("/sibling.pdf"), QStringLiteral("sibling"));
    addPDF(b + QStringLiteral("/.hidden.pdf"), QStringLiteral("hidden"));
    QDir().mkpath(b + QStringLiteral("/.cache"));
    addPDF(b + QStringLiteral("/.cache/inside.pdf"), QStringLiteral("cached"));
    addPDF(b + QStringLiteral("/new.pdf"), QStringLiteral("new"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return documents().size() == 1; }, 60000));
    settle();
    QVNotificationCenter::defaultCenter().removeObserver(listToken);
    EXPECT_EQ(documents().size(), 1);
    EXPECT_EQ(importedSources(), QList<QVManagedObjectID>{source->objectID()});
    EXPECT_EQ(listed, QStringList{b + QStringLiteral("/new.pdf")});
    EXPECT_TRUE(m_presenter.alerts.isEmpty());
}

TEST_F(SourcesTest, TwoFoldersGiveTwoBatchesAndSyncImportsPresentFiles)
{
    const QString b = folder(QStringLiteral("B"));
    const QString bc = folder(QStringLiteral("BC"));
    addPDF(b + QStringLiteral("/one.pdf"), QStringLiteral("one"));
    start();
    SourceEntity *first = sources()->addTrackedFolder(b, true);
    SourceEntity *second = sources()->addTrackedFolder(bc, true);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(testsupport::waitUntil([&] { return documents().size() == 1; }, 60000));
    settle();
    EXPECT_EQ(importedSources(), QList<QVManagedObjectID>{first->objectID()});

    m_imported.clear();
    addPDF(b + QStringLiteral("/two.pdf"), QStringLiteral("two"));
    addPDF(bc + QStringLiteral("/three.pdf"), QStringLiteral("three"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return documents().size() == 3; }, 60000));
    settle();
    ASSERT_EQ(m_imported.size(), 2);
    EXPECT_NE(m_imported[0].second, m_imported[1].second);
    EXPECT_TRUE(importedSources().contains(first->objectID()));
    EXPECT_TRUE(importedSources().contains(second->objectID()));
}

TEST_F(SourcesTest, VanishedFolderIsReportedOnceAndWatchedAgainWhenItReturns)
{
    const QString b = folder(QStringLiteral("Share/B"));
    start();
    SourceEntity *source = sources()->addTrackedFolder(b, false);
    ASSERT_TRUE(source);
    QSignalSpy availability(sources(), &QVSources::folderAvailabilityChanged);
    m_presenter.answers = {QStringLiteral("Continue")};
    // The share goes away (its folder with it).
    ASSERT_TRUE(QDir(b).removeRecursively());
    ASSERT_TRUE(testsupport::waitUntil([&] { return sources()->isFolderMissing(b); }));
    testsupport::waitUntil([] { return false; }, 3 * QVSources::kAvailabilityCheckMs);
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(m_presenter.alerts[0].message, QStringLiteral("Tracked Folder Not Found"));
    EXPECT_TRUE(m_presenter.alerts[0].informativeText.endsWith(b));

    // It comes back holding a file: watched again, and that file is not taken as new.
    QDir().mkpath(b);
    addPDF(b + QStringLiteral("/meanwhile.pdf"), QStringLiteral("meanwhile"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sources()->isFolderMissing(b); }));
    addPDF(b + QStringLiteral("/after.pdf"), QStringLiteral("after"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return documents().size() == 1; }, 60000));
    settle();
    EXPECT_EQ(documents().size(), 1);
    EXPECT_EQ(m_presenter.alerts.size(), 1);
    ASSERT_EQ(availability.size(), 2);
    EXPECT_FALSE(availability[0][1].toBool());
    EXPECT_TRUE(availability[1][1].toBool());
}

TEST_F(SourcesTest, FoldersLiveThroughRestartsAndMissingOnesCanBeRemoved)
{
    const QString kept = folder(QStringLiteral("Kept"));
    const QString gone = folder(QStringLiteral("Gone"));
    start();
    ASSERT_TRUE(sources()->addTrackedFolder(kept, false));
    ASSERT_TRUE(sources()->addTrackedFolder(gone, false));
    settle();
    closeAll();
    ASSERT_TRUE(QDir(gone).removeRecursively());

    m_library = open(QUrl::fromLocalFile(packagePath()));
    ASSERT_TRUE(m_library);
    m_presenter.answers = {QStringLiteral("Remove Tracker")};
    addPDF(kept + QStringLiteral("/while-closed.pdf"), QStringLiteral("closed"));
    start();
    // Start imports the kept folder's files once and asks about the missing one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return documents().size() == 1; }, 60000));
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(sources()->watchedFolders(), QStringList{kept});
    addPDF(kept + QStringLiteral("/later.pdf"), QStringLiteral("later"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return documents().size() == 2; }, 60000));
    settle();
}

TEST_F(SourcesTest, NamesThatAreNotUtf8ArrivingAreImportedAndDeletedWhenAsked)
{
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toLocal8Bit());
    const auto restore = qScopeGuard([] { qunsetenv("XDG_CACHE_HOME"); });
    const QString b = folder(QStringLiteral("B"));
    const QByteArray native = QFile::encodeName(b);
    start();
    SourceEntity *source = sources()->addTrackedFolder(b, false);
    ASSERT_TRUE(source);
    sources()->setDeleteAfterImport(source, true);
    settle();

    // Latin-1 names, which Qt cannot open by their text: one moved in, one written in place by its bytes.
    addPDF(item(QStringLiteral("moved.pdf")), QStringLiteral("moved"));
    const QByteArray moved = renameToBytes(item(QStringLiteral("moved.pdf")), native, "verschoben \xe4.pdf");
    addPDF(item(QStringLiteral("written.pdf")), QStringLiteral("written"));
    const QByteArray written = native + "/geschrieben \xf6.pdf";
    {
        const QByteArray content = readAll(item(QStringLiteral("written.pdf")));
        const int fd = ::open(written.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return documents().size() == 2; }, 60000));
    settle();
    EXPECT_EQ(importedSources(), (QList<QVManagedObjectID>{source->objectID(), source->objectID()}));
    // Deleted after import: the files leave the folder for the Trash by their own paths, which it puts them back to
    // (the stand-ins' paths in the cache, before), and the stand-ins they were read through are gone.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !existsByBytes(moved) && !existsByBytes(written); }));
    const QByteArray trash = QFile::encodeName(QVTrash::homeTrashPath());
    for (const QByteArray &original : {moved, written}) {
        const QByteArray name = original.mid(original.lastIndexOf('/') + 1);
        EXPECT_TRUE(existsByBytes(trash + "/files/" + name)) << name.constData();
        EXPECT_TRUE(readAllByBytes(trash + "/info/" + name + ".trashinfo")
                        .contains("\nPath=" + original.toPercentEncoding("/") + "\n"))
            << name.constData();
    }
    EXPECT_TRUE(testsupport::waitUntil([] {
        return QDir(qv::standInFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
    })) << qPrintable(QDir(qv::standInFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' '));
    EXPECT_TRUE(m_presenter.alerts.isEmpty());
}

TEST_F(SourcesTest, DroppedFolderOffersToWatchItUntilNeverAskAgain)
{
    const QString first = folder(QStringLiteral("Scans"));
    const QString second = folder(QStringLiteral("More"));
    addPDF(first + QStringLiteral("/a.pdf"), QStringLiteral("a"));
    addPDF(second + QStringLiteral("/b.pdf"), QStringLiteral("b"));
    start();
    // "Add Tracker" with "Never ask again" ticked: the folder is watched (its files came with the drop) and no
    // later drop asks.
    m_presenter.answers = {QStringLiteral("Add Tracker")};
    bool offeredTicked = true;
    m_presenter.onAlert = [&offeredTicked](const LibraryPresenter::Alert &alert) {
        offeredTicked = alert.suppressed && *alert.suppressed;
        if (alert.suppressed)
            *alert.suppressed = true;
    };
    bool done = false;
    import()->importFiles(QVariantList{first}, nullptr, [&] { done = true;
});
ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, 120000));
ASSERT_EQ(m_presenter.alerts.size(), 1);
const auto &offer = m_presenter.alerts[0];
EXPECT_EQ(offer.message, QStringLiteral("Add tracked folder"));
EXPECT_EQ(offer.informativeText,
          QStringLiteral("Would you like to automatically import documents that are added to this folder?\n\n") +
              first);
EXPECT_EQ(offer.suppressionTitle, QStringLiteral("Never ask again"));
EXPECT_FALSE(offeredTicked) << "never asking again is the user's choice, not the offer's";
EXPECT_EQ(offer.buttons, (QStringList{QStringLiteral("Add Tracker"), QStringLiteral("Skip")}));
EXPECT_EQ(sources()->watchedFolders(), QStringList{first});
EXPECT_TRUE(m_library->settings()->objectForKey(QStringLiteral("TrackerOff")).toBool());
settle();
EXPECT_EQ(documents().size(), 1);

done = false;
    import()->importFiles(QVariantList{second}, nullptr, [&] { done = true;
    } // namespace
);
ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, 120000));
EXPECT_EQ(m_presenter.alerts.size(), 1);
EXPECT_EQ(sources()->watchedFolders(), QStringList{first});
}

TEST_F(SourcesTest, AWatchedFolderDroppedAgainIsNotOffered)
{
    const QString watched = folder(QStringLiteral("Watched"));
    start();
    ASSERT_TRUE(sources()->addTrackedFolder(watched, false));
    addPDF(watched + QStringLiteral("/a.pdf"), QStringLiteral("a"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return documents().size() == 1; }, 60000));
    settle();
    bool done = false;
    import()->importFiles(QVariantList{watched + QStringLiteral("/")}, nullptr, [&] { done = true;
});
ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, 120000));
// No offer to watch it (an offer is made as the batch is handed over, ahead of its end): only the batch's end, which
// counts the file it skipped as already there.
ASSERT_EQ(m_presenter.alerts.size(), 1);
EXPECT_EQ(m_presenter.alerts.first().message, QStringLiteral("1 file was already in the library and was skipped."));
}

// A store row names a folder of this user's (a package from elsewhere names ~/Documents) with delete-after-import on,
// and a folder set up here is paused in the store: neither is read, at the open or as files arrive, and nothing leaves
// them; the user starts each, asked before files go to the Trash.
TEST_F(SourcesTest, FoldersNotSetUpHereAndPausedOnesWaitForTheUser)
{
    const QString foreign = folder(QStringLiteral("Documents"));
    const QString paused = folder(QStringLiteral("Paused"));
    addPDF(foreign + QStringLiteral("/tax.pdf"), QStringLiteral("tax"));
    addPDF(paused + QStringLiteral("/scan.pdf"), QStringLiteral("scan"));
    start();
    SourceEntity *own = sources()->addTrackedFolder(paused, false);
    ASSERT_TRUE(own);
    sources()->setDeleteAfterImport(own, true);
    own->setActive(false);
    auto *stranger = qv::makeWithMOC<SourceEntity>(*m_library->moc());
    stranger->setFolderPath(foreign);
    stranger->setActive(true);
    stranger->setDeleteAfterImport(true);
    ASSERT_TRUE(m_library->moc()->save());
    closeAll();

    m_library = open(QUrl::fromLocalFile(packagePath()));
    ASSERT_TRUE(m_library);
    start();
    addPDF(foreign + QStringLiteral("/later.pdf"), QStringLiteral("later"));
    addPDF(paused + QStringLiteral("/later.pdf"), QStringLiteral("paused later"));
    settle();
    EXPECT_TRUE(documents().isEmpty());
    EXPECT_TRUE(sources()->watchedFolders().isEmpty());
    EXPECT_TRUE(m_presenter.alerts.isEmpty());
    const auto sourceAt = [&](const QString &path) {
        for (auto *source : qv::fetchWithMOC<SourceEntity>(*m_library->moc()).value_or(QList<SourceEntity *>()))
            if (source->folderPath() == path)
                return source;
        return static_cast<SourceEntity *>(nullptr);
    };
    ASSERT_TRUE(sourceAt(foreign) && sourceAt(paused));
    EXPECT_FALSE(sources()->isRunning(*sourceAt(foreign)));
    EXPECT_FALSE(sources()->isRunning(*sourceAt(paused)));
    EXPECT_TRUE(sourceAt(foreign)->deleteAfterImport()) << "the rows stay as they were";

    // Started, files kept: both imported, neither moved.
    m_presenter.answers = {QStringLiteral("Keep Files")};
    ASSERT_TRUE(sources()->startSource(sourceAt(foreign)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return documents().size() == 2; }, 60000));
    settle();
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(m_presenter.alerts[0].message, QStringLiteral("Move imported files to the Trash?"));
    EXPECT_TRUE(m_presenter.alerts[0].informativeText.contains(foreign));
    EXPECT_TRUE(QFileInfo::exists(foreign + QStringLiteral("/tax.pdf")));
    EXPECT_TRUE(QFileInfo::exists(foreign + QStringLiteral("/later.pdf")));
    EXPECT_EQ(sources()->watchedFolders(), QStringList{foreign});

    // Started, moving confirmed: asked again, though confirmed here before it was paused.
    m_presenter.answers = {QStringLiteral("Move to Trash")};
    ASSERT_TRUE(sources()->startSource(sourceAt(paused)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return documents().size() == 4; }, 60000));
    EXPECT_EQ(m_presenter.alerts.size(), 2);
    EXPECT_TRUE(testsupport::waitUntil([&] { return QDir(paused).isEmpty(QDir::Files); }));
    settle();
}

// The user's library from before the record: the library earlier builds remembered as open last keeps its active
// folders running, asked once before files go to the Trash; another library's folders, and those of a copy of the
// user's, wait.
TEST_F(SourcesTest, TheLibraryOpenBeforeTheRecordKeepsItsFolders)
{
    const QString kept = folder(QStringLiteral("Kept"));
    const QString other = folder(QStringLiteral("Other"));
    // Sources as earlier builds made them: rows of the store alone.
    const auto addRow = [&](const QString &path) {
        auto *source = qv::makeWithMOC<SourceEntity>(*m_library->moc());
        source->setFolderPath(path);
        source->setActive(true);
        source->setDeleteAfterImport(true);
        ASSERT_TRUE(m_library->moc()->save());
    };
    addRow(kept);
    closeAll();
    m_library = open(create(QStringLiteral("Other.ordalo")));
    ASSERT_TRUE(m_library);
    addRow(other);
    closeAll();
    const QString copy = m_dir.filePath(QStringLiteral("Copy.ordalo"));
    int status = -1;
    testsupport::runCommand(QStringLiteral("cp"), {QStringLiteral("-a"), packagePath(), copy}, &status);
    ASSERT_EQ(status, 0);

    // The first run that keeps a record, after a run of an earlier build that had the user's library open.
    ASSERT_TRUE(!QFileInfo::exists(TrackedFolderRecord::path()) || QFile::remove(TrackedFolderRecord::path()));
    auto &defaults = QVUserDefaults::standardUserDefaults();
    defaults.setObjectForKey(QUrl::fromLocalFile(packagePath()).toString(QUrl::FullyEncoded),
                             QVLibraryController::kLastOpenDocumentKey);
    QVSources::registerService();
    const auto openAndStart = [&](const QString &package) {
        closeAll();
        m_library = open(QUrl::fromLocalFile(package));
        ASSERT_TRUE(m_library);
        start();
    };
    ASSERT_NO_FATAL_FAILURE(openAndStart(m_dir.filePath(QStringLiteral("Other.ordalo"))));
    EXPECT_TRUE(sources()->watchedFolders().isEmpty()) << "not the library open before";
    ASSERT_NO_FATAL_FAILURE(openAndStart(copy));
    EXPECT_TRUE(sources()->watchedFolders().isEmpty()) << "a copy is another library";
    m_presenter.answers = {QStringLiteral("Move to Trash")};
    ASSERT_NO_FATAL_FAILURE(openAndStart(packagePath()));
    EXPECT_EQ(sources()->watchedFolders(), QStringList{kept});
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(m_presenter.alerts[0].message, QStringLiteral("Move imported files to the Trash?"));
    addPDF(kept + QStringLiteral("/new.pdf"), QStringLiteral("new"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return documents().size() == 1; }, 60000));
    EXPECT_TRUE(testsupport::waitUntil([&] { return QDir(kept).isEmpty(QDir::Files); }));
    settle();

    // Once taken, it runs at every open without a question.
    ASSERT_NO_FATAL_FAILURE(openAndStart(packagePath()));
    EXPECT_EQ(sources()->watchedFolders(), QStringList{kept});
    EXPECT_EQ(m_presenter.alerts.size(), 1);
}

// Through the tool: a folder set up by another user (another home, its own key) and one of this user's paused in the
// store by hand are not read and keep their files.
TEST_F(SourcesTest, TheToolStartsOnlyFoldersSetUpHereAndNotPaused)
{
    const QString foreign = folder(QStringLiteral("Foreign"));
    const QString paused = folder(QStringLiteral("Paused"));
    const QString empty = folder(QStringLiteral("Empty"));
    closeAll();
    const auto watch = [&](const QString &watched, const QString &home, bool deleting) {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!home.isEmpty())
            environment.insert(QStringLiteral("HOME"), home);
        tool.setProcessEnvironment(environment);
        QStringList arguments{QStringLiteral("watch-import"), packagePath(), watched, QStringLiteral("--for"),
                              QStringLiteral("1")};
        if (deleting)
            arguments.append(QStringLiteral("--delete-after-import"));
        tool.start(qEnvironmentVariable("ORDALO_TOOL"), arguments);
        EXPECT_TRUE(tool.waitForFinished(120000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        const QList<QByteArray> lines = tool.readAllStandardOutput().trimmed().split('\n');
        return QJsonDocument::fromJson(lines.last()).object();
    };
    watch(foreign, folder(QStringLiteral("another home")), true);
    watch(paused, {}, true);
    int status = -1;
    testsupport::runCommand(QStringLiteral("sqlite3"),
                            {packagePath() + QStringLiteral("/Database.sqlite"),
                             QStringLiteral("UPDATE SourceEntity SET active = 0 WHERE folderPath = '%1'").arg(paused)},
                            &status);
    ASSERT_EQ(status, 0);
    addPDF(foreign + QStringLiteral("/a.pdf"), QStringLiteral("a"));
    addPDF(paused + QStringLiteral("/b.pdf"), QStringLiteral("b"));

    const QJsonObject counts = watch(empty, {}, false);
    EXPECT_EQ(counts.value(QStringLiteral("imported")).toInt(-1), 0);
    EXPECT_EQ(counts.value(QStringLiteral("documents")).toInt(-1), 0);
    EXPECT_TRUE(QFileInfo::exists(foreign + QStringLiteral("/a.pdf")));
    EXPECT_TRUE(QFileInfo::exists(paused + QStringLiteral("/b.pdf")));
}

} // namespace
