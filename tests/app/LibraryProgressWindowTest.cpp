// The window a library shows while a new build backs up and changes its store before the library window exists:
// shown at once with the library's name and what happens, the program's loop turning meanwhile, gone once the
// library opened; closed by the user, the program quits and the open stops without touching the store. Its Stop
// button (Escape, Alt+S) stops the open only: the program goes on.

#include "tests/support/LibraryTestSupport.h"

#include "app/LibraryProgressWindow.h"

#include "model/DocumentEntity.h"
#include "model/QVCoreData.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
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
            QStringLiteral("INSERT INTO Z_APART_SenderEntity (Z_PK, logoData) SELECT i, randomblob(4194304) FROM (WITH "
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

// Stop pressed during the backup, by the mouse, Escape or its mnemonic: the copy stops and leaves no part of it, the
// store is as found, the library does not open, and the program does not quit.
TEST_F(LibraryProgressWindowTest, StopDuringTheBackupLeavesTheStoreAsFoundAndTheProgramGoesOn)
{
    enum class Press { Mouse, Escape, Mnemonic };
    int round = 0;
    for (const Press press : {Press::Mouse, Press::Escape, Press::Mnemonic}) {
        SCOPED_TRACE(round);
        const QUrl url = makeOlder();
        QFile file(store());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray found = file.readAll();
        file.close();
        QVOrdaloLibrary::setBundleVersion(QStringLiteral("97%1").arg(2 + round++));
        int lastWindowClosed = 0;
        const QMetaObject::Connection closing =
            QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { ++lastWindowClosed; });
        bool pressed = false;
        bool mnemonicPressed = false;
        QString stopText;
        QStringList seen;
        auto *library = openWatching(url, [&](LibraryProgressWindow *window) {
            if (!seen.contains(window->text()))
                seen.append(window->text());
            auto *stop = window->findChild<QPushButton *>(QStringLiteral("stopButton"));
            if (pressed || window->text() != QStringLiteral("Backing up the library…") || !stop->isVisible())
                return;
            pressed = true;
            stopText = stop->text();
            QApplication::setActiveWindow(window);
            switch (press) {
            case Press::Mouse:
                QTest::mouseClick(stop, Qt::LeftButton);
                break;
            case Press::Escape:
                QTest::keyClick(window, Qt::Key_Escape);
                break;
            case Press::Mnemonic:
                QObject::connect(stop, &QPushButton::clicked, [&] { mnemonicPressed = true; });
                QTest::keyClick(window, Qt::Key_S, Qt::AltModifier);
                // The button shows itself pressed for a moment first (a click of its shortcut is animated); the open
                // waits meanwhile, as it would for a slower copy.
                QTest::qWait(300);
                break;
            }
        });
        QObject::disconnect(closing);
        ASSERT_TRUE(pressed);
        EXPECT_EQ(stopText, QStringLiteral("&Stop"));
        EXPECT_FALSE(library);
        EXPECT_EQ(lastWindowClosed, 0) << "the program does not quit";
        EXPECT_TRUE(QVCoreData::isErrorPresentable(m_lastError)) << "stopped by the user, told where they go back to";
        EXPECT_FALSE(shownWindow());
        EXPECT_TRUE(m_presenter.alerts.isEmpty());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll() == found);
        file.close();
        const QStringList left = QDir(packagePath() + QStringLiteral("/Backup")).entryList(QDir::Files | QDir::Hidden);
        if (press == Press::Mnemonic) {
            EXPECT_TRUE(mnemonicPressed);
            // The animated click may come after this store's copy was in place: then it is whole, never a part.
            EXPECT_TRUE(left.isEmpty() || left.size() == 1) << qPrintable(left.join(u' '));
        } else {
            EXPECT_TRUE(seen.contains(QStringLiteral("Stopping the backup of the library…")))
                << qPrintable(seen.join(u'|'));
            EXPECT_TRUE(left.isEmpty()) << "no part of the stopped copy is left: " << qPrintable(left.join(u' '));
        }
        QDir(packagePath()).removeRecursively();
    }
}

// The window of the program whose Stop is clicked as soon as it says the store is being changed.
class LibraryProgressWindowStopsTheUpdate : public LibraryProgressNote {
public:
    LibraryProgressWindowStopsTheUpdate(QStringList &seen) : m_seen(seen) { m_window.show(); }
    void setText(const QString &text) override
    {
        m_window.setText(text);
        m_seen.append(text);
        if (text == QStringLiteral("Updating the library…"))
            QTest::mouseClick(m_window.findChild<QPushButton *>(QStringLiteral("stopButton")), Qt::LeftButton);
    }
    void setStopAction(std::function<void()> stop) override { m_window.setStopAction(std::move(stop)); }

private:
    LibraryProgressWindow m_window{QStringLiteral("Books")};
    QStringList &m_seen;
};

// Stop pressed while the store is changed: the change (one transaction) finishes first, the window saying so, and
// the library does not open.
TEST_F(LibraryProgressWindowTest, StopDuringTheUpdateLetsItFinishAndTheLibraryDoesNotOpen)
{
    const QUrl url = makeOlder();
    QVOrdaloLibrary::setBundleVersion(QStringLiteral("979"));
    QStringList seen;
    LibraryWindowHooks::setProgressNoteFactory(
        [&](QVLibrary *) { return std::make_unique<LibraryProgressWindowStopsTheUpdate>(seen); });
    EXPECT_FALSE(openInMainLoop(url));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Backing up the library…"), QStringLiteral("Updating the library…"),
                                 QStringLiteral("Finishing the update of the library…")}));
    EXPECT_TRUE(QVCoreData::isErrorPresentable(m_lastError));
    EXPECT_NE(shell(QStringLiteral("SELECT value FROM Z_METADATA WHERE key = 'versionHash'")), QStringLiteral("older"));
    EXPECT_TRUE(QFileInfo::exists(packagePath() + QStringLiteral("/Backup/Database-979.sqlite")));
    EXPECT_TRUE(m_presenter.alerts.isEmpty());
}
