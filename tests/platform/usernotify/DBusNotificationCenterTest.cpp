// The desktop notification road over a private session bus (dbus-run-session): nothing happens without a server,
// a server that appears later gets the next notification, texts, image and sound arrive as the protocol wants
// them (bodies escaped only for a server that reads markup), and a click hands back the user info.
#include "tests/support/FakeNotificationServer.h"
#include "tests/support/TestSupport.h"

#include "platform/usernotify/DBusNotificationCenter.h"

#include "kit/QVFileManager.h"

#include <QDBusArgument>
#include <QSignalSpy>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

QVUserNotification sample()
{
    QVUserNotification notification;
    notification.title = QStringLiteral("Hardware & Co");
    notification.subtitle = QStringLiteral("12.03.2024: 119,00 €");
    notification.informativeText = QStringLiteral("From tracker: <Inbox>");
    notification.userInfo = {{QStringLiteral("uid"), QStringLiteral("abc")}};
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    notification.contentImage = image;
    return notification;
}

TEST(DBusNotifications, WithoutServerNothingHappensAndALaterServerGetsTheNext)
{
    // The tests need a private session bus; without one, this message tells how to run them.
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    DBusNotificationCenter center;
    // Delivering while no server exists must not fail. The waitUntil with a predicate that is
    // never true is just a 500 ms pause that keeps the event loop running.
    center.deliverNotification(sample());
    testsupport::waitUntil([] { return false; }, 500);

    FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    center.deliverNotification(sample());
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.received.size() == 1; }));
    // After another 200 ms there is still exactly one notification, so the one sent without a
    // server was not kept and resent later.
    testsupport::waitUntil([] { return false; }, 200);
    EXPECT_EQ(server.received.size(), 1);
}

TEST(DBusNotifications, TextsImageSoundAndTheClick)
{
    struct Case {
        const char *name;
        bool markup;
        QString body;
    };
    const QList<Case> cases{
        {"markup server", true, QStringLiteral("12.03.2024: 119,00 €\nFrom tracker: &lt;Inbox&gt;")},
        {"plain server", false, QStringLiteral("12.03.2024: 119,00 €\nFrom tracker: <Inbox>")},
    };
    // Each case gets its own server and center, so received[0] is always this case's notification.
    for (const Case &c : cases) {
        FakeNotificationServer server(c.markup);
        ASSERT_TRUE(server.start()) << c.name;
        DBusNotificationCenter center;
        // The spy records each activated emission with its arguments; clicked[0][0] is the first
        // argument of the first emission.
        QSignalSpy clicked(&center, &QVUserNotificationCenter::activated);
        center.deliverNotification(sample());
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.received.size() == 1; })) << c.name;
        const auto &got = server.received[0];
        EXPECT_EQ(got.appName, QStringLiteral("Ordalo")) << c.name;
        EXPECT_EQ(got.summary, QStringLiteral("Hardware & Co")) << c.name;
        // The body joins subtitle and informative text with a newline. Only the markup server gets
        // < and > escaped, while the summary keeps its & for both servers.
        EXPECT_EQ(got.body, c.body) << c.name;
        EXPECT_EQ(got.actions.value(0), QStringLiteral("default")) << c.name;
        EXPECT_EQ(got.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
        // The desktop entry is named by its file name, which is the program's identifier.
        EXPECT_EQ(got.hints.value(QStringLiteral("desktop-entry")).toString(), qv::bundleIdentifier()) << c.name;
        // The image-data hint is a D-Bus structure read back in the order the notification
        // specification gives: width, height, rowstride, has-alpha, bits per sample, channels and
        // data. The 400×200 sample keeps its 2:1 shape when scaled to kImageSide wide.
        const QDBusArgument image = got.hints.value(QStringLiteral("image-data")).value<QDBusArgument>();
        int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
        bool alpha = false;
        QByteArray pixels;
        image.beginStructure();
        image >> width >> height >> stride >> alpha >> bits >> channels >> pixels;
        image.endStructure();
        EXPECT_EQ(width, DBusNotificationCenter::kImageSide) << c.name;
        EXPECT_EQ(height, DBusNotificationCenter::kImageSide / 2) << c.name;
        EXPECT_EQ(channels, 4) << c.name;
        // The pixel data length equals stride times height, so the stride accounts for every byte
        // of each row.
        EXPECT_EQ(pixels.size(), stride * height) << c.name;

        // The reply carries the id first; then the user clicks.
        testsupport::waitUntil([] { return false; }, 100);
        server.click(got.id);
        ASSERT_TRUE(testsupport::waitUntil([&] { return clicked.size() == 1; })) << c.name;
        EXPECT_EQ(clicked[0][0].toMap().value(QStringLiteral("uid")).toString(), QStringLiteral("abc"));
    }
}

TEST(DBusNotifications, AClickOnANotificationWithoutUserInfoIsReportedToo)
{
    FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    DBusNotificationCenter center;
    QSignalSpy clicked(&center, &QVUserNotificationCenter::activated);
    QVUserNotification reminder;
    reminder.title = QStringLiteral("Time to file your receipts");
    center.deliverNotification(reminder);
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.received.size() == 1; }));
    testsupport::waitUntil([] { return false; }, 100);
    // A click on an id this center did not send must not emit activated; only the second click
    // counts, and the later check confirms it stayed at one.
    server.click(server.received[0].id + 100); // someone else's notification
    server.click(server.received[0].id);
    ASSERT_TRUE(testsupport::waitUntil([&] { return clicked.size() == 1; }));
    testsupport::waitUntil([] { return false; }, 100);
    EXPECT_EQ(clicked.size(), 1);
    // A notification without user info still reports its click, with an empty map.
    EXPECT_TRUE(clicked[0][0].toMap().isEmpty());
}

TEST(DBusNotifications, ItsOwnButtonTitleAndRemovingWhatIsShown)
{
    FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    DBusNotificationCenter center;
    QVUserNotification withButton = sample();
    withButton.actionButtonTitle = QStringLiteral("Do Begin");
    center.deliverNotification(withButton);
    center.deliverNotification(sample());
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.received.size() == 2; }));
    // A custom button title follows "default" in the actions list; without one, the second action
    // is "Show".
    EXPECT_EQ(server.received[0].actions, (QStringList{QStringLiteral("default"), QStringLiteral("Do Begin")}));
    EXPECT_EQ(server.received[1].actions.value(1), QStringLiteral("Show"));

    // Once the ids are back, both are taken off the screen, and only once.
    testsupport::waitUntil([] { return false; }, 200);
    // The second call must not close anything again: after the extra 200 ms pause, closed holds
    // exactly the two ids.
    center.removeAllDeliveredNotifications();
    center.removeAllDeliveredNotifications();
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.closed.size() == 2; }));
    testsupport::waitUntil([] { return false; }, 200);
    // The order in which closes arrive is not fixed, so the ids are sorted before comparing.
    std::sort(server.closed.begin(), server.closed.end());
    EXPECT_EQ(server.closed, (QList<uint>{server.received[0].id, server.received[1].id}));
}

} // namespace
