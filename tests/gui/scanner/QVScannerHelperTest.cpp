// The scanner watcher and the scan window: the menu item for no, one and several scanners, one window per
// scanner, the seeded defaults, and scans against SANE's "test" backend (feeder, jam, stop, kept resolution).

#include "tests/support/LibraryTestSupport.h"

#include "gui/scanner/QVScannerController.h"
#include "gui/scanner/QVScannerHelper.h"
#include "gui/scanner/QVScannerWindowController.h"
#include "gui/scanner/ScannerView.h"

#include "gui/widgets/QVWindow.h"
#include "values/QVValueTransformer.h"

#include "platform/defaults/QVUserDefaults.h"

#include "kit/QVLocalize.h"

#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// SANE reads its configuration once per process: only the two virtual backends, before the first test.
const bool s_virtualScanners = (testsupport::useVirtualScanners(), true);

// Fields are name, vendor, model and type, in that order. The type defaults to "flatbed scanner";
// only the camera case passes another.
ScannerDeviceInfo device(const QString &name, const QString &vendor, const QString &model,
                         const QString &type = QStringLiteral("flatbed scanner"))
{
    return {name, vendor, model, type};
}

// SANE's test backend as the browser reports it.
ScannerDeviceInfo testScanner(int number)
{
    // The number picks an instance of SANE's test backend, so testScanner(0) and testScanner(1)
    // are different devices with the same vendor and model.
    return device(QStringLiteral("test:%1").arg(number), QStringLiteral("Noname"), QStringLiteral("frontend-tester"),
                  QStringLiteral("virtual device"));
}

class ScannerHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The action gets the object name the helper looks for. menuItem() finds it by the same
        // name to read the title, data and submenu the helper sets.
        m_menuWindow.menuBar()
            ->addMenu(QStringLiteral("File"))
            ->addAction(QStringLiteral("Import from Scanner…"))
            ->setObjectName(QVScannerHelper::kMenuAction);
        // The helper is one shared object across tests. Tracking is stopped before the lister and
        // importer are swapped and started again after, and TearDown stops it again.
        m_helper = QVScannerHelper::sharedObject();
        // Looks answer from the test's list, never from SANE.
        m_helper->stopTrackingScanner();
        // The lister calls its completion at once with the test's list and an empty second
        // argument, so a restart of tracking sees m_found without waiting.
        m_helper->setLister([this](QObject *, ScannerBrowser::Completion completion) { completion(m_found, {}); });
        // Scanned files are only recorded, so tests can count and open the pages handed over.
        m_helper->setImporter([this](const QUrl &url) { m_imported.append(url); });
        m_helper->startTrackingScanner();
    }
    void TearDown() override
    {
        // Closing every scan window means the next test starts with no controller for "test:0".
        // The processed events let the closes finish before tracking stops.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *scanWindow = qobject_cast<QVWindow *>(window))
                scanWindow->close();
        }
        QApplication::processEvents();
        m_helper->stopTrackingScanner();
    }
    QAction *menuItem() { return m_menuWindow.findChild<QAction *>(QVScannerHelper::kMenuAction); }
    void find(const QList<ScannerDeviceInfo> &devices)
    {
        // m_found is updated along with the direct report so a later look through the lister
        // agrees with what was last found.
        m_found = devices;
        m_helper->deviceBrowserDidFind(devices);
    }
    // Opens the scan window of the scanner and waits until its view is ready.
    ScannerView *openWindow(const ScannerDeviceInfo &scanner)
    {
        find({scanner});
        // With exactly one scanner found, the menu action opens that scanner's window.
        m_helper->doImportFromScanner(menuItem());
        QVScannerWindowController *controller = m_helper->windowControllerForDevice(scanner.name);
        EXPECT_TRUE(controller);
        if (!controller)
            return nullptr;
        ScannerView *view = controller->scannerView();
        // Opening the device can take a while, so the limit is 30000. On failure the view's status
        // text is streamed into the message.
        EXPECT_TRUE(testsupport::waitUntil([&] { return view->isOpen(); }, 30000)) << view->statusText().toStdString();
        return view;
    }
    // Clicks Scan with the feeder chosen and waits for the scan's end.
    ScannerDevice::Status scanFeeder(ScannerView *view, int *pages)
    {
        auto *units = view->findChild<QComboBox *>(QStringLiteral("mFunctionalUnitMenu"));
        // Picks the combo entry whose item data is the DocumentFeeder value, not a fixed index.
        units->setCurrentIndex(units->findData(int(ScannerDevice::FunctionalUnit::DocumentFeeder)));
        ScannerDevice::Status status = ScannerDevice::Status::Failed;
        bool ended = false;
        // The lambda captures locals by reference. It is disconnected before returning so a later
        // scanDidEnd cannot write to them after this frame is gone.
        const QMetaObject::Connection connection =
            QObject::connect(view, &ScannerView::scanDidEnd, view, [&](ScannerDevice::Status end, int count) {
                status = end;
                *pages = count;
                ended = true;
            });
        auto *scan = view->findChild<QPushButton *>(QStringLiteral("scanButton"));
        QTest::mouseClick(scan, Qt::LeftButton);
        // During a scan the Scan button turns into Cancel, and it reads Scan again once the scan
        // has ended.
        EXPECT_EQ(scan->text(), qv::localize(QStringLiteral("Cancel"))) << "the running scan's button stops it";
        EXPECT_TRUE(testsupport::waitUntil([&] { return ended; }, 120000));
        EXPECT_EQ(scan->text(), qv::localize(QStringLiteral("Scan")));
        QObject::disconnect(connection);
        return status;
    }

    QVScannerHelper *m_helper = nullptr;
    QList<ScannerDeviceInfo> m_found;
    QList<QUrl> m_imported;
    QMainWindow m_menuWindow;
    // The presenter collects alert texts, read back through messages() in the alert test.
    librarytest::ScriptedPresenter m_presenter;
};

TEST_F(ScannerHelperTest, TheMenuItemFollowsTheScannersFound)
{
    struct Case {
        const char *name;
        QList<ScannerDeviceInfo> found;
        QString title;
        QString data;
        QStringList submenu;
    };
    const ScannerDeviceInfo office = device(QStringLiteral("net:office"), QStringLiteral("Office"), {});
    const ScannerDeviceInfo alpha = device(QStringLiteral("x:1"), QStringLiteral("Alpha"), {});
    const ScannerDeviceInfo beta = device(QStringLiteral("x:2"), QStringLiteral("Beta"), {});
    const ScannerDeviceInfo camera =
        device(QStringLiteral("cam:0"), QStringLiteral("Cam"), {}, QStringLiteral("still camera"));
    // The cases run in order on one helper, so "all gone" checks that the submenu left by the two
    // test scanners is removed. One scanner gives "Import from <vendor>…" with its device name as
    // data. Several scanners give the generic title and a submenu sorted by label. Scanners with
    // the same vendor and model get "vendor model (name)". The camera is ignored.
    const QList<Case> cases = {
        {"no scanner", {}, QStringLiteral("Import from Scanner…"), {}, {}},
        {"one scanner", {office}, QStringLiteral("Import from Office…"), QStringLiteral("net:office"), {}},
        {"two, sorted by name",
         {beta, alpha},
         QStringLiteral("Import from Scanner…"),
         {},
         {QStringLiteral("Alpha"), QStringLiteral("Beta")}},
        {"a camera is no scanner", {camera, beta}, QStringLiteral("Import from Beta…"), QStringLiteral("x:2"), {}},
        {"two of one kind tell their names",
         {testScanner(1), testScanner(0)},
         QStringLiteral("Import from Scanner…"),
         {},
         {QStringLiteral("Noname frontend-tester (test:0)"), QStringLiteral("Noname frontend-tester (test:1)")}},
        {"all gone", {}, QStringLiteral("Import from Scanner…"), {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        find(c.found);
        EXPECT_EQ(menuItem()->text(), c.title);
        EXPECT_EQ(menuItem()->data().toString(), c.data);
        QStringList entries;
        // With fewer than two scanners there is no submenu to read, and the expected entries stay
        // empty.
        if (menuItem()->menu()) {
            for (const QAction *entry : menuItem()->menu()->actions())
                entries.append(entry->text());
        }
        EXPECT_EQ(entries, c.submenu);
    }
    // A look through the lister gives the same as a direct answer.
    m_found = {office};
    // Restarting tracking makes the helper ask the lister, which now answers with the office
    // scanner alone.
    m_helper->stopTrackingScanner();
    m_helper->startTrackingScanner();
    EXPECT_EQ(menuItem()->text(), QStringLiteral("Import from Office…"));
}

TEST_F(ScannerHelperTest, NoScannerAndNoDataAreAlerts)
{
    find({});
    // Importing with no scanner found gives one alert. An empty URL and a non-file URL each give
    // "Scanner returned no data."
    m_helper->doImportFromScanner(menuItem());
    QVScannerHelper::importScannedFile(QUrl());
    QVScannerHelper::importScannedFile(QUrl(QStringLiteral("https://example.org/page.png")));
    EXPECT_EQ(m_presenter.messages(),
              (QStringList{QStringLiteral("No scanner currently available."),
                           QStringLiteral("Scanner returned no data."), QStringLiteral("Scanner returned no data.")}));
}

TEST_F(ScannerHelperTest, SeedingKeepsWhatTheUserChose)
{
    QVUserDefaults &defaults = QVUserDefaults::standardUserDefaults();
    const QVariantMap seeds = QVScannerHelper::seededDefaults();
    for (auto it = seeds.begin(); it != seeds.end(); ++it)
        defaults.removeObjectForKey(it.key());
    defaults.setInteger(600, QStringLiteral("IK_ScanResolution"));
    m_helper->configure();
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("IK_ScanResolution")), 600);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("IK-documentName")), QStringLiteral("New Document"));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("IK_FileFormatTag")), 2);
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("IK_UseCustomScanSize")), QVariant(0));
}

TEST_F(ScannerHelperTest, OneWindowPerScannerAndEveryFeederPageIsHandedOver)
{
    // The view's resolution menu starts from this default, so pages come out at 75 dpi.
    QVUserDefaults::standardUserDefaults().setInteger(75, ScannerView::kResolutionKey);
    ScannerView *view = openWindow(testScanner(0));
    ASSERT_TRUE(view);
    QVScannerWindowController *controller = m_helper->windowControllerForDevice(QStringLiteral("test:0"));
    EXPECT_EQ(controller->window()->windowTitle(), QStringLiteral("Import from Noname frontend-tester"));
    EXPECT_EQ(controller->window()->representedObject().value<QObject *>(), controller);

    // Asking again brings the same window forward.
    const qsizetype windows = QApplication::topLevelWidgets().size();
    // A second request for the same scanner returns the existing controller and adds no top-level
    // window.
    m_helper->doImportFromScanner(menuItem());
    EXPECT_EQ(m_helper->windowControllerForDevice(QStringLiteral("test:0")), controller);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);

    auto *resolution = view->findChild<QComboBox *>(QStringLiteral("resolutionMenu"));
    EXPECT_EQ(resolution->currentData().toInt(), 75);
    int pages = 0;
    EXPECT_EQ(scanFeeder(view, &pages), ScannerDevice::Status::Page);
    // The test backend's feeder gives 10 pages here, and the scan ends with status Page.
    EXPECT_EQ(pages, 10);
    ASSERT_EQ(m_imported.size(), 10);
    for (const QUrl &url : std::as_const(m_imported)) {
        EXPECT_TRUE(QFileInfo(url.toLocalFile()).fileName().startsWith(QStringLiteral("New Receipt Scan")));
        const QImage page(url.toLocalFile());
        // The expected sizes match dropping the fraction: 80 / 25.4 × 75 = 236.2 → 236 and 100 /
        // 25.4 × 75 = 295.3 → 295.
        EXPECT_EQ(page.size(), QSize(236, 295)) << "80 × 100 mm at 75 dpi";
        // dotsPerMeter × 0.0254 converts back to dots per inch, so the file records 75 dpi.
        EXPECT_EQ(qRound(page.dotsPerMeterX() * 0.0254), 75);
    }
    // Ten distinct URLs show that no page overwrote another.
    EXPECT_EQ(QSet<QUrl>(m_imported.begin(), m_imported.end()).size(), 10) << "each page a file of its own";
}

// The jam is told in the program's language, SANE's own English text mapped to ours.
TEST_F(ScannerHelperTest, AJamIsShownAndThePagesBeforeItAreKept)
{
    QVUserDefaults::standardUserDefaults().setInteger(75, ScannerView::kResolutionKey);
    // A scanner each: the jam stays set on the one that had it.
    const struct {
        const char *language;
        int scanner;
        QString jam, kept;
    } cases[] = {
        {"en", 1, QStringLiteral("Document feeder jammed"), QStringLiteral("The 3 pages scanned before are kept.")},
        {"de_DE", 0, QStringLiteral("Papierstau im Vorlageneinzug"),
         QStringLiteral("Die 3 zuvor gescannten Seiten bleiben erhalten.")},
    };
    // Restores English even when an ASSERT inside the loop returns early.
    const auto english = qScopeGuard([] { qv::setLocalizationLanguage(QStringLiteral("en")); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        // English has no table: its texts are the program's own.
        ASSERT_EQ(qv::setLocalizationLanguage(QString::fromLatin1(c.language)), qstrcmp(c.language, "en") != 0);
        ScannerView *view = openWindow(testScanner(c.scanner));
        ASSERT_TRUE(view);
        // After page 3 the backend is set to report a jam on its next read. The scan ends Jammed
        // with those 3 pages kept and one error reported.
        view->session()->setAfterPageHook([](ScannerDevice &device, int page) {
            if (page == 3)
                device.setOption(QStringLiteral("read-return-value"), QStringLiteral("SANE_STATUS_JAMMED"));
        });
        QList<QVError> errors;
        const QMetaObject::Connection connection = QObject::connect(
            view, &ScannerView::didEncounterError, view, [&](const QVError &error) { errors.append(error); });
        m_imported.clear();
        int pages = 0;
        EXPECT_EQ(scanFeeder(view, &pages), ScannerDevice::Status::Jammed);
        QObject::disconnect(connection);
        EXPECT_EQ(pages, 3);
        EXPECT_EQ(m_imported.size(), 3);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().localizedDescription().contains(c.jam))
            << errors.first().localizedDescription().toStdString();
        EXPECT_TRUE(view->statusText().contains(c.jam)) << view->statusText().toStdString();
        EXPECT_TRUE(view->statusText().contains(c.kept)) << view->statusText().toStdString();
    }
}

TEST_F(ScannerHelperTest, StoppingKeepsThePagesScannedAndTheChosenResolution)
{
    QVUserDefaults::standardUserDefaults().setInteger(75, ScannerView::kResolutionKey);
    ScannerView *view = openWindow(testScanner(0));
    ASSERT_TRUE(view);
    // The user picks a resolution: it is the default from now on.
    auto *resolution = view->findChild<QComboBox *>(QStringLiteral("resolutionMenu"));
    const int index = resolution->findData(100);
    ASSERT_GE(index, 0);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the signal
    // is emitted by hand to act as the user's pick.
    resolution->setCurrentIndex(index);
    emit resolution->activated(index);
    EXPECT_EQ(QVUserDefaults::standardUserDefaults().integerForKey(ScannerView::kResolutionKey), 100);

    // The stop arrives while page 2 is being written, as a click on Cancel would.
    view->session()->setAfterPageHook([view](ScannerDevice &, int page) {
        if (page == 2)
            view->session()->stop();
    });
    int pages = 0;
    EXPECT_EQ(scanFeeder(view, &pages), ScannerDevice::Status::Cancelled);
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(m_imported.size(), 2);
    // At 100 dpi, 80 mm is 314.96 and 100 mm is 393.7; the fractions are dropped, as at 75 dpi.
    EXPECT_EQ(QImage(m_imported.first().toLocalFile()).size(), QSize(314, 393)) << "80 × 100 mm at 100 dpi";

    // A new window of the scanner starts at the kept resolution.
    m_helper->windowControllerForDevice(QStringLiteral("test:0"))->window()->close();
    QApplication::processEvents();
    view = openWindow(testScanner(0));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->findChild<QComboBox *>(QStringLiteral("resolutionMenu"))->currentData().toInt(), 100);
}

TEST_F(ScannerHelperTest, AScannerThatGoesAwayLeavesMenuAndConnection)
{
    ScannerView *view = openWindow(testScanner(0));
    ASSERT_TRUE(view);
    // Losing the scanner while its window is open resets the menu title, closes the device and
    // disables Scan.
    find({});
    EXPECT_EQ(menuItem()->text(), QStringLiteral("Import from Scanner…"));
    EXPECT_FALSE(view->isOpen());
    EXPECT_FALSE(view->findChild<QPushButton *>(QStringLiteral("scanButton"))->isEnabled());
}

TEST_F(ScannerHelperTest, TheCloseButtonEscapeAndCtrlWCloseTheWindowAndItsConnection)
{
    // Without a window manager there is no title bar: the window carries its own way out.
    for (const int way : {0, 1, 2}) {
        SCOPED_TRACE(way);
        ScannerView *view = openWindow(testScanner(0));
        ASSERT_TRUE(view);
        // QPointer turns null when the controller is deleted. Waiting for that shows the close
        // destroys the controller, not just hides the window.
        QPointer<QVScannerWindowController> controller = m_helper->windowControllerForDevice(QStringLiteral("test:0"));
        QWidget *window = view->window();
        window->activateWindow();
        // The window must be active before the key events are sent to it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        if (way == 0)
            QTest::mouseClick(view->findChild<QPushButton *>(QStringLiteral("closeButton")), Qt::LeftButton);
        else if (way == 1)
            QTest::keyClick(view->findChild<QComboBox *>(QStringLiteral("resolutionMenu")), Qt::Key_Escape);
        else
            QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
        EXPECT_TRUE(testsupport::waitUntil([&] { return controller.isNull(); }));
        EXPECT_FALSE(m_helper->windowControllerForDevice(QStringLiteral("test:0")));
    }
}

TEST_F(ScannerHelperTest, TheBrowserOpensAndClosesTheSelectedScannerAndHandsOverItsScans)
{
    QVUserDefaults::standardUserDefaults().setInteger(75, ScannerView::kResolutionKey);
    QVScannerController controller;
    controller.configureScannerController();
    QList<QUrl> scanned;
    controller.setCompletionBlock([&](const QUrl &url) { scanned.append(url); });
    auto *button = controller.window()->findChild<QPushButton *>(QStringLiteral("openCloseButton"));
    auto *units = controller.window()->findChild<QComboBox *>(QStringLiteral("mFunctionalUnitMenu"));
    EXPECT_EQ(button->text(), QStringLiteral("Open"));
    // With no row selected, the Open button and the functional-unit menu are disabled.
    EXPECT_FALSE(button->isEnabled()) << "nothing selected";
    EXPECT_FALSE(units->isEnabled());

    find({testScanner(1), testScanner(0)});
    ASSERT_EQ(controller.scanners().size(), 2);
    // The scanners were found as 1 then 0, yet row 0 is "test:0", so the table lists them sorted
    // by name.
    controller.window()->findChild<QTableView *>(QStringLiteral("mScannersTableView"))->selectRow(0);
    EXPECT_EQ(controller.selectedScanner().name, QStringLiteral("test:0"));
    QTest::mouseClick(button, Qt::LeftButton);
    ScannerView *view = controller.scannerView();
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->isOpen(); }, 30000));
    EXPECT_EQ(button->text(), QStringLiteral("Close"));
    int closes = 0;
    for (const QPushButton *shown : controller.window()->findChildren<QPushButton *>())
        closes += shown->isVisibleTo(controller.window()) && shown->text() == QLatin1String("Close");
    EXPECT_EQ(closes, 1) << "one Close in the window";
    EXPECT_TRUE(units->isEnabled());
    QStringList unitTitles;
    for (int i = 0; i < units->count(); ++i)
        unitTitles.append(units->itemText(i));
    EXPECT_EQ(unitTitles, (QStringList{QStringLiteral("Flatbed"), QStringLiteral("Document Feeder")}));

    bool ended = false;
    QObject::connect(view, &ScannerView::scanDidEnd, view, [&] { ended = true; });
    view->startScan();
    ASSERT_TRUE(testsupport::waitUntil([&] { return ended; }, 60000));
    // A scan without choosing a unit uses the flatbed, which gives a single page to the completion
    // block.
    EXPECT_EQ(scanned.size(), 1) << "the flatbed gives one page";

    // Clicking the button again closes the device and disables the unit menu once more.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), QStringLiteral("Open"));
    EXPECT_FALSE(view->isOpen());
    EXPECT_FALSE(units->isEnabled());
}

TEST(ScannerControlTitles, NumbersSwitchTheButtonTitles)
{
    struct Case {
        const char *name;
        QVariant value;
        QStringList titles; // open, overview, scan
    };
    // Only the number 1 and true switch to Close/Cancel. Zero, an invalid value and the text "1"
    // all keep Open/Overview/Scan, so a string is not read as a number.
    const QList<Case> cases = {
        {"one", 1, {QStringLiteral("Close"), QStringLiteral("Cancel"), QStringLiteral("Cancel")}},
        {"true", true, {QStringLiteral("Close"), QStringLiteral("Cancel"), QStringLiteral("Cancel")}},
        {"zero", 0, {QStringLiteral("Open"), QStringLiteral("Overview"), QStringLiteral("Scan")}},
        {"nil", QVariant(), {QStringLiteral("Open"), QStringLiteral("Overview"), QStringLiteral("Scan")}},
        {"a text", QStringLiteral("1"), {QStringLiteral("Open"), QStringLiteral("Overview"), QStringLiteral("Scan")}},
    };
    for (const Case &c : cases) {
        QStringList titles;
        for (const char *name : {"OpenControlTitle", "OverviewControlTitle", "ScanControlTitle"})
            titles.append(QVValueTransformer::transformedValueOfClass(QString::fromLatin1(name), c.value).toString());
        EXPECT_EQ(titles, c.titles) << c.name;
    }
    QImage bitmap(4, 3, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    // The image transformer keeps the image's size, and an invalid input gives an invalid result.
    EXPECT_EQ(QVValueTransformer::transformedValueOfClass(QStringLiteral("NSImageFromCGImage"), bitmap)
                  .value<QImage>()
                  .size(),
              QSize(4, 3));
    EXPECT_FALSE(
        QVValueTransformer::transformedValueOfClass(QStringLiteral("NSImageFromCGImage"), QVariant()).isValid());
}

} // namespace
