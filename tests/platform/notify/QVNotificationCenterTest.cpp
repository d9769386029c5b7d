/*
 * Checks how QVNotificationCenter routes posts to observers. Each registration has an owner
 * pointer, a name (empty for every name), optionally an object a post must match, and a token that
 * addObserver returns. Posts made on the main thread reach handlers before post() returns. Posts
 * from another thread arrive later, on the main thread. Removal by owner, name, object or token,
 * or the destruction of a QObject owner, stops delivery, including deliveries already queued.
 */
#include "platform/notify/QVNotificationCenter.h"
#include "platform/notify/NotificationNames.h"

#include "kit/Assert.h"
#include "tests/support/TestSupport.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {
// Records each delivery's name, object and user info in arrival order. allOnMainThread stays false
// once any call arrives off the main thread. The handler captures this, so deliveries land in this
// object.
struct Received {
    QStringList names;
    QVariantList objects;
    QList<QVariantMap> userInfos;
    bool allOnMainThread = true;
    QVNotificationCenter::Handler handler()
    {
        return [this](const QVNotification &n) {
            names.append(n.name);
            objects.append(n.object);
            userInfos.append(n.userInfo);
            allOnMainThread = allOnMainThread && qv::isMainThread();
        };
    }
};
} // namespace

TEST(QVNotificationCenter, PostOnMainThreadReachesMatchingObserversAtOnce)
{
    QVNotificationCenter center;
    Received anyObject, oneObject, everyName, other;
    // The ints serve only as distinct owner addresses.
    int observerA = 0, observerB = 0, observerC = 0, observerD = 0;
    center.addObserver(&observerA, NOTIFICATION_shouldUpdateTableCell, anyObject.handler());
    center.addObserver(&observerB, NOTIFICATION_shouldUpdateTableCell, oneObject.handler(), QStringLiteral("doc-1"));
    center.addObserver(&observerC, QString(), everyName.handler());
    center.addObserver(&observerD, NOTIFICATION_shouldUpdateTree, other.handler());

    center.post(NOTIFICATION_shouldUpdateTableCell, QStringLiteral("doc-1"), {{QStringLiteral("k"), 1}});
    // Both posts happen on the main thread and the checks follow with no wait, so delivery took
    // place inside post(). "doc-2" reaches only observers without an object.
    center.post(NOTIFICATION_shouldUpdateTableCell, QStringLiteral("doc-2"));

    EXPECT_EQ(anyObject.objects, (QVariantList{QStringLiteral("doc-1"), QStringLiteral("doc-2")}));
    EXPECT_EQ(oneObject.objects, QVariantList{QStringLiteral("doc-1")});
    EXPECT_EQ(oneObject.userInfos.value(0).value(QStringLiteral("k")), 1);
    EXPECT_EQ(everyName.names.size(), 2);
    EXPECT_TRUE(other.names.isEmpty());
}

TEST(QVNotificationCenter, PostFromAnotherThreadIsDeliveredOnTheMainThreadLater)
{
    QVNotificationCenter center;
    Received received;
    int observer = 0;
    center.addObserver(&observer, NOTIFICATION_didImportItem, received.handler());
    std::thread worker([&] {
        center.post(NOTIFICATION_didImportItem, QVariant(), {{QStringLiteral("docUID"), QStringLiteral("abc")}});
    });
    worker.join();
    // Just after the worker's post nothing has arrived; the delivery comes later, on the main
    // thread.
    EXPECT_TRUE(received.names.isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !received.names.isEmpty(); }));
    EXPECT_TRUE(received.allOnMainThread);
    EXPECT_EQ(received.userInfos.first().value(QStringLiteral("docUID")), QStringLiteral("abc"));
}

TEST(QVNotificationCenter, RemovalStopsDeliveryEvenForPostsAlreadyOnTheWay)
{
    QVNotificationCenter center;
    Received received;
    int observer = 0;
    center.addObserver(&observer, NOTIFICATION_shouldUpdateBadge, received.handler());
    std::thread worker([&] { center.post(NOTIFICATION_shouldUpdateBadge); });
    worker.join();
    center.removeObserver(&observer);
    EXPECT_FALSE(center.hasObserver(&observer));
    // The predicate never holds, so this only lets 50 pass for a queued delivery to arrive; the
    // result is ignored.
    testsupport::waitUntil([] { return false; }, 50);
    EXPECT_TRUE(received.names.isEmpty());
}

TEST(QVNotificationCenter, RemovingByNameTokenOrObjectLeavesTheOtherRegistrations)
{
    QVNotificationCenter center;
    Received received;
    int observer = 0;
    center.addObserver(&observer, NOTIFICATION_shouldUpdateTree, received.handler());
    center.addObserver(&observer, NOTIFICATION_shouldUpdateBadge, received.handler());
    const quint64 token = center.addObserver(&observer, NOTIFICATION_shouldUpdateView, received.handler());
    center.addObserver(&observer, NOTIFICATION_shouldOpenTreeItem, received.handler(), 7);
    center.removeObserver(&observer, NOTIFICATION_shouldUpdateTree);
    center.removeObserver(token);
    // Removal by name drops the tree registration, and removal by token drops the view one. The
    // open-tree-item registration is for object 7, so removing it for 8 leaves it in place.
    center.removeObserver(&observer, NOTIFICATION_shouldOpenTreeItem, 8); // another object: stays
    for (const QString &name :
         {NOTIFICATION_shouldUpdateTree, NOTIFICATION_shouldUpdateBadge, NOTIFICATION_shouldUpdateView})
        center.post(name);
    center.post(NOTIFICATION_shouldOpenTreeItem, 7);
    EXPECT_EQ(received.names, (QStringList{NOTIFICATION_shouldUpdateBadge, NOTIFICATION_shouldOpenTreeItem}));
}

TEST(QVNotificationCenter, DestroyedQObjectObserverIsNeverCalled)
{
    QVNotificationCenter center;
    int calls = 0;
    auto observer = std::make_unique<QObject>();
    QObject *raw = observer.get();
    center.addObserver(raw, NOTIFICATION_shouldUpdateDashboard, [&](const QVNotification &) { ++calls; });
    center.post(NOTIFICATION_shouldUpdateDashboard);
    // Destroying the QObject drops its registration with no removeObserver call. raw is kept only
    // to ask hasObserver afterwards.
    observer.reset();
    EXPECT_FALSE(center.hasObserver(raw));
    center.post(NOTIFICATION_shouldUpdateDashboard);
    EXPECT_EQ(calls, 1);
}

TEST(QVNotificationCenter, HandlerRemovingAnotherObserverStopsItsDelivery)
{
    QVNotificationCenter center;
    int first = 0, second = 0;
    int secondCalls = 0;
    // The first observer removes the second during the same post. secondCalls stays 0 only if
    // observers run in the order added and the removal takes effect within that post.
    center.addObserver(&first, NOTIFICATION_shouldSaveDocument,
                       [&](const QVNotification &) { center.removeObserver(&second); });
    center.addObserver(&second, NOTIFICATION_shouldSaveDocument, [&](const QVNotification &) { ++secondCalls; });
    center.post(NOTIFICATION_shouldSaveDocument);
    EXPECT_EQ(secondCalls, 0);
}

TEST(QVNotificationCenter, DefaultCenterIsShared)
{
    // Two calls return the same object, and each notification name's value is its own identifier
    // as a string.
    EXPECT_EQ(&QVNotificationCenter::defaultCenter(), &QVNotificationCenter::defaultCenter());
    EXPECT_EQ(NOTIFICATION_shouldTrackEvent, QStringLiteral("NOTIFICATION_shouldTrackEvent"));
}
