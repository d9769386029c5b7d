// The toolbar's share menu: the outputs first, then the desktop's sharing services for the first stored file,
// and a chosen service gets the stored files of the documents shown (the selection, else all of them). A row's
// context menu mails, exports and reports the row it was opened on, or the selection that row is part of.
#include "tests/support/ExportTestLibrary.h"
#include "tests/support/RowMenu.h"
#include "tests/support/TestSupport.h"

#include "window/list/DocumentListModel.h"
#include "window/list/QVDocumentListArrayController.h"
#include "window/list/QVDocumentListViewController.h"
#include "window/sidebar/ListNodeResolver.h"

#include "gui/widgets/QVActionRouter.h"

#include "model/DocumentFiles.h"

#include "model/ManagedObjectKit.h"
#include "platform/pdf/PdfDocument.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

using namespace exporttest;

namespace {

// An export or report service that notes what it was handed.
class RecordingOutput : public LibraryOutputService {
public:
    using LibraryOutputService::LibraryOutputService;
    bool runForPositions(const QList<DocumentEntity *> &documents, Scope scope) override
    {
        QStringList titles;
        for (const DocumentEntity *document : documents)
            titles.append(document->title());
        runs.append({titles, scope});
        return true;
    }
    struct Run {
        QStringList titles;
        Scope scope;
    };
    static inline QList<Run> runs;
};

class ListShareTest : public ExportLibraryTest {
protected:
    void SetUp() override
    {
        ExportLibraryTest::SetUp();
        oldPath = qgetenv("PATH");
        const QString bin = out(QStringLiteral("bin"));
        QDir().mkpath(bin);
        // A stand-in for the mail program's helper that writes its arguments, a line each.
        QFile script(QDir(bin).filePath(QStringLiteral("xdg-email")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        const QByteArray target = received().toLocal8Bit();
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + target + ".part\" && /bin/mv \"" + target +
                     ".part\" \"" + target + "\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", bin.toLocal8Bit());
    }
    void TearDown() override
    {
        list.reset();
        qputenv("PATH", oldPath);
        ExportLibraryTest::TearDown();
    }
    QString received() { return out(QStringLiteral("arguments")); }
    QStringList receivedArguments()
    {
        QDeadlineTimer deadline(10000);
        while (!QFile::exists(received()) && !deadline.hasExpired())
            QThread::msleep(20);
        QFile file(received());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The mail program's attachments, each as its name and a digest of its bytes: private copies of the stored
    // files, read through the package's folder and lying outside the package.
    QStringList receivedAttachments()
    {
        QStringList attached;
        const QStringList arguments = receivedArguments();
        const QString package = m_library->fileURL().toLocalFile();
        for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
            EXPECT_EQ(arguments.at(i), QStringLiteral("--attach"));
            EXPECT_FALSE(arguments.at(i + 1).startsWith(package)) << arguments.at(i + 1).toStdString();
            attached.append(described(arguments.at(i + 1)));
        }
        return attached;
    }
    // The same made from the documents' stored files.
    static QStringList attachments(const QList<DocumentEntity *> &documents)
    {
        QStringList attached;
        for (const DocumentEntity *document : documents)
            if (const QString path = DocumentFiles::filePath(*document); !path.isEmpty())
                attached.append(described(path));
        return attached;
    }
    static QString described(const QString &path)
    {
        QFile file(path);
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return QFileInfo(path).fileName() + QLatin1Char(' ') +
               QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
    void showAll()
    {
        ASSERT_TRUE(m_library->moc()->save());
        list = qv::make<QVDocumentListViewController>();
        list->view();
        list->setNode(*ListNodeResolver::nodeForUID(*m_library, QStringLiteral("all")));
        for (int i = 0; i < 2; ++i) {
            QCoreApplication::processEvents();
            list->model()->waitForQuery();
        }
    }
    QStringList items() const
    {
        QStringList names;
        for (QAction *item : list->shareMenu()->actions())
            names.append(item->isSeparator() ? QStringLiteral("-") : QString(item->text()).remove(QLatin1Char('&')));
        return names;
    }

    std::unique_ptr<QVDocumentListViewController> list;
    QByteArray oldPath;
};

TEST_F(ListShareTest, NothingShownNoMenu)
{
    showAll();
    list->doShare();
    EXPECT_FALSE(list->shareMenu());
}

TEST_F(ListShareTest, TheMenuOpensUnderTheButtonThatSentTheAction)
{
    add({.title = QStringLiteral("Bill"), .gross = QStringLiteral("1.00")});
    showAll();
    // The toolbar button sends "doShare" along the window's chain, as the window does.
    QWidget window;
    window.setGeometry(40, 40, 600, 400);
    auto *button = new QToolButton(&window);
    button->setGeometry(60, 10, 32, 24);
    window.show();
    ASSERT_TRUE(QVActionRouter::sendAction(QStringLiteral("doShare"), list.get(), button));
    ASSERT_TRUE(list->shareMenu());
    const QPoint under = button->mapToGlobal(QPoint(0, button->height() + 6));
    EXPECT_EQ(list->shareMenu()->pos(), under) << "not at the window's corner";
    list->shareMenu()->close();
}

TEST_F(ListShareTest, PrintingKeepsThePagesAsVectorsOnThePrintersPaper)
{
    add({.title = QStringLiteral("Bill"),
         .gross = QStringLiteral("1.00"),
         .file = textPDF({QStringLiteral("VECTOR-ONE"), QStringLiteral("VECTOR-TWO")})});
    showAll();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out(QStringLiteral("printed.pdf")));
    printer.setPageSize(QPageSize(QPageSize::A4));
    ASSERT_TRUE(list->printDocuments({list->model()->documentAt(0)}, false, printer));
    QProcess text;
    text.start(QStringLiteral("/usr/bin/pdftotext"), {out(QStringLiteral("printed.pdf")), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString pages = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(pages.contains(QStringLiteral("VECTOR-ONE")) && pages.contains(QStringLiteral("VECTOR-TWO")))
        << "text, not a picture of it: " << qPrintable(pages);
    QProcess info;
    info.start(QStringLiteral("/usr/bin/pdfinfo"), {out(QStringLiteral("printed.pdf"))});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString facts = QString::fromUtf8(info.readAllStandardOutput());
    const auto source = PdfDocument::openFile(DocumentFiles::filePath(*list->model()->documentAt(0)));
    ASSERT_TRUE(source);
    EXPECT_TRUE(facts.simplified().contains(QStringLiteral("Pages: %1 ").arg(source->pageCount())))
        << qPrintable(facts);
    EXPECT_TRUE(facts.contains(QStringLiteral("(A4)"))) << qPrintable(facts);
}

TEST_F(ListShareTest, OutputsAlwaysServicesOnlyForAStoredFile)
{
    add({.title = QStringLiteral("No file"), .gross = QStringLiteral("2.00")});
    showAll();
    list->doShare();
    ASSERT_TRUE(list->shareMenu());
    const QStringList outputs{QStringLiteral("Export…"),
                              QStringLiteral("Report…"),
                              QStringLiteral("-"),
                              QStringLiteral("Print Documents…"),
                              QStringLiteral("Print Documents Formatted…"),
                              QStringLiteral("-")};
    EXPECT_EQ(items(), outputs);

    add({.title = QStringLiteral("Bill"), .gross = QStringLiteral("1.00"), .file = textPDF({QStringLiteral("b")})});
    add({.title = QStringLiteral("Note"), .gross = QStringLiteral("3.00"), .file = textPDF({QStringLiteral("n")})});
    showAll();
    list->doShare();
    EXPECT_EQ(items(), outputs + QStringList{QStringLiteral("Send by E-Mail…")});

    // Nothing selected: every stored file goes, each as one argument; the document without a file is left out.
    QAction *mail = list->shareMenu()->actions().last();
    EXPECT_EQ(mail->property("service").toString(), QStringLiteral("mail"));
    mail->trigger();
    const QStringList expected = attachments(list->model()->documentsAt({0, 1, 2}));
    ASSERT_EQ(expected.size(), 2);
    EXPECT_EQ(receivedAttachments(), expected);

    // A selection shares only itself.
    QFile::remove(received());
    qsizetype row = 0;
    while (DocumentFiles::filePath(*list->model()->documentAt(row)).isEmpty())
        ++row;
    list->arrayController()->setSelectionIndexes({row});
    list->doShare();
    list->shareMenu()->actions().last()->trigger();
    EXPECT_EQ(receivedAttachments(), attachments(list->model()->documentsAt({row})));
}

// The row menu's outputs act on the row right-clicked, not on the selection beside it nor on the whole list: Send by
// E-Mail attached every document of the list, Export and Report took the selection (Report of one row took the
// library). On a row of the selection they take the selection.
TEST_F(ListShareTest, ARowsMenuMailsExportsAndReportsItsRowOrTheSelectionItIsPartOf)
{
    for (const auto role : {LibraryServices::Role::Export, LibraryServices::Role::Report})
        LibraryServices::registerMaker(role, [] { return new RecordingOutput; });
    const auto unregister = qScopeGuard([] {
        for (const auto role : {LibraryServices::Role::Export, LibraryServices::Role::Report})
            LibraryServices::registerMaker(role, {});
        RecordingOutput::runs.clear();
    });
    // Services are made as the library opens.
    const QUrl url = m_library->fileURL();
    QVLibraryController::sharedController()->closeAllDocuments();
    m_library = open(url);
    ASSERT_TRUE(m_library);
    for (const char *title : {"Gas", "Water", "Rent", "Phone"})
        add({.title = QString::fromLatin1(title),
             .gross = QStringLiteral("1.00"),
             .file = textPDF({QString::fromLatin1(title)})});
    showAll();
    QWidget *shown = list->view();
    shown->resize(600, 400);
    shown->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    QTableView *table = list->tableView();
    const auto titleAt = [this](int row) { return list->model()->documentAt(row)->title(); };
    const auto clickRow = [table](int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers,
                          table->visualRect(table->model()->index(row, 0)).center());
    };
    using Scope = LibraryOutputService::Scope;

    // One row selected, another right-clicked.
    clickRow(0);
    ASSERT_EQ(list->arrayController()->selectionIndexes(), QList<qsizetype>{0});
    ASSERT_TRUE(testsupport::chooseFromRowMenu(table, 2, QStringLiteral("doSendByMail")));
    EXPECT_EQ(receivedAttachments(), attachments(list->model()->documentsAt({2})));
    for (const char *action : {"doExport", "doReport"}) {
        RecordingOutput::runs.clear();
        ASSERT_TRUE(testsupport::chooseFromRowMenu(table, 2, QString::fromLatin1(action))) << action;
        ASSERT_EQ(RecordingOutput::runs.size(), 1) << action;
        EXPECT_EQ(RecordingOutput::runs.first().titles, QStringList{titleAt(2)}) << action;
        EXPECT_EQ(RecordingOutput::runs.first().scope, Scope::Row) << action;
    }
    EXPECT_EQ(list->arrayController()->selectionIndexes(), QList<qsizetype>{0}) << "the selection stays";

    // Two rows selected, one of them right-clicked: the selection.
    clickRow(1, Qt::ControlModifier);
    ASSERT_EQ(list->arrayController()->selectionIndexes(), (QList<qsizetype>{0, 1}));
    QFile::remove(received());
    ASSERT_TRUE(testsupport::chooseFromRowMenu(table, 1, QStringLiteral("doSendByMail")));
    EXPECT_EQ(receivedAttachments(), attachments(list->model()->documentsAt({0, 1})));
    RecordingOutput::runs.clear();
    ASSERT_TRUE(testsupport::chooseFromRowMenu(table, 1, QStringLiteral("doExport")));
    ASSERT_EQ(RecordingOutput::runs.size(), 1);
    EXPECT_EQ(RecordingOutput::runs.first().titles, (QStringList{titleAt(0), titleAt(1)}));
    EXPECT_EQ(RecordingOutput::runs.first().scope, Scope::Selection);

    // The toolbar's way out still takes the selection.
    RecordingOutput::runs.clear();
    list->doExport();
    ASSERT_EQ(RecordingOutput::runs.size(), 1);
    EXPECT_EQ(RecordingOutput::runs.first().titles, (QStringList{titleAt(0), titleAt(1)}));
}

// Send by E-Mail… on a desktop without a mail program: xdg-email is there but finds no mail program to start, and said
// so on the standard error alone; the user saw nothing happen. Now the window says so, as Show in Folder does, however
// long xdg-email takes to give up (on a busy machine it took 6.5 s, and an alert later than 5 s was dropped), and the
// list takes clicks meanwhile.
TEST_F(ListShareTest, SendByEMailWithoutAMailProgramSaysSoHoweverLongTheHelperTakes)
{
    add({.title = QStringLiteral("Gas"), .gross = QStringLiteral("1.00"), .file = textPDF({QStringLiteral("Gas")})});
    add({.title = QStringLiteral("Water"),
         .gross = QStringLiteral("2.00"),
         .file = textPDF({QStringLiteral("Water")})});
    showAll();
    QWidget *shown = list->view();
    shown->resize(600, 400);
    shown->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    QTableView *table = list->tableView();
    // Past the helper's five seconds of grace for a mail program that keeps it waiting.
    for (const char *pause : {"", "/bin/sleep 6\n"}) {
        SCOPED_TRACE(*pause ? "slow" : "at once");
        QFile script(QDir(out(QStringLiteral("bin"))).filePath(QStringLiteral("xdg-email")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(QByteArray("#!/bin/sh\n") + pause +
                     "echo 'xdg-email: no method available for opening mailto:' >&2\nexit 3\n");
        script.close();
        m_presenter.alerts.clear();
        ASSERT_TRUE(testsupport::chooseFromRowMenu(table, 0, QStringLiteral("doSendByMail")));
        if (*pause) {
            EXPECT_TRUE(m_presenter.alerts.isEmpty());
            const int other = list->arrayController()->selectionIndexes() == QList<qsizetype>{1} ? 0 : 1;
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                              table->visualRect(table->model()->index(other, 0)).center());
            EXPECT_EQ(list->arrayController()->selectionIndexes(), QList<qsizetype>{other}) << "the list takes clicks";
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return !m_presenter.alerts.isEmpty(); }, 30000));
        ASSERT_EQ(m_presenter.alerts.size(), 1);
        EXPECT_EQ(m_presenter.alerts[0].message, QStringLiteral("The documents could not be sent by e-mail"));
        EXPECT_EQ(m_presenter.alerts[0].informativeText, QStringLiteral("No mail program is set up."));
        EXPECT_EQ(m_presenter.alerts[0].window, shown->window());
    }
}

} // namespace
