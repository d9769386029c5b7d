// A click on one of the program's desktop notifications, from the notification server's signal to the library
// window: the window comes to the front with the named document selected, a notification that names none shows
// the recent imports, a click while no library is open opens the default one first, and a click with no library
// to open shows the first-launch window. Runs on a session bus of its own with a fake notification server.
#include "tests/support/LibraryTestSupport.h"
#include "tests/support/SidebarFixture.h"

#include "window/list/DocumentListModel.h"
#include "window/list/QVDocumentListArrayController.h"
#include "window/list/QVDocumentListViewController.h"
#include "window/main/LibraryWindowInstaller.h"
#include "window/main/QVMainViewController.h"
#include "window/main/QVOrdaloWindowController.h"
#include "window/sidebar/QVTreeController.h"

#include "tests/support/FakeNotificationServer.h"
#include "tests/support/TestSupport.h"

#include "app/FirstLaunchWindow.h"
#include "app/QVAppDelegate.h"

#include "model/DocumentEntity.h"
#include "model/ManagedObjectKit.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/usernotify/DBusNotificationCenter.h"
#include "platform/usernotify/QVUserNotificationCenter.h"

#include <QDir>

namespace {

class NotificationClickTest : public librarytest::LibraryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        ASSERT_TRUE(m_server.start());
        auto &defaults = QVUserDefaults::standardUserDefaults();
        defaults.registerDefaults(QVAppDelegate::registeredDefaults(QStringLiteral("1.0")));
        defaults.removeObjectForKey(QVTreeController::kSelectionKey);
        defaults.removeObjectForKey(QStringLiteral("ViewMode"));
        qv::installLibraryWindow();
        // A library with documents, closed again: the delegate opens it as the program would.
        m_url = create();
        QVOrdaloLibrary *library = open(m_url);
        ASSERT_TRUE(library);
        sidebarfixture::fill(*library, {24, 3, 2, 2, 11});
        const auto live = qv::fetchWithMOC<DocumentEntity>(
            *library->moc(),
            QVPredicate::parse(QStringLiteral("(archived == nil OR archived == false) AND inbox != true")));
        ASSERT_TRUE(live && live->size() > 3);
        m_uid = live->at(live->size() / 2)->uid();
        closeAll();
        m_delegate = std::make_unique<QVAppDelegate>();
        m_delegate->setLibraryPath(m_url.toLocalFile());
        m_delegate->setModifierReader([] { return Qt::NoModifier; });
    }
    void TearDown() override
    {
        // The server of the next case hands out the same ids again.
        QVUserNotificationCenter::defaultCenter()->removeAllDeliveredNotifications();
        closeAll();
        m_delegate.reset();
        LibraryTest::TearDown();
    }

    // What the user sees of the program's notification, then their click on it.
    void deliverAndClick(const QVariantMap &userInfo)
    {
        QVUserNotification notification;
        notification.title = QStringLiteral("Imported");
        notification.userInfo = userInfo;
        auto *center = qobject_cast<DBusNotificationCenter *>(QVUserNotificationCenter::defaultCenter());
        ASSERT_TRUE(center) << "the desktop's centre, over the bus";
        const qsizetype before = m_server.received.size();
        center->deliverNotification(notification);
        // The program learns the notification's id from the server's answer; the user clicks after that.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return m_server.received.size() == before + 1 && center->isDelivered(m_server.received.last().id);
        }));
        m_server.click(m_server.received.last().id);
    }

    QVOrdaloWindowController *windowController() const
    {
        QVOrdaloLibrary *library = QVLibraryController::sharedController()->currentLibrary();
        if (!library || library->windowControllers().empty())
            return nullptr;
        return dynamic_cast<QVOrdaloWindowController *>(library->windowControllers().front().get());
    }
    QVDocumentListViewController *list() const
    {
        QVOrdaloWindowController *controller = windowController();
        return controller ? qobject_cast<QVDocumentListViewController *>(
                                controller->mainViewController()->treeController()->destinationViewController())
                          : nullptr;
    }
    QString selectedUID() const
    {
        QVDocumentListViewController *shown = list();
        if (!shown)
            return {};
        const auto selected = shown->arrayController()->selectedObjects();
        return selected.size() == 1 ? selected.first()->uid() : QString();
    }
    QString selectedNode() const
    {
        QVOrdaloWindowController *controller = windowController();
        const auto node = controller ? controller->mainViewController()->treeController()->selectedNode() : nullptr;
        return node ? node->uid() : QString();
    }
    bool windowShown() const
    {
        QVOrdaloWindowController *controller = windowController();
        return controller && controller->window()->isVisible();
    }

    FakeNotificationServer m_server;
    std::unique_ptr<QVAppDelegate> m_delegate;
    QUrl m_url;
    QString m_uid;
};

TEST_F(NotificationClickTest, AClickBringsTheWindowBackWithTheNamedDocumentSelected)
{
    m_delegate->setupApplication();
    ASSERT_TRUE(testsupport::waitUntil([&] { return list() != nullptr; }));
    windowController()->window()->hide();
    ASSERT_NE(selectedUID(), m_uid);

    deliverAndClick({{QStringLiteral("uid"), m_uid}});
    EXPECT_TRUE(testsupport::waitUntil([&] { return windowShown() && selectedUID() == m_uid; }))
        << qPrintable(selectedUID());

    // A reminder names no document: the recent imports are shown.
    deliverAndClick({});
    EXPECT_TRUE(testsupport::waitUntil([&] { return selectedNode() == QStringLiteral("filter/recent"); }))
        << qPrintable(selectedNode());
}

TEST_F(NotificationClickTest, AClickWhileNoLibraryIsOpenOpensTheDefaultOneFirst)
{
    m_delegate->setupApplication();
    ASSERT_TRUE(testsupport::waitUntil([&] { return list() != nullptr; }));
    closeAll();
    ASSERT_FALSE(QVLibraryController::sharedController()->currentLibrary());

    deliverAndClick({{QStringLiteral("uid"), m_uid}});
    EXPECT_TRUE(testsupport::waitUntil([&] { return windowShown() && selectedUID() == m_uid; }))
        << qPrintable(selectedUID());
}

TEST_F(NotificationClickTest, AClickWithNoLibraryToOpenShowsTheFirstLaunchWindow)
{
    m_delegate->setupApplication();
    // The window is up and done with its first fill before the library goes, so nothing of the opening still
    // writes into the package while it is taken away; the removal is tried again until it holds.
    ASSERT_TRUE(testsupport::waitUntil([&] { return windowShown() && list() && !list()->model()->isQuerying(); }));
    closeAll();
    ASSERT_TRUE(testsupport::waitUntil([&] { return QDir(m_url.toLocalFile()).removeRecursively(); }));

    deliverAndClick({{QStringLiteral("uid"), m_uid}});
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return m_delegate->firstLaunchWindow() && m_delegate->firstLaunchWindow()->isVisible(); }));
    EXPECT_FALSE(QVLibraryController::sharedController()->currentLibrary());
}

} // namespace
