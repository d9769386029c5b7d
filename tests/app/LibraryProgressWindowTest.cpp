// The window a library shows while a new build backs up and changes its store before the library window exists:
// shown at once with the library's name and what happens, the program's loop turning meanwhile, gone once the
// library opened; closed by the user, the program quits and the open stops without touching the store.

#include "../model/LibraryTestSupport.h"

#include "app/LibraryProgressWindow.h"

#include "model/DocumentEntity.h"
#include "model/QVCoreData.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWindow>

using librarytest::LibraryTest;

namespace {

class LibraryProgressWindowTest : public LibraryTest {
protected:
    void SetUp() override
    {
        QVLibrary::setStoreCheckInBackgroundFrom(0);
        LibraryProgressWindow::install();
    }
    void TearDown() override
    {
        LibraryTest::TearDown();
        LibraryWindowHooks::setProgressNoteFactory({});
        QVLibrary::setStoreCheckInBackgroundFrom(8 * 1024 * 1024);
    }
    QString store() const { return packagePath() + QStringLiteral("/Database.sqlite"); }
    QString shell(const QString &sql)
    {
        return QString::fromUtf8(testsupport::runCommand(QStringLiteral("sqlite3"), {store(), sql})).trimmed();
    }
    // A library of one document whose store this build changes as it opens it, of 32 MiB.
    QUrl makeOlder()
    {
        const QUrl url = create();
        auto *library = open(url);
        EXPECT_TRUE(library);
        if (library) {
            static_cast<DocumentEntity *>(library->moc()->insertObject(DocumentEntity::entityName()))
                ->setName(QStringLiteral("RE-1"));
            library->saveDocument();
        }
        closeAll();
        shell(QStringLiteral("UPDATE Z_METADATA SET value = 'older' WHERE key = 'versionHash'"));
        // Large enough for the copy to last several turns of the loop.
        shell(
            QStringLiteral("CREATE TABLE Padding (x); INSERT INTO Padding SELECT randomblob(4194304) FROM (WITH "
                           "RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8) SELECT i FROM n)"));
        return url;
    }
    static LibraryProgressWindow *shownWindow()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<LibraryProgressWindow *>(widget); window && window->isVisible())
                return window;
        return nullptr;
    }
    // Opens for a window inside the program's loop, `whileShown` asked at each turn while the window shows.
    QVOrdaloLibrary *openWatching(const QUrl &url, const std::function<void(LibraryProgressWindow *)> &whileShown)
    {
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto *window = shownWindow())
                whileShown(window);
        });
        watch.start(1);
        return openInMainLoop(url);
    }
};

} // namespace

TEST_F(LibraryProgressWindowTest, ShowsWhatHappensWhileTheStoreIsBackedUpAndChangedAndGoesOnceTheLibraryOpened)
{
    const QUrl url = makeOlder();
    QVOrdaloLibrary::setBundleVersion(QStringLiteral("970"));
    QStringList seen;
    QString name;
    const QString picture = qEnvironmentVariable("ORDALO_PROGRESS_PICTURE");
    auto *library = openWatching(url, [&](LibraryProgressWindow *window) {
        if (!seen.contains(window->text()))
            seen.append(window->text());
        name = window->findChild<QLabel *>(QStringLiteral("nameLabel"))->text();
        if (!picture.isEmpty() && seen.size() == 1)
            window->grab().save(picture);
    });
    ASSERT_TRUE(library);
    EXPECT_EQ(name, QStringLiteral("Books"));
    // Each step is seen while it runs unless it ended within a turn of the loop; the backup always runs long enough.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), QStringLiteral("Backing up the library…"));
    EXPECT_TRUE(seen.size() == 1 || seen == QStringList({QStringLiteral("Backing up the library…"),
                                                         QStringLiteral("Updating the library…")}))
        << qPrintable(seen.join(u'|'));
    EXPECT_FALSE(shownWindow());
    EXPECT_NE(shell(QStringLiteral("SELECT value FROM Z_METADATA WHERE key = 'versionHash'")), QStringLiteral("older"));
    EXPECT_TRUE(m_presenter.alerts.isEmpty());
}

TEST_F(LibraryProgressWindowTest, ClosingItQuitsAndTheOpenStopsWithTheStoreAsFound)
{
    const QUrl url = makeOlder();
    QFile file(store());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray found = file.readAll();
    file.close();
    QVOrdaloLibrary::setBundleVersion(QStringLiteral("971"));
    bool closed = false;
    auto *library = openWatching(url, [&](LibraryProgressWindow *window) {
        if (closed || window->text() != QStringLiteral("Backing up the library…"))
            return;
        closed = true;
        // Through the platform's window, as the window manager's close button does it.
        window->windowHandle()->close();
    });
    ASSERT_TRUE(closed);
    EXPECT_FALSE(library);
    EXPECT_FALSE(QVCoreData::isErrorPresentable(m_lastError)) << "stopped, not failed";
    EXPECT_TRUE(m_presenter.alerts.isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == found);
    EXPECT_TRUE(QDir(packagePath() + QStringLiteral("/Backup")).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << "no part of the stopped copy is left";
}
