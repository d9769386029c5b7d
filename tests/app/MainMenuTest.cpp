// The main menu's rules (which commands show and which are enabled, with and without a library) and the web
// addresses opened with the version's reference.

#include "app/MainMenu.h"
#include "app/QVWorkspace.h"
#include "app/RecentLibraries.h"

#include "tests/support/LibraryTestSupport.h"

#include "tests/support/TestSupport.h"

#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"
#include "platform/defaults/QVUserDefaults.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One menu's titles each get a letter of their own where their letters allow, a word's first letter where one is
// free: taking the first free letter title by title left a later title with none ("C" after "Copy").
TEST(MainMenu, EveryTitleOfAMenuGetsALetterOfItsOwnWhereTheLettersAllow)
{
    const struct {
        QStringList titles, expected;
    } cases[] = {
        {{u"Copy"_s, u"C"_s}, {u"C&opy"_s, u"&C"_s}},
        // A free letter is taken before another title gives up the first letter of its word.
        {{u"Open"_s, u"Open Original"_s, u"Copy"_s}, {u"&Open"_s, u"O&pen Original"_s, u"&Copy"_s}},
        // A title that has its letter keeps it, and the letter is nobody else's; one with no letter free stays.
        {{u"&Edit"_s, u"Ed"_s, u"E"_s, u"…"_s}, {u"&Edit"_s, u"E&d"_s, u"E"_s, u"…"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MainMenu::withMnemonics(c.titles), c.expected) << c.titles.join(u", "_s).toStdString();
}

TEST(MainMenu, CommandsFollowTheLibraryAndDeveloperMode)
{
    auto &defaults = QVUserDefaults::standardUserDefaults();
    defaults.setBool(false, QStringLiteral("Debug"));
    EXPECT_FALSE(MainMenu::isVisible(QStringLiteral("doCrash")));
    defaults.setBool(true, QStringLiteral("Debug"));
    EXPECT_TRUE(MainMenu::isEnabled(QStringLiteral("doCrash")));
    defaults.setBool(false, QStringLiteral("Debug"));

    // Without a library: the shell's own commands only; consolidation is not even shown.
    ASSERT_EQ(QVLibraryController::sharedController()->currentLibrary(), nullptr);
    EXPECT_TRUE(MainMenu::isEnabled(QStringLiteral("doOpenDocument")));
    for (const char *action : {"doExport", "doReport", "doImportFiles", "doShowSettings", "doImportFromScanner"})
        EXPECT_FALSE(MainMenu::isEnabled(QString::fromLatin1(action))) << action;
    EXPECT_FALSE(MainMenu::isVisible(QStringLiteral("doConsolidateFiles")));

    // A new library is consolidated from the start: the command stays hidden; export and report work.
    QTemporaryDir dir;
    const QUrl url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("Menu.ordalo")));
    ASSERT_TRUE(QVOrdaloLibrary::createDocumentAtURL(url));
    QVOrdaloLibrary *library = nullptr;
    QVLibraryController::sharedController()->openDocument(
        url, false, [&](QVOrdaloLibrary *opened, bool, const QVError &) { library = opened; });
    ASSERT_NE(library, nullptr);
    for (const char *action : {"doExport", "doReport", "doImportFiles"})
        EXPECT_TRUE(MainMenu::isEnabled(QString::fromLatin1(action))) << action;
    EXPECT_FALSE(MainMenu::isVisible(QStringLiteral("doConsolidateFiles")));
    QVLibraryController::sharedController()->closeAllDocuments();
}

TEST(MainMenu, LinkCommandsNeedAWebAddressInTheirDefault)
{
    auto &defaults = QVUserDefaults::standardUserDefaults();
    struct Case {
        const char *address;
        bool enabled;
    };
    for (const char *action : {"doShowHelp", "doShowNewsletter", "doShowVideos", "doShowTwitter", "doShowFacebook"}) {
        const QString key = MainMenu::linkDefaultsKey(QString::fromLatin1(action));
        ASSERT_FALSE(key.isEmpty()) << action;
        for (const Case &c : {Case{"", false}, Case{"https://example.org/help", true},
                              Case{"javascript:alert(1)", false}, Case{"file:///etc/passwd", false}}) {
            defaults.setObjectForKey(QString::fromLatin1(c.address), key);
            EXPECT_EQ(MainMenu::isEnabled(QString::fromLatin1(action)), c.enabled) << action << " " << c.address;
            // Without a page to open the item is not offered at all, rather than shown disabled.
            EXPECT_EQ(MainMenu::isVisible(QString::fromLatin1(action)), c.enabled) << action << " " << c.address;
        }
        defaults.setObjectForKey(QString(), key);
    }
    // The update checks need the updater, which the delegate makes at launch.
    EXPECT_FALSE(MainMenu::isEnabled(QStringLiteral("checkForUpdates")));
    EXPECT_TRUE(MainMenu::isEnabled(QStringLiteral("doShowSupportForm")));
}

TEST(MainMenu, WebAddressesCarryTheVersionAsReference)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("3.2b4"));
    struct Case {
        const char *url;
        const char *expected;
    };
    for (const Case &c : {Case{"https://example.org/help", "https://example.org/help?ref=ordalo-3.2b4"},
                          Case{"https://example.org/p?lang=de", "https://example.org/p?lang=de&ref=ordalo-3.2b4"}})
        EXPECT_EQ(QVWorkspace::urlWithReference(QUrl(QString::fromLatin1(c.url))).toString().toStdString(), c.expected)
            << c.url;
}

// The menus as a user reads them: File in groups (libraries, import, output, settings, closing) with the recently
// used libraries in a submenu of their own; Help says what the program is.
TEST(MainMenu, FileIsGroupedWithRecentLibrariesAndHelpHasAbout)
{
    QTemporaryDir dir;
    const QString recent = dir.filePath(QStringLiteral("Household.ordalo"));
    ASSERT_TRUE(QVOrdaloLibrary::createDocumentAtURL(QUrl::fromLocalFile(recent)));
    ASSERT_TRUE(RecentLibraries::noteLibrary(QUrl::fromLocalFile(recent)));
    librarytest::ScriptedPresenter presenter;
    presenter.answers = {QStringLiteral("OK")};

    QMainWindow window;
    MainMenu::installInto(&window);
    auto *file = window.menuBar()->findChild<QMenu *>(QStringLiteral("File"));
    ASSERT_TRUE(file);
    // The item after each separator starts a group.
    QStringList groups;
    bool separated = true;
    for (QAction *item : file->actions()) {
        if (item->isSeparator()) {
            separated = true;
            continue;
        }
        if (separated)
            groups.append(item->objectName());
        separated = false;
    }
    EXPECT_EQ(groups, (QStringList{QStringLiteral("doCreateNewDocument"), QStringLiteral("doImportFiles"),
                                   QStringLiteral("doExport"), QStringLiteral("doShowSettings"),
                                   QStringLiteral("performClose")}));

    auto *recentMenu = file->findChild<QMenu *>(QStringLiteral("openRecentMenu"));
    ASSERT_TRUE(recentMenu);
    QTimer::singleShot(0, recentMenu, [recentMenu] { recentMenu->close(); });
    recentMenu->exec(QPoint(0, 0));
    QStringList titles;
    for (QAction *item : recentMenu->actions())
        titles.append(item->text());
    EXPECT_EQ(titles, QStringList{QStringLiteral("Household.ordalo")});

    auto *help = window.menuBar()->findChild<QMenu *>(QStringLiteral("Help"));
    ASSERT_TRUE(help);
    QAction *about = help->findChild<QAction *>(QStringLiteral("doShowAbout"));
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->isVisible() && about->isEnabled());
    about->trigger();
    // A menu's command runs once the menu has left its handler.
    ASSERT_TRUE(testsupport::waitUntil([&presenter] { return !presenter.alerts.isEmpty(); }));
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_EQ(presenter.alerts.first().message, QStringLiteral("Ordalo"));
    EXPECT_TRUE(presenter.alerts.first().informativeText.contains(QStringLiteral("Version " ORDALO_SHORT_VERSION)));
}

} // namespace
