// The toolbar's share menu: the outputs first, then the desktop's sharing services for the first stored file,
// and a chosen service gets the stored files of the documents shown (the selection, else all of them).
#include "tests/export/service/ExportTestLibrary.h"

#include "window/list/DocumentListModel.h"
#include "window/list/QVDocumentListArrayController.h"
#include "window/list/QVDocumentListViewController.h"
#include "window/sidebar/ListNodeResolver.h"

#include "gui/widgets/QVActionRouter.h"

#include "model/DocumentFiles.h"

#include "model/ManagedObjectKit.h"
#include "platform/pdf/PdfDocument.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QThread>
#include <QToolButton>

using namespace exporttest;

namespace {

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
            names.append(item->isSeparator() ? QStringLiteral("-") : item->text());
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
    QStringList expected;
    for (DocumentEntity *document : list->model()->documentsAt({0, 1, 2}))
        if (const QString path = DocumentFiles::filePath(*document); !path.isEmpty())
            expected << QStringLiteral("--attach") << path;
    ASSERT_EQ(expected.size(), 4);
    EXPECT_EQ(receivedArguments(), expected);

    // A selection shares only itself.
    QFile::remove(received());
    qsizetype row = 0;
    while (DocumentFiles::filePath(*list->model()->documentAt(row)).isEmpty())
        ++row;
    list->arrayController()->setSelectionIndexes({row});
    list->doShare();
    list->shareMenu()->actions().last()->trigger();
    EXPECT_EQ(receivedArguments(),
              (QStringList{QStringLiteral("--attach"), DocumentFiles::filePath(*list->model()->documentAt(row))}));
}

} // namespace
