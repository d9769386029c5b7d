// A library closed in the middle of a long import, as a user does it in the running program: another library opened
// from the File menu (with the mouse and with the keys) and the window closed. The close stops the import and waits
// until none of its work runs before the library goes: a download the import was waiting for is hung up, nothing of
// the closed library is touched afterwards (the sanitizer runs of this test see any such touch), and what the close
// cut off is imported at the library's next open.

#include "ProgramFixture.h"

#include "tests/support/ImportTestSupport.h"
#include "tests/support/LocalHttpServer.h"

#include "import/QVImport.h"

#include <QClipboard>
#include <QMimeData>

namespace {

using namespace programtest;

class ProgramCloseDuringImportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_program = new Program;
        ASSERT_TRUE(s_program->start(homePath(QStringLiteral("Documents/Books.ordalo"))));
    }
    static void TearDownTestSuite()
    {
        delete s_program;
        s_program = nullptr;
    }

    // A page scanned with the lines on it: the import recognises it by OCR.
    static QString scan(const QString &name, const QStringList &lines)
    {
        const QString path = homePath(QStringLiteral("tmp/") + name);
        EXPECT_TRUE(importtest::textImage(lines).save(path));
        return path;
    }
    // The items copied to the clipboard, pasted into the window with Edit > Paste.
    static bool paste(const QList<QUrl> &items)
    {
        auto *data = new QMimeData;
        data->setUrls(items);
        QApplication::clipboard()->setMimeData(data);
        QMainWindow *window = Program::window();
        return window && chooseWithMouse(window, QStringLiteral("Edit"), QStringLiteral("paste"));
    }
    // Another library opened from the File menu, the file dialog answered with its path; New Library makes it.
    static bool switchTo(const QString &path, bool newLibrary, bool keys)
    {
        ModalAnswerer answerer([&path](QWidget *dialog) { answerFileDialog(dialog, path); });
        QMainWindow *window = Program::window();
        if (!window)
            return false;
        const bool chosen = keys ? chooseWithKeys(window, u'f', newLibrary ? u'n' : u'o')
                                 : chooseWithMouse(window, QStringLiteral("File"),
                                                   newLibrary ? QStringLiteral("doCreateNewDocument")
                                                              : QStringLiteral("doOpenDocument"));
        return chosen && testsupport::waitUntil([&path] { return Program::libraryPath() == path; }, 120000) &&
               Program::waitForWindow();
    }
    static QList<DocumentEntity *> documents()
    {
        QVOrdaloLibrary *library = Program::library();
        return library ? qv::fetchWithMOC<DocumentEntity>(*library->moc()).value_or(QList<DocumentEntity *>())
                       : QList<DocumentEntity *>();
    }
    // The open library's import queue has run empty and no document is busy.
    static bool importsEnded()
    {
        QVOrdaloLibrary *library = Program::library();
        auto *import = library ? qobject_cast<QVImport *>(library->importService()) : nullptr;
        if (!import || import->importQueue().isSuspended() || import->importQueue().operationCount() > 0)
            return false;
        const QList<DocumentEntity *> all = documents();
        return std::none_of(all.cbegin(), all.cend(), [](DocumentEntity *document) { return document->isBusy(); });
    }

    static inline Program *s_program = nullptr;
};

// The import waits for a server that does not answer while another library is opened: the close hangs up the
// download before the next library's window shows (it waited up to a minute for it, and the library it belonged
// to was gone when it went on). The scans the close cut off are imported when the first library opens again.
TEST_F(ProgramCloseDuringImportTest, OpeningAnotherLibraryStopsTheImportBeforeTheLibraryGoes)
{
    testsupport::LocalHttpServer server;
    QTemporaryDir pages;
    const QString invoice = pages.filePath(QStringLiteral("invoice.pdf"));
    importtest::writeTextPDF(invoice, importtest::invoiceLines());
    for (const QString &path : {QStringLiteral("/first.pdf"), QStringLiteral("/second.pdf")}) {
        server.answers.insert(path, {200, importtest::readAll(invoice)});
        server.held.insert(path);
    }
    const auto address = [&server](const QString &path) { return server.address().resolved(QUrl(path)); };
    const QString books = Program::libraryPath();
    const QString other = homePath(QStringLiteral("Documents/Other.ordalo"));
    const QString made = homePath(QStringLiteral("Documents/Made.ordalo"));
    ASSERT_TRUE(QVOrdaloLibrary::createDocumentAtURL(QUrl::fromLocalFile(other)));
    const QList<QUrl> scans{
        QUrl::fromLocalFile(
            scan(QStringLiteral("Scan 1.png"), {QStringLiteral("Rechnung 1"), QStringLiteral("Gesamt 119,00 EUR")})),
        QUrl::fromLocalFile(
            scan(QStringLiteral("Scan 2.png"), {QStringLiteral("Rechnung 2"), QStringLiteral("Gesamt 59,50 EUR")}))};

    struct Step {
        const char *path; // the address the import waits for
        QString next;     // the library opened meanwhile
        bool newLibrary;
        bool keys;
    };
    for (const Step &step : {Step{"/first.pdf", other, false, false}, Step{"/second.pdf", made, true, true}}) {
        SCOPED_TRACE(step.path);
        const QString waitedFor = QString::fromLatin1(step.path);
        ASSERT_TRUE(paste(QList<QUrl>(scans) << address(waitedFor)));
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.requests.contains(waitedFor); }, 120000))
            << "the import asks for the address";
        ASSERT_TRUE(switchTo(step.next, step.newLibrary, step.keys));
        EXPECT_TRUE(testsupport::waitUntil([&] { return server.heldOpen() == 0; }, 30000))
            << "the download the close stopped is hung up";
        // Anything of the closed library still waiting for the server would go on now.
        server.releaseHeld();
        ASSERT_TRUE(testsupport::waitUntil(importsEnded, 120000));
    }

    // The first library again: the scans cut off by its close are imported now, each once; the address of this
    // machine that import waited for is not asked for again, and the alert says so (answered, it holds the window).
    const QString leftOut = QStringLiteral("Not every import cut off could be imported again");
    ModalAnswerer answerer([&leftOut](QWidget *dialog) {
        if (dialogName(dialog) == leftOut)
            dialog->close();
    });
    ASSERT_TRUE(switchTo(books, false, true));
    ASSERT_TRUE(testsupport::waitUntil([] { return importsEnded() && documents().size() >= 2; }, 180000));
    EXPECT_TRUE(testsupport::waitUntil([&] { return answerer.answered.contains(leftOut); }))
        << qPrintable(answerer.answered.join(QLatin1Char('|')));
    QStringList titles;
    for (DocumentEntity *document : documents())
        titles.append(document->value(QStringLiteral("title")).toString());
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Scan 1.png"), QStringLiteral("Scan 2.png")}));
}

// The window closed while the import waits for a server that does not answer: the program ends without waiting for
// the server, the download hung up.
TEST_F(ProgramCloseDuringImportTest, ClosingTheWindowStopsTheImportAndEndsTheProgram)
{
    testsupport::LocalHttpServer server;
    server.held.insert(QStringLiteral("/stalled.html"));
    const QUrl stalled = server.address().resolved(QUrl(QStringLiteral("/stalled.html")));
    ASSERT_TRUE(paste({stalled}));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return server.requests.contains(QStringLiteral("/stalled.html")); }, 120000));
    // As main() ends the program: its end follows the last window's close.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &s_program->delegate(),
                     &QVAppDelegate::applicationWillTerminate);
    QMainWindow *window = Program::window();
    ASSERT_TRUE(window);
    // Nothing asks: a dialog here would hold the end.
    ModalAnswerer answerer([](QWidget *dialog) { dialog->close(); });
    QTimer::singleShot(0, window, [window] {
        QApplication::setActiveWindow(window);
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(answerer.answered, QStringList());
    EXPECT_EQ(Program::library(), nullptr) << "the library closed";
    EXPECT_TRUE(testsupport::waitUntil([&] { return server.heldOpen() == 0; }, 30000))
        << "the download the end stopped is hung up";
}

} // namespace
