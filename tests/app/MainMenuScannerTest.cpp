// The main menu's scanner item: its title and submenu follow the scanner watcher, and it is enabled only while a
// library is open and a scanner is known.

#include "tests/support/LibraryTestSupport.h"

#include "app/MainMenu.h"
#include "gui/scanner/QVScannerHelper.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

class MainMenuScannerTest : public librarytest::LibraryTest {};

TEST_F(MainMenuScannerTest, TheItemFollowsTheScannersAndTheOpenLibrary)
{
    // The watcher's first look goes to SANE before the test's lister is in place: no backends, so it is quick.
    QTemporaryDir sane;
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(sane.path()));
    QMainWindow window;
    MainMenu::installInto(&window);
    QVScannerHelper *helper = QVScannerHelper::sharedObject();
    helper->stopTrackingScanner();
    QList<ScannerDeviceInfo> found;
    helper->setLister([&](QObject *, ScannerBrowser::Completion completion) { completion(found, {}); });
    helper->startTrackingScanner();
    auto *item = window.findChild<QAction *>(QStringLiteral("doImportFromScanner"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), QStringLiteral("Import from Scanner…"));
    EXPECT_FALSE(MainMenu::isEnabled(QStringLiteral("doImportFromScanner")));

    helper->deviceBrowserDidFind({{QStringLiteral("net:1"), QStringLiteral("Office"), {}, QStringLiteral("scanner")}});
    EXPECT_EQ(item->text(), QStringLiteral("Import from Office…"));
    EXPECT_FALSE(MainMenu::isEnabled(QStringLiteral("doImportFromScanner"))) << "no library open";
    QVOrdaloLibrary *library = open(create());
    ASSERT_TRUE(library);
    EXPECT_TRUE(MainMenu::isEnabled(QStringLiteral("doImportFromScanner")));

    // A window made later gets the current title at once.
    QMainWindow second;
    MainMenu::installInto(&second);
    EXPECT_EQ(second.findChild<QAction *>(QStringLiteral("doImportFromScanner"))->text(),
              QStringLiteral("Import from Office…"));

    helper->deviceBrowserDidFind({});
    EXPECT_FALSE(MainMenu::isEnabled(QStringLiteral("doImportFromScanner")));
    helper->stopTrackingScanner();
}

} // namespace
