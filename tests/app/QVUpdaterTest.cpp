// The update check: version order, feeds good and bad, and the check against a local server as the menu runs
// it, with the user's answers given through the presenter.

#include "tests/support/LibraryTestSupport.h"
#include "tests/support/LocalHttpServer.h"

#include "app/QVUpdater.h"
#include "app/UpdateFeed.h"
#include "platform/defaults/QVUserDefaults.h"

#include <QDesktopServices>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// Builds an RSS 2.0 feed with one item per pair. Each item carries the version in a namespaced
// element, the link, and a description reading "Notes of" plus the version. Tests can then tell
// from the notes and link which item the updater picked; for {"1.3", link} the notes read "Notes
// of 1.3".
QByteArray feedOf(const QList<std::pair<const char *, const char *>> &versionsAndLinks)
{
    QByteArray feed = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<rss version=\"2.0\" xmlns:o=\"urn:ordalo:updates\"><channel><title>Ordalo</title>\n";
    for (const auto &[version, link] : versionsAndLinks)
        feed += QByteArray("<item><title>Ordalo ") + version + "</title><o:version>" + version + "</o:version><link>" +
                link + "</link><description>Notes of " + version + "</description></item>\n";
    return feed + "</channel></rss>\n";
}

TEST(UpdateFeed, VersionsCompareByNumberAndBetasComeFirst)
{
    struct Case {
        const char *name;
        const char *a;
        const char *b;
        std::optional<int> expected;
    };
    // "1.0" against "1.0.0" expects 0, so missing trailing parts count as zero. "1.10" above "1.9"
    // shows that parts compare as numbers. A beta sorts below its own release but above the
    // release before it, and betas compare by their number, so b2 is below b10. An eleven-digit
    // part must give no value, just like a malformed or empty string.
    const Case cases[] = {
        {"newer", "1.1", "1.0", 1},
        {"same, trailing zero", "1.0", "1.0.0", 0},
        {"older", "0.9.9", "1.0", -1},
        {"numbers, not text", "1.10", "1.9", 1},
        {"beta before its release", "1.1b2", "1.1", -1},
        {"beta after the release before", "1.1b1", "1.0", 1},
        {"betas by number", "1.1b2", "1.1b10", -1},
        {"malformed", "1.x", "1.0", std::nullopt},
        {"empty", "", "1.0", std::nullopt},
        {"huge part", "1.12345678901", "1.0", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UpdateFeed::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected)
            << c.name;
}

TEST(UpdateFeed, NewestUpdateOrAClearError)
{
    struct Case {
        const char *name;
        QByteArray feed;
        bool beta;
        const char *update; // newest newer version; "" when up to date
        const char *error;  // part of the error; nullptr when the feed is good
    };
    // Every good feed is checked against the current version "1.0". An equal or older newest
    // version yields no update. The out-of-order items show that the highest version wins whatever
    // its position. A beta counts only when the beta channel is asked for. The malformed case uses
    // an unprefixed version element, which the parser accepts in the next test, so it fails on the
    // truncated XML and not on the element name.
    const Case cases[] = {
        {"newer, out of order", feedOf({{"1.0", "https://e.org/1"}, {"1.2", "https://e.org/2"}, {"1.1", "x"}}), false,
         "1.2", nullptr},
        {"same", feedOf({{"1.0", "https://e.org/1"}}), false, "", nullptr},
        {"older", feedOf({{"0.9", "https://e.org/1"}}), false, "", nullptr},
        {"beta left out of the regular channel", feedOf({{"1.0", "https://e.org/"}, {"1.1b1", "https://e.org/b"}}),
         false, "", nullptr},
        {"beta on the beta channel", feedOf({{"1.0", "https://e.org/"}, {"1.1b1", "https://e.org/b"}}), true, "1.1b1",
         nullptr},
        {"malformed XML", "<rss><channel><item><version>2.0</version>", false, "", "not valid"},
        {"empty", "", false, "", "empty"},
        {"no RSS", "<html><body>Maintenance</body></html>", false, "", "not valid"},
        {"entity declarations", "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaaaaaa\">]><rss>&a;</rss>", false,
         "", "not valid"},
        {"no well-formed version", feedOf({{"next", "https://e.org/"}}), false, "", "no versions"},
    };
    for (const Case &c : cases) {
        const UpdateFeed::Result result = UpdateFeed::parse(c.feed);
        // A failing feed must carry an error containing the expected words and no items at all, so
        // a caller never acts on part of a feed.
        if (c.error) {
            EXPECT_TRUE(result.error.contains(QLatin1String(c.error))) << c.name << ": " << result.error.toStdString();
            EXPECT_TRUE(result.items.isEmpty()) << c.name;
            continue;
        }
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error.toStdString();
        // No result maps to an empty string, so one comparison covers both the up-to-date and the
        // update cases.
        const auto update = UpdateFeed::newestUpdate(result.items, QStringLiteral("1.0"), c.beta);
        EXPECT_EQ(update ? update->version.toStdString() : std::string(), c.update) << c.name;
    }
}

TEST(UpdateFeed, ReleaseNotesAreTextAndOnlyWebPagesAreOffered)
{
    // The single item has a javascript link, plus HTML notes with a list, an entity and an image
    // pointing at a local file.
    const QByteArray feed = "<rss><channel><item><version>2.0</version><link>javascript:alert(1)</link>"
                            "<description><![CDATA[<p>Faster <b>import</b></p><ul><li>A &amp; B</li></ul>"
                            "<img src=\"file:///etc/passwd\">]]></description></item></channel></rss>";
    const UpdateFeed::Result result = UpdateFeed::parse(feed);
    ASSERT_EQ(result.items.size(), 1);
    // Only web-page links become the download page, so the javascript link leaves it empty.
    EXPECT_TRUE(result.items.first().downloadPage.isEmpty());
    // Tags are dropped, the list item becomes a bullet line, the entity is decoded and the image
    // leaves no text.
    EXPECT_EQ(result.items.first().releaseNotes.toStdString(), "Faster import\n• A & B");
}

// Receives the pages the desktop would open.
class PageCatcher : public QObject {
    Q_OBJECT
public:
    // URLs in the order the desktop was asked to open them.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls the handler by slot name, so this must stay a slot named open that
    // takes a QUrl.
    void open(const QUrl &url) { opened.append(url); }
};

class UpdaterCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Routes https URLs to pages instead of a browser, so a test can see which page would have
        // opened.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &pages, "open");
        // The defaults are shared by all tests, so Beta is turned off and the feed address is set
        // anew before each one.
        defaults().setBool(false, QStringLiteral("Beta"));
        // The feed address points at the local server's /feed.xml path, which each test fills
        // through server.answers.
        defaults().setObjectForKey(server.address().toString() + QStringLiteral("/feed.xml"), QVUpdater::kFeedKey);
        updater.setCurrentVersion(QStringLiteral("1.0"));
    }
    // The handler refers to this fixture's pages object, so it must be removed before the fixture
    // is destroyed.
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    static QVUserDefaults &defaults() { return QVUserDefaults::standardUserDefaults(); }

    // Runs one check and answers its alert (if any) with `answer`.
    QList<LibraryPresenter::Alert> check(const std::function<void()> &start, const QString &answer = {})
    {
        // The presenter answers the first alert with answer; when no answer is given, alerts are
        // only recorded.
        librarytest::ScriptedPresenter presenter;
        if (!answer.isEmpty())
            presenter.answers = {answer};
        // The notes view lives as long as its alert.
        presenter.onAlert = [this](const LibraryPresenter::Alert &alert) {
            // The notes are read while the alert is up; an accessory view that is not a text edit
            // records empty notes.
            auto *notes = qobject_cast<QPlainTextEdit *>(alert.accessoryView);
            shownNotes = notes ? notes->toPlainText() : QString();
        };
        // The spy exists before start, so a checkFinished emitted during start is counted. In that
        // case count() is 1 and wait is skipped, since it would otherwise wait for a second
        // emission and time out after 20 seconds.
        QSignalSpy finished(&updater, &QVUpdater::checkFinished);
        start();
        EXPECT_TRUE(finished.count() == 1 || finished.wait(20000));
        // The alerts shown during the check, in order; the list is empty when the check stayed
        // silent.
        return presenter.alerts;
    }

    testsupport::LocalHttpServer server;
    PageCatcher pages;
    QVUpdater updater;
    QString shownNotes;
};

TEST_F(UpdaterCheck, AnUpdateShowsItsNotesAndOpensOnlyTheDownloadPage)
{
    // The feed lists 1.0 and 1.3. With the current version at 1.0 only 1.3 is newer, so its notes
    // and its link, not the 1.0 link, must appear.
    server.answers[QStringLiteral("/feed.xml")] = {
        200, feedOf({{"1.0", "https://e.org/1.0"}, {"1.3", "https://e.org/get"}})};
    const auto alerts = check([&] { updater.checkForUpdates(); }, QStringLiteral("Open Download Page"));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first().message.toStdString(), "Ordalo 1.3 is available.");
    EXPECT_EQ(alerts.first().buttons, (QStringList{QStringLiteral("Open Download Page"), QStringLiteral("Later")}));
    EXPECT_EQ(shownNotes.toStdString(), "Notes of 1.3");
    EXPECT_EQ(pages.opened, QList<QUrl>{QUrl(QStringLiteral("https://e.org/get"))});

    // "Later" opens nothing; a background check tells of the update the same way.
    pages.opened.clear();
    EXPECT_EQ(check([&] { updater.checkInBackground(); }, QStringLiteral("Later")).size(), 1);
    EXPECT_TRUE(pages.opened.isEmpty());
}

TEST_F(UpdaterCheck, EveryOtherAnswerIsToldOnlyWhenTheUserAsked)
{
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        const char *message;
        const char *informative;
    };
    // Each case is a menu check that must show one alert with the message and part of its
    // informative text; the 404 case expects the status code in that text.
    const Case cases[] = {
        {"up to date", 200, feedOf({{"1.0", "https://e.org/"}}), "You're up to date.", "Ordalo 1.0 is the newest"},
        {"bad feed", 200, "<rss><item>", "Updates could not be checked.", "not valid"},
        {"server error", 404, "gone", "Updates could not be checked.", "answered 404"},
    };
    for (const Case &c : cases) {
        server.answers[QStringLiteral("/feed.xml")] = {c.status, c.body};
        const auto asked = check([&] { updater.checkForUpdates(); });
        ASSERT_EQ(asked.size(), 1) << c.name;
        EXPECT_EQ(asked.first().message.toStdString(), c.message) << c.name;
        EXPECT_TRUE(asked.first().informativeText.contains(QLatin1String(c.informative)))
            << c.name << ": " << asked.first().informativeText.toStdString();
        // The same answer from a background check must show nothing.
        EXPECT_TRUE(check([&] { updater.checkInBackground(); }).isEmpty()) << c.name;
    }
    EXPECT_TRUE(pages.opened.isEmpty());

    // With the feed address cleared there is nothing to ask, and the menu check says so with its
    // own message.
    defaults().setObjectForKey(QString(), QVUpdater::kFeedKey);
    const auto noFeed = check([&] { updater.checkForUpdates(); });
    ASSERT_EQ(noFeed.size(), 1);
    EXPECT_EQ(noFeed.first().message.toStdString(), "Updates cannot be checked.");
}

TEST_F(UpdaterCheck, BetaUsesTheBetaFeedForBothMenuChecks)
{
    // Both paths are served so that server.requests can tell which feed was fetched. Only the beta
    // path may be requested, on the same host as the configured feed.
    server.answers[QStringLiteral("/updater_beta.php")] = {200, feedOf({{"1.1b2", "https://e.org/beta"}})};
    server.answers[QStringLiteral("/feed.xml")] = {200, feedOf({{"1.0", "https://e.org/"}})};
    defaults().setBool(true, QStringLiteral("Beta"));
    // Pointers to member functions let the same checks run for both menu actions.
    for (auto start : {&QVUpdater::checkForUpdates, &QVUpdater::checkForBetaUpdates}) {
        server.requests.clear();
        const auto alerts = check([&] { (updater.*start)(); });
        EXPECT_EQ(server.requests, QStringList{QStringLiteral("/updater_beta.php")});
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts.first().message.toStdString(), "Ordalo 1.1b2 is available.");
    }
    // Turned off again so that Beta does not carry over to later tests through the shared
    // defaults.
    defaults().setBool(false, QStringLiteral("Beta"));
}

TEST_F(UpdaterCheck, AServerThatNeverAnswersEndsTheCheckWithItsTimeLimit)
{
    // A listener that accepts connections and never writes, so the request can only end by the
    // updater's time limit.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    // Accepted sockets are kept in held and left unanswered.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held.append(silent.nextPendingConnection()); });
    defaults().setObjectForKey(QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(silent.serverPort()),
                               QVUpdater::kFeedKey);
    // 500 ms keeps the wait short; the resulting alert must say the server did not answer.
    updater.setTimeoutMs(500);
    const auto alerts = check([&] { updater.checkForUpdates(); });
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().informativeText.contains(QLatin1String("did not answer")))
        << alerts.first().informativeText.toStdString();
}

} // namespace

#include "QVUpdaterTest.moc"
