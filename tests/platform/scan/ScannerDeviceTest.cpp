// The SANE layer against SANE's own "test" and "pnm" backends, with scanimage as the reference frontend.

#include "platform/scan/ScannerDevice.h"
#include "platform/scan/ScannerBrowser.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// SANE reads its configuration once per process: only the two virtual backends, before the first test.
const bool s_virtualScanners = (testsupport::useVirtualScanners(), true);

// Returns the opened device, or null after recording a non-fatal failure that carries the error
// text. Callers still ASSERT on the result so the test stops.
std::unique_ptr<ScannerDevice> openDevice(const QString &name)
{
    QVError error;
    std::unique_ptr<ScannerDevice> device = ScannerDevice::open(name, &error);
    EXPECT_TRUE(device) << error.toString().toStdString();
    return device;
}

// How long scanimage, the outside reference, may take for one small scan. It sometimes hangs inside SANE's test
// backend; that says nothing about our side, so it is then killed and only the comparison is skipped.
constexpr int kReferenceLimitMs = 15000;

// The same scan by scanimage, read back as an image; nullopt with the reason when scanimage hung.
std::optional<QImage> referenceScan(const QStringList &arguments, QString *skipReason)
{
    // The file lives in a temporary directory that is removed when dir goes out of scope. The
    // QImage in the return statement is built before that happens, so the pixels are read while
    // the file still exists.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ref.pnm"));
    QProcess process;
    process.start(QStringLiteral("scanimage"),
                  QStringList{QStringLiteral("--format=pnm"), QStringLiteral("-o"), path} + arguments);
    // Closing the write channel gives scanimage a closed standard input, so it never waits for
    // input from this test.
    process.closeWriteChannel();
    // A run counts as hung only if it started, did not finish within the limit, and is still
    // running. If scanimage fails to start, this branch is not taken, so that case is not turned
    // into a skip.
    if (process.waitForStarted() && !process.waitForFinished(kReferenceLimitMs) &&
        process.state() != QProcess::NotRunning) {
        // Waiting after the kill makes sure the process has ended before the QProcess object goes
        // away. The limit in the reason text is 15000 / 1000 = 15 s.
        process.kill();
        process.waitForFinished();
        *skipReason = QStringLiteral("scanimage %1 hung for %2 s and was killed; comparison skipped")
                          .arg(arguments.join(QLatin1Char(' ')))
                          .arg(kReferenceLimitMs / 1000);
        return std::nullopt;
    }
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QImage(path);
}

int largestDifference(const QImage &a, const QImage &b)
{
    // Both images are converted to RGB32 so that 1-bit, 16-bit gray and 64-bit colour images
    // compare channel by channel at 8 bits. The result is the largest absolute channel difference;
    // for example, red 200 against 199 gives 1. The loops use the first image's size, so callers
    // must check that the sizes match first.
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    int largest = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            largest = std::max(
                {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

} // namespace

TEST(ScannerBrowserTest, ListsTheVirtualScannersOffTheMainThread)
{
    QList<ScannerDeviceInfo> found;
    bool answered = false;
    bool onMainThread = false;
    QObject context;
    // The test checks that the callback arrives on the application's main thread. error must be
    // empty and both backends must be listed.
    ScannerBrowser::listDevicesAsync(&context, [&](const QList<ScannerDeviceInfo> &devices, const QVError &error) {
        EXPECT_FALSE(error.isValid());
        found = devices;
        answered = true;
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered; }, 30000));
    EXPECT_TRUE(onMainThread);
    // Sorting the names removes any dependence on the order in which the backends report their
    // devices. Each virtual backend offers two devices.
    QStringList names;
    for (const ScannerDeviceInfo &device : found)
        names.append(device.name);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("pnm:0"), QStringLiteral("pnm:1"), QStringLiteral("test:0"),
                                  QStringLiteral("test:1")}));
}

TEST(ScannerDeviceTest, TheFeederGivesItsPagesAndThenRunsOutOfDocuments)
{
    std::unique_ptr<ScannerDevice> scanner = openDevice(QStringLiteral("test:0"));
    ASSERT_TRUE(scanner);
    EXPECT_EQ(scanner->functionalUnits(),
              (QList<ScannerDevice::FunctionalUnit>{ScannerDevice::FunctionalUnit::Flatbed,
                                                    ScannerDevice::FunctionalUnit::DocumentFeeder}));
    QVError error;
    ASSERT_TRUE(scanner->selectFunctionalUnit(ScannerDevice::FunctionalUnit::DocumentFeeder, &error));
    EXPECT_EQ(scanner->selectedFunctionalUnit(), ScannerDevice::FunctionalUnit::DocumentFeeder);
    EXPECT_EQ(scanner->setResolution(75, &error), 75);
    // A functional unit the device does not list cannot be selected. The call fails and the feeder
    // stays selected for the scan below.
    EXPECT_FALSE(scanner->selectFunctionalUnit(ScannerDevice::FunctionalUnit::NegativeTransparency, &error));

    QList<QImage> pages;
    // scanPages calls the callback once per page and returns the result that ended the run. With
    // the feeder, that is OutOfDocuments after ten pages.
    const ScannerDevice::ScanResult end = scanner->scanPages([&](const QImage &page) { pages.append(page); });
    EXPECT_EQ(pages.size(), 10);
    EXPECT_EQ(end.status, ScannerDevice::Status::OutOfDocuments);
    EXPECT_EQ(end.message, QStringLiteral("Document feeder out of documents"));
    // 80 × 100 mm at 75 dpi.
    EXPECT_EQ(pages.value(0).size(), QSize(236, 295));

    // The flatbed gives one page per scan.
    ASSERT_TRUE(scanner->selectFunctionalUnit(ScannerDevice::FunctionalUnit::Flatbed, &error));
    // pages is cleared so the flatbed count below is counted on its own.
    pages.clear();
    EXPECT_EQ(scanner->scanPages([&](const QImage &page) { pages.append(page); }).status, ScannerDevice::Status::Page);
    EXPECT_EQ(pages.size(), 1);
}

TEST(ScannerDeviceTest, ReportsAPaperJam)
{
    std::unique_ptr<ScannerDevice> scanner = openDevice(QStringLiteral("test:1"));
    ASSERT_TRUE(scanner);
    ASSERT_TRUE(scanner->selectFunctionalUnit(ScannerDevice::FunctionalUnit::DocumentFeeder));
    // read-return-value makes the backend's reads return the named status. With JAMMED the
    // callback never runs, and the status and message map to Jammed.
    ASSERT_TRUE(scanner->setOption(QStringLiteral("read-return-value"), QStringLiteral("SANE_STATUS_JAMMED")));
    int pages = 0;
    const ScannerDevice::ScanResult end = scanner->scanPages([&](const QImage &) { ++pages; });
    EXPECT_EQ(pages, 0);
    EXPECT_EQ(end.status, ScannerDevice::Status::Jammed);
    EXPECT_EQ(end.message, QStringLiteral("Document feeder jammed"));

    // The device stays usable once the jam is cleared.
    ASSERT_TRUE(scanner->setOption(QStringLiteral("read-return-value"), QStringLiteral("Default")));
    // A single-page scan is followed by endScan here, as in the other tests that call scanPage.
    EXPECT_EQ(scanner->scanPage().status, ScannerDevice::Status::Page);
    scanner->endScan();
}

TEST(ScannerDeviceTest, ImagesMatchTheReferenceFrontendInEveryMode)
{
    // Each case pairs the mode and depth set on our device with the scanimage flags that request
    // the same scan. format is the QImage format our image must come back in.
    struct Case {
        const char *name;
        ScannerDevice::Mode mode;
        int depth;
        bool threePass;
        QImage::Format format;
        QStringList scanimageArguments;
    };
    const QList<Case> cases = {
        {"line art grid",
         ScannerDevice::Mode::Gray,
         1,
         false,
         QImage::Format_Mono,
         {QStringLiteral("--mode=Gray"), QStringLiteral("--depth=1")}},
        {"gray 8",
         ScannerDevice::Mode::Gray,
         8,
         false,
         QImage::Format_Grayscale8,
         {QStringLiteral("--mode=Gray"), QStringLiteral("--depth=8")}},
        {"gray 16",
         ScannerDevice::Mode::Gray,
         16,
         false,
         QImage::Format_Grayscale16,
         {QStringLiteral("--mode=Gray"), QStringLiteral("--depth=16")}},
        {"colour 8",
         ScannerDevice::Mode::Color,
         8,
         false,
         QImage::Format_RGB888,
         {QStringLiteral("--mode=Color"), QStringLiteral("--depth=8")}},
        {"colour 16",
         ScannerDevice::Mode::Color,
         16,
         false,
         QImage::Format_RGBX64,
         {QStringLiteral("--mode=Color"), QStringLiteral("--depth=16")}},
        {"three-pass colour",
         ScannerDevice::Mode::Color,
         8,
         true,
         QImage::Format_RGB888,
         {QStringLiteral("--mode=Color"), QStringLiteral("--depth=8"), QStringLiteral("--three-pass=yes")}},
    };
    std::unique_ptr<ScannerDevice> scanner = openDevice(QStringLiteral("test:0"));
    ASSERT_TRUE(scanner);
    QStringList skipped;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVError error;
        ASSERT_TRUE(scanner->setMode(c.mode, &error)) << error.toString().toStdString();
        ASSERT_TRUE(scanner->setBitDepth(c.depth, &error)) << error.toString().toStdString();
        // Every colour case sets three-pass explicitly, so the value left by an earlier colour
        // case never carries into a later one.
        if (c.mode == ScannerDevice::Mode::Color) {
            ASSERT_TRUE(scanner->setOption(QStringLiteral("three-pass"), c.threePass, &error));
        }
        // The 1-bit case scans the grid picture and the others scan the colour pattern. The same
        // picture name is passed to scanimage below.
        const QString picture = c.depth == 1 ? QStringLiteral("Grid") : QStringLiteral("Color pattern");
        ASSERT_TRUE(scanner->setOption(QStringLiteral("test-picture"), picture, &error));
        // The resolution is asserted to be exactly 60 so that our scan and the reference, both
        // taken at 60, have the same size.
        ASSERT_EQ(scanner->setResolution(60, &error), 60);

        const ScannerDevice::ScanResult result = scanner->scanPage();
        // endScan runs before the status ASSERT, so a failed case does not leave a scan open for
        // the cases that follow.
        scanner->endScan();
        ASSERT_EQ(result.status, ScannerDevice::Status::Page) << result.message.toStdString();
        EXPECT_EQ(result.image.format(), c.format);
        QString skipReason;
        const std::optional<QImage> reference =
            referenceScan(QStringList{QStringLiteral("--device-name=test:0"), QStringLiteral("--resolution=60"),
                                      QStringLiteral("--test-picture=") + picture} +
                              c.scanimageArguments,
                          &skipReason);
        // A hung reference skips only this case's comparison. The skip is printed in gtest's style
        // and remembered for the summary at the end.
        if (!reference) {
            std::cerr << "[  SKIPPED ] " << c.name << ": " << skipReason.toStdString() << std::endl;
            skipped.append(QString::fromLatin1(c.name));
            continue;
        }
        // The size is asserted before largestDifference, which walks only the first image's
        // pixels.
        ASSERT_EQ(result.image.size(), reference->size());
        // A difference of at most one level in any channel is accepted between our image and the
        // reference.
        EXPECT_LE(largestDifference(result.image, *reference), 1);
    }
    // The whole test reports as skipped only when every reference hung. When only some hung, the
    // names of the skipped cases are recorded as a test property.
    if (skipped.size() == cases.size())
        GTEST_SKIP() << "scanimage hung in every case; no comparison was made";
    if (!skipped.isEmpty())
        RecordProperty("skipped_comparisons", skipped.join(QStringLiteral(", ")).toStdString());
}

TEST(ScannerDeviceTest, ScansAFileThroughThePnmBackend)
{
    QTemporaryDir dir;
    // Every channel stays within 0 to 255: red goes up to 39 × 6 = 234, green up to 29 × 8 = 232,
    // and blue up to (39 + 29) % 256 = 68.
    QImage input(40, 30, QImage::Format_RGB888);
    for (int y = 0; y < input.height(); ++y) {
        for (int x = 0; x < input.width(); ++x)
            input.setPixelColor(x, y, QColor(x * 6, y * 8, (x + y) % 256));
    }
    const QString path = dir.filePath(QStringLiteral("page.ppm"));
    ASSERT_TRUE(input.save(path, "PPM"));

    std::unique_ptr<ScannerDevice> scanner = openDevice(QStringLiteral("pnm:0"));
    ASSERT_TRUE(scanner);
    QVError error;
    ASSERT_TRUE(scanner->setOption(QStringLiteral("filename"), path, &error)) << error.toString().toStdString();
    // Only listed resolutions: the next one up, or the highest.
    EXPECT_EQ(scanner->setResolution(296, &error), 300);
    // 80 lies between listed values and rounds up to 90. 2400 is above every listed value and
    // falls back to the highest, 300.
    EXPECT_EQ(scanner->setResolution(80, &error), 90);
    EXPECT_EQ(scanner->setResolution(2400, &error), 300);
    // The pnm backend offers only a flatbed.
    EXPECT_EQ(scanner->functionalUnits(), QList<ScannerDevice::FunctionalUnit>{ScannerDevice::FunctionalUnit::Flatbed});

    const ScannerDevice::ScanResult result = scanner->scanPage();
    scanner->endScan();
    ASSERT_EQ(result.status, ScannerDevice::Status::Page) << result.message.toStdString();
    ASSERT_EQ(result.image.size(), input.size());
    // The file goes through the pnm backend unchanged, so no pixel may differ at all.
    EXPECT_EQ(largestDifference(result.image, input), 0);
}

TEST(ScannerDeviceTest, BadRequestsGiveErrors)
{
    QVError error;
    // A device name that no backend knows fails to open and fills in the error.
    EXPECT_FALSE(ScannerDevice::open(QStringLiteral("nosuch:0"), &error));
    EXPECT_TRUE(error.isValid());

    std::unique_ptr<ScannerDevice> scanner = openDevice(QStringLiteral("test:0"));
    ASSERT_TRUE(scanner);
    struct Case {
        const char *name;
        QString option;
        QVariant value;
    };
    // The three cases are an option name the device does not offer, text outside an option's list
    // of allowed values, and non-numeric text for the depth option.
    const QList<Case> cases = {
        {"unknown option", QStringLiteral("no-such-option"), 1},
        {"text not in the list", QStringLiteral("mode"), QStringLiteral("Infrared")},
        {"number that is no number", QStringLiteral("depth"), QStringLiteral("eight")},
    };
    for (const Case &c : cases) {
        // The error is reset before each case, so isValid reflects only this case's call.
        error = {};
        EXPECT_FALSE(scanner->setOption(c.option, c.value, &error)) << c.name;
        EXPECT_TRUE(error.isValid()) << c.name;
    }
}

TEST(ScannerDeviceTest, AHelperThatDiesFailsItsScanAndNothingElse)
{
    std::unique_ptr<ScannerDevice> scanner = openDevice(QStringLiteral("test:0"));
    ASSERT_TRUE(scanner);
    // The helper is this process's child running the scanner helper program.
    QList<int> helpers;
    // /proc/<pid>/stat holds the command name in parentheses, followed by the state and then the
    // parent pid. Cutting after the last ')' plus one space makes fields[1] the parent pid. The
    // kernel keeps at most 15 characters of a command name, which is why the match uses the
    // cut-off name. Entries that are not processes cannot be opened and are skipped.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (line.contains("(ordalo-scan-hel") && fields.size() > 1 && fields[1].toInt() == int(getpid()))
            helpers.append(entry.toInt());
    }
    // Exactly one helper child is expected: the one started for the device opened above.
    ASSERT_EQ(helpers.size(), 1);
    // SIGKILL ends the helper at once, with no chance to answer.
    ASSERT_EQ(::kill(helpers.first(), SIGKILL), 0);

    // After the kill, both the scan and a later setOption fail. The device stays unusable, but the
    // failure is reported, not hung.
    const ScannerDevice::ScanResult result = scanner->scanPage();
    EXPECT_EQ(result.status, ScannerDevice::Status::Failed);
    EXPECT_FALSE(result.message.isEmpty());
    QVError error;
    EXPECT_FALSE(scanner->setOption(QStringLiteral("resolution"), 100, &error));
    // Another scanner starts a helper of its own.
    std::unique_ptr<ScannerDevice> second = openDevice(QStringLiteral("test:1"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->scanPage().status, ScannerDevice::Status::Page);
}

TEST(ScannerDeviceTest, AHelperThatCannotStartGivesAnError)
{
    // The fake helper exits with status 3 as soon as it starts. The second attempt below names a
    // path that does not exist. Both must make open fail with an error.
    QTemporaryDir dir;
    const QString fake = dir.filePath(QStringLiteral("fake-helper"));
    QFile script(fake);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 3\n");
    script.close();
    // Owner execute permission lets the script start, so open fails because of the exit status
    // rather than because the file cannot be run.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("ORDALO_SCAN_HELPER", QFile::encodeName(fake));
    QVError error;
    EXPECT_FALSE(ScannerDevice::open(QStringLiteral("test:0"), &error));
    EXPECT_TRUE(error.isValid());
    qputenv("ORDALO_SCAN_HELPER", QFile::encodeName(dir.filePath(QStringLiteral("missing"))));
    error = {};
    EXPECT_FALSE(ScannerDevice::open(QStringLiteral("test:0"), &error));
    EXPECT_TRUE(error.isValid());
    // The variable is cleared so later tests start the real helper again.
    qunsetenv("ORDALO_SCAN_HELPER");
}

namespace {

// A helper that never answers stands for backends that take long to find nothing; it leaves "<path>.started".
QString installSilentHelper(const QTemporaryDir &dir)
{
    // The script creates "<path>.started" as soon as it runs, then execs a 600 s sleep, so it
    // starts but never answers. An empty return tells the caller the script could not be written.
    const QString fake = dir.filePath(QStringLiteral("silent-helper"));
    QFile script(fake);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\ntouch \"$0.started\"\nexec sleep 600\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("ORDALO_SCAN_HELPER", QFile::encodeName(fake));
    return fake;
}

// What an asynchronous look answered; a look that fails finds nothing.
struct LookAnswer {
    bool answered = false;
    QVError error;
    // The answer is held in a shared_ptr, so the callback's copy and the test's copy both keep it
    // alive, whichever outlives the other. A failed look must report no devices.
    static std::shared_ptr<LookAnswer> ask(QObject *context)
    {
        auto answer = std::make_shared<LookAnswer>();
        ScannerBrowser::listDevicesAsync(context,
                                         [answer](const QList<ScannerDeviceInfo> &devices, const QVError &error) {
                                             EXPECT_TRUE(devices.isEmpty());
                                             answer->error = error;
                                             answer->answered = true;
                                         });
        return answer;
    }
};

} // namespace

TEST(ScannerBrowserTest, CancellingEndsALookThatHangs)
{
    QTemporaryDir dir;
    const QString fake = installSilentHelper(dir);
    ASSERT_FALSE(fake.isEmpty());
    QObject context;
    const std::shared_ptr<LookAnswer> answer = LookAnswer::ask(&context);
    // Waiting for the .started file makes sure the helper is really running before the cancel, so
    // the cancel has to end a look that is already under way.
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(fake + QStringLiteral(".started")); }, 30000));
    ScannerBrowser::cancelListings();
    // Far below the helper's own 60 s answer limit.
    EXPECT_TRUE(testsupport::waitUntil([&] { return answer->answered; }, 30000));
    // A cancelled look still answers, and it answers with an error.
    EXPECT_TRUE(answer->error.isValid());
    qunsetenv("ORDALO_SCAN_HELPER");
}

// The program quits while the watcher's look still waits for a worker: the look ends without ever starting its
// helper, so the end of the run (which waits for the workers) does not wait for the backends.
TEST(ScannerBrowserTest, ALookAskedForBeforeACancelNeverStartsItsHelper)
{
    QTemporaryDir dir;
    const QString fake = installSilentHelper(dir);
    ASSERT_FALSE(fake.isEmpty());
    QThreadPool *pool = QThreadPool::globalInstance();
    // The global pool is cut to one thread, and the task below holds that thread until release is
    // signalled. Any work queued to the pool in the meantime has to wait.
    const int width = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore busy;
    QSemaphore release;
    pool->start([&] {
        busy.release();
        release.acquire();
    });
    // Acquiring busy makes sure the blocking task owns the only thread before the look is asked
    // for.
    busy.acquire();
    QObject context;
    const std::shared_ptr<LookAnswer> answer = LookAnswer::ask(&context);
    // The cancel comes while the look is still waiting. Only then is the thread freed and the pool
    // drained.
    ScannerBrowser::cancelListings();
    release.release();
    pool->waitForDone();
    // The pool's original width is restored for later tests.
    pool->setMaxThreadCount(width);
    // sendPostedEvents delivers the answer posted to this thread without an event loop turn. The
    // missing .started file then shows the helper never ran.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(answer->answered);
    EXPECT_TRUE(answer->error.isValid());
    EXPECT_FALSE(QFile::exists(fake + QStringLiteral(".started")));
    qunsetenv("ORDALO_SCAN_HELPER");
}
