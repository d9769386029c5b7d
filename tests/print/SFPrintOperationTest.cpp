// Print and save operations: waiting for the rendering, the kept PDF, atomic saving and its failures,
// the busy window, cancelling, and a newer rendering superseding an older one.

#include "PrintTestSupport.h"

#include "print/SFPrintDocumentBusyWindowController.h"
#include "print/SFPrintDocumentDelegate.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>

using namespace printtest;

namespace {
// Portrait A4 in whole points, the same size paperNamed("A4") answers.
const QSizeF kA4(595, 842);

// A page decoration that runs a function each time it is drawn.
class ProbeView : public SFPrintView {
public:
    // A 10-point square at the page origin whose only drawing is calling the function, so tests
    // can count draws or act in the middle of output.
    explicit ProbeView(std::function<void()> onDraw) : SFPrintView(QRectF(0, 0, 10, 10)), m_onDraw(std::move(onDraw)) {}

protected:
    void draw(QPainter *) const override { m_onDraw(); }

private:
    std::function<void()> m_onDraw;
};

// The print panel is switched off so no dialog is shown, and the printer setup sends output to a
// PDF file at path. When orientation is given, it records the printer's orientation as the
// operation set it, read before the output settings are changed.
std::shared_ptr<SFPagewellPrintOperation> printToFile(SFPrintDocument *document, const QString &path,
                                                      QPageLayout::Orientation *orientation = nullptr)
{
    auto operation = std::make_shared<SFPagewellPrintOperation>(document);
    operation->setShowsPrintPanel(false);
    operation->setPrinterSetup([path, orientation](QPrinter &printer) {
        if (orientation)
            *orientation = printer.pageLayout().orientation();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
    });
    return operation;
}

// The completion handler is set before the operation is queued so a quick report cannot be missed;
// reported is captured by reference and flipped while waitUntil runs the event loop. Answers false
// if 60 seconds pass without a report.
bool runAndWait(SFPrintDocument *document, const std::shared_ptr<SFPrintOperation> &operation)
{
    bool reported = false;
    operation->setCompletionHandler([&](SFPrintOperation &) { reported = true; });
    document->addOperation(operation);
    return testsupport::waitUntil([&] { return reported; }, 60000);
}

// Counts each present and dismiss call so a test can check the delegate was asked exactly once for
// each.
class WindowDelegate : public SFPrintDocumentDelegate {
public:
    int presented = 0;
    int dismissed = 0;
    bool presentProgressWindow(SFPrintDocument *, QWidget *) override { return ++presented, true; }
    bool dismissProgressWindow(SFPrintDocument *, QWidget *) override { return ++dismissed, true; }
};
} // namespace

// Each test gets its own temporary directory, and path() names files inside it so outputs from
// different tests never collide.
class PrintOperations : public ::testing::Test {
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

TEST_F(PrintOperations, SaveQueuedBeforeRenderingWaitsForEveryPage)
{
    // The save is queued straight after setSections, before any rendering has finished, so a saved
    // page count equal to the laid-out count (and above 1 for 500 rows) shows the save waited for
    // every page.
    auto document = SFPrintDocument::create();
    document->setSections({makeSection(kA4, numberedRows(500))});
    const auto operation = saveAndWait(document.get(), path(QStringLiteral("all.pdf")));
    ASSERT_TRUE(operation->isFinished());
    EXPECT_TRUE(operation->succeeded()) << qPrintable(operation->errorString());
    const qsizetype pages = document->documentView()->pages().size();
    EXPECT_GT(pages, 1);
    EXPECT_EQ(pdfPageCount(path(QStringLiteral("all.pdf"))), pages);
}

TEST_F(PrintOperations, SaveReplacesAnExistingFileWhole)
{
    const QString target = path(QStringLiteral("report.pdf"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // 200000 bytes of 'x' are written first; a saved file that starts with %PDF and holds no run
    // of x shows the old content was replaced whole and not partly overwritten.
    old.write(QByteArray(200000, 'x'));
    old.close();
    auto document = SFPrintDocument::create();
    document->setSections({makeSection(kA4, numberedRows(3))});
    EXPECT_TRUE(saveAndWait(document.get(), target)->succeeded());
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_FALSE(bytes.contains("xxxxxxxxxx"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.pdf")})
        << "no temporary file is left beside it";
}

struct FailureCase {
    const char *name;
    QUrl url;
};

// Combines the fixture's temporary directory with a failure case parameter.
class SaveFailure : public PrintOperations, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SaveFailure, IsReportedToTheCaller)
{
    auto document = SFPrintDocument::create();
    document->setSections({makeSection(kA4, numberedRows(3))});
    QString error;
    bool reported = false;
    // The error string is read inside the handler, while the operation is reporting, instead of
    // afterwards.
    auto operation = document->writeToURL(GetParam().url, [&](SFPrintOperation &op) {
        reported = true;
        error = op.errorString();
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return reported; }, 60000));
    EXPECT_FALSE(operation->succeeded());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !document->busyWindowController(); }))
        << "the busy window goes as usual";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFailure,
    ::testing::Values(FailureCase{"folder_does_not_exist",
                                  QUrl::fromLocalFile(QStringLiteral("/nonexistent-pagewell-folder/report.pdf"))},
                      FailureCase{"not_a_file_url", QUrl(QStringLiteral("https://example.invalid/report.pdf"))}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST_F(PrintOperations, PrintingTwiceAssemblesThePdfOnce)
{
    auto document = SFPrintDocument::create();
    // Three rows fit one A4 page, so each full output draws the probe once: the first print draws
    // into the kept PDF and onto the printer (2), a second print only onto the printer (3), and
    // after setSections both happen again (5).
    auto section = makeSection(kA4, numberedRows(3));
    int draws = 0;
    section->pageAdded = [&](SFPrintPageView *page) {
        page->addSubview(std::make_unique<ProbeView>([&] { ++draws; }));
    };
    document->setSections({section});
    ASSERT_TRUE(runAndWait(document.get(), printToFile(document.get(), path(QStringLiteral("1.pdf")))));
    const std::optional<QByteArray> first = document->pdfDocument();
    ASSERT_TRUE(first);
    EXPECT_EQ(draws, 2) << "once into the kept PDF, once onto the printer";
    ASSERT_TRUE(runAndWait(document.get(), printToFile(document.get(), path(QStringLiteral("2.pdf")))));
    EXPECT_EQ(draws, 3) << "the second print reuses the kept PDF";
    // Comparing the data pointers, not the contents, shows the second print left the kept PDF
    // buffer itself in place instead of rebuilding it.
    EXPECT_EQ(document->pdfDocument()->constData(), first->constData());
    EXPECT_EQ(pdfPageCount(path(QStringLiteral("2.pdf"))), 1);

    document->setSections({section});
    EXPECT_FALSE(document->pdfDocument()) << "new sections drop the kept PDF";
    ASSERT_TRUE(runAndWait(document.get(), printToFile(document.get(), path(QStringLiteral("3.pdf")))));
    EXPECT_EQ(draws, 5) << "and the next print renders and assembles again";
}

TEST_F(PrintOperations, OrientationFollowsTheFirstPageOnly)
{
    auto document = SFPrintDocument::create();
    // The first section is landscape (842 by 595) and the second portrait, so the printer takes
    // its orientation from page one and turns page two onto it, while saving keeps each page's own
    // size.
    document->setSections({makeSection(QSizeF(842, 595), numberedRows(2)), makeSection(kA4, numberedRows(2))});
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    const QString printed = path(QStringLiteral("printed.pdf"));
    ASSERT_TRUE(runAndWait(document.get(), printToFile(document.get(), printed, &orientation)));
    EXPECT_EQ(orientation, QPageLayout::Landscape);
    EXPECT_EQ(pdfPageCount(printed), 2);
    EXPECT_EQ(pdfPageSize(printed, 1), QStringLiteral("842 x 595"));
    EXPECT_EQ(pdfPageSize(printed, 2), QStringLiteral("842 x 595")) << "the portrait page is turned onto the paper";

    const QString saved = path(QStringLiteral("saved.pdf"));
    ASSERT_TRUE(saveAndWait(document.get(), saved)->succeeded());
    EXPECT_EQ(pdfPageSize(saved, 1), QStringLiteral("842 x 595"));
    EXPECT_EQ(pdfPageSize(saved, 2), QStringLiteral("595 x 842")) << "the saved PDF keeps every page's own size";
}

TEST_F(PrintOperations, CancellingFromTheBusyWindowDuringAssemblyWritesNothing)
{
    auto document = SFPrintDocument::create();
    auto section = makeSection(kA4, numberedRows(200));
    SFPrintDocument *raw = document.get();
    // The probe goes only on page index 1 and cancels through the busy window while that page is
    // being drawn, that is, during assembly; the controller is checked because it may already be
    // gone.
    section->pageAdded = [raw](SFPrintPageView *page) {
        if (page->index() == 1)
            page->addSubview(std::make_unique<ProbeView>([raw] {
                if (SFPrintDocumentBusyWindowController *busy = raw->busyWindowController())
                    busy->cancelOperation();
            }));
    };
    document->setSections({section});
    const QString target = path(QStringLiteral("cancelled.pdf"));
    const auto operation = saveAndWait(document.get(), target);
    ASSERT_TRUE(operation->isFinished());
    EXPECT_TRUE(operation->isCancelled());
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(document->pdfDocument()) << "a cancelled assembly keeps nothing";
    EXPECT_TRUE(testsupport::waitUntil([&] { return !document->busyWindowController(); }));
}

TEST_F(PrintOperations, BackToBackOperationsShareOneBusyWindow)
{
    auto document = SFPrintDocument::create();
    document->setSections({makeSection(kA4, numberedRows(100))});
    // The block spins until release is set, so the wait below returns only if the block runs away
    // from the thread that runs the event loop; the atomics carry both flags between the two
    // threads.
    std::atomic<bool> release = false;
    std::atomic<bool> blockRunning = false;
    bool saved = false;
    document->writeToURL(QUrl::fromLocalFile(path(QStringLiteral("a.pdf"))), [&](SFPrintOperation &) { saved = true; });
    SFPrintDocumentBusyWindowController *busy = document->busyWindowController();
    ASSERT_TRUE(busy);
    EXPECT_TRUE(busy->window()->isVisible());
    // Queued while the save still holds the busy window, so the check below can see that the same
    // controller is kept.
    document->addOperation(SFPrintOperation::operationWithBlock([&](SFPrintOperation &) {
        blockRunning = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }));
    EXPECT_EQ(document->busyWindowController(), busy) << "the second operation reuses the window";
    ASSERT_TRUE(testsupport::waitUntil([&] { return saved && blockRunning; }, 60000));
    EXPECT_EQ(document->busyWindowController(), busy);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !busy->window()->isVisible(); }))
        << "the first operation's dismissal already hides it";
    // Only the blocked operation is still counted, so the finished save has already left the
    // queue.
    EXPECT_EQ(document->operationCount(), 1);
    release = true;
    EXPECT_TRUE(testsupport::waitUntil([&] { return !document->busyWindowController(); }))
        << "released once the queue is empty";
    EXPECT_EQ(document->operationCount(), 0);
}

TEST_F(PrintOperations, DelegateMayPresentAndDismissTheBusyWindow)
{
    WindowDelegate delegate;
    auto document = SFPrintDocument::create(&delegate);
    document->setSections({makeSection(kA4, numberedRows(3))});
    ASSERT_TRUE(saveAndWait(document.get(), path(QStringLiteral("d.pdf")))->succeeded());
    EXPECT_EQ(delegate.presented, 1);
    EXPECT_TRUE(testsupport::waitUntil([&] { return delegate.dismissed == 1; }));
}

TEST_F(PrintOperations, NewerRenderingSupersedesAnOlderOne)
{
    auto document = SFPrintDocument::create();
    // The stale save is queued for the 200-row section, then setSections replaces it with 3000
    // rows before that rendering finishes.
    auto older = makeSection(kA4, numberedRows(200));
    document->setSections({older});
    auto stale = document->writeToURL(QUrl::fromLocalFile(path(QStringLiteral("stale.pdf"))));

    auto newer = makeSection(kA4, numberedRows(3000));
    QList<bool> completedWhileRendering;
    SFPrintDocument *raw = document.get();
    // Records isCompleted as each new page is added; a true would mean the older rendering had
    // declared the document complete while the newer one was still laying out.
    newer->pageAdded = [&, raw](SFPrintPageView *) { completedWhileRendering.append(raw->isCompleted()); };
    document->setSections({newer});
    const QString target = path(QStringLiteral("newer.pdf"));
    const auto operation = saveAndWait(document.get(), target);

    ASSERT_TRUE(testsupport::waitUntil([&] { return stale->isFinished(); }));
    EXPECT_FALSE(stale->succeeded()) << "its pages were laid out again: it must not print them";
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("stale.pdf"))));
    EXPECT_TRUE(operation->succeeded()) << qPrintable(operation->errorString());
    const qsizetype pages = document->documentView()->pages().size();
    EXPECT_EQ(completedWhileRendering.size(), pages);
    EXPECT_FALSE(completedWhileRendering.contains(true)) << "the older rendering never released the queue";
    EXPECT_EQ(pdfPageCount(target), pages);
    // Pages laid out for the replaced section are discarded, so it ends up with none.
    EXPECT_TRUE(older->pages().isEmpty());
}

TEST_F(PrintOperations, CancelStopsRenderingAndDropsQueuedOperations)
{
    auto document = SFPrintDocument::create();
    auto section = makeSection(kA4, numberedRows(3000));
    SFPrintDocument *raw = document.get();
    // Cancelling as page index 2 is added leaves pages 0, 1 and 2, so three pages and no completed
    // document.
    section->pageAdded = [raw](SFPrintPageView *page) {
        if (page->index() == 2)
            raw->cancel();
    };
    document->setSections({section});
    const QString target = path(QStringLiteral("cancel.pdf"));
    const auto operation = saveAndWait(document.get(), target);
    EXPECT_TRUE(operation->isCancelled());
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(document->documentView()->pages().size(), 3) << "rendering stops before its next page";
    EXPECT_FALSE(document->isCompleted());

    // The hook is cleared so the second rendering is not cancelled again at page 2.
    section->pageAdded = nullptr;
    document->setSections({section});
    EXPECT_TRUE(saveAndWait(document.get(), target)->succeeded()) << "new sections render and run again";
    EXPECT_EQ(pdfPageCount(target), document->documentView()->pages().size());
}
