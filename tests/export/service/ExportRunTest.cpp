// The export run on a library made through the model: outputs in a folder and in a zip archive, names that
// clash or try to leave the folder, image documents and originals, the empty export, and the one report of
// what went missing.

#include "tests/support/ExportTestLibrary.h"
#include "tests/support/LocaleScope.h"

#include "export/service/ExportColumnCatalogue.h"
#include "export/service/ExportPdfFiles.h"
#include "export/service/QVExport.h"

#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"

#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"
#include "platform/queue/QueueThreadPool.h"
#include "platform/usernotify/QVUserNotificationCenter.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

using exporttest::Doc;
using exporttest::ExportLibraryTest;
using exporttest::readText;

namespace {

QStringList tree(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

ExportOptions only()
{
    ExportOptions options;
    options.xls = options.pdf = options.pdfFormatted = false;
    return options;
}

// The documents' files and originals only, their PDFs as they are or formatted.
ExportOptions documentsFiles(bool formatted)
{
    ExportOptions options = only();
    options.pdf = options.original = true;
    options.pdfFormatted = formatted;
    return options;
}

// What a Python script prints about a path.
QString python(const QString &script, const QString &path)
{
    int code = -1;
    const QByteArray out =
        testsupport::runCommand(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path}, &code);
    EXPECT_EQ(code, 0);
    return QString::fromUtf8(out);
}

// The archive's entries as "name flags" lines, read by Python's zipfile.
QString zipListing(const QString &archive)
{
    return python(
        QStringLiteral("import sys, zipfile\n"
                       "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, i.flag_bits & 0x800)"),
        archive);
}

// Each file below the folder with its digest, a spreadsheet's parts one by one but the time it was written.
QString contents(const QString &root)
{
    return python(
        QStringLiteral("import sys, os, zipfile, hashlib\n"
                       "lines = []\n"
                       "for folder, _, files in os.walk(sys.argv[1]):\n"
                       "    for f in files:\n"
                       "        p = os.path.join(folder, f); r = os.path.relpath(p, sys.argv[1])\n"
                       "        if p.endswith('.xlsx'):\n"
                       "            z = zipfile.ZipFile(p)\n"
                       "            lines += [r + ':' + n + ' ' + hashlib.sha256(z.read(n)).hexdigest()\n"
                       "                      for n in z.namelist() if n != 'docProps/core.xml']\n"
                       "        else:\n"
                       "            lines.append(r + ' ' + hashlib.sha256(open(p, 'rb').read()).hexdigest())\n"
                       "print('\\n'.join(sorted(lines)))"),
        root);
}

class ExportRunTest : public ExportLibraryTest {
protected:
    QList<DocumentEntity *> all() { return m_library->exportDocuments(); }
};

TEST_F(ExportRunTest, AnEmptyExportStillGivesEveryFileAndAValidArchive)
{
    ExportOptions options = only();
    options.csv = options.json = options.datev = options.zip = true;
    const QString archive = out(QStringLiteral("empty.zip"));
    const ExportResult result = QVExport::run({}, archive, options, settings());
    EXPECT_TRUE(result.ok()) << result.failures.join(QLatin1Char('\n')).toStdString();
    const QString listing = zipListing(archive);
    EXPECT_TRUE(listing.contains(QStringLiteral("Ordalo.csv"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("Ordalo.json")));
    EXPECT_TRUE(listing.contains(QStringLiteral("DATEV.zip")));

    const QString folder = out(QStringLiteral("empty"));
    ASSERT_TRUE(QVExport::run({}, folder, only(), settings()).ok());
    options.zip = false;
    ASSERT_TRUE(QVExport::run({}, folder, options, settings()).ok());
    EXPECT_EQ(readText(folder + QStringLiteral("/Ordalo.json")), QStringLiteral("[]"));
    EXPECT_EQ(readText(folder + QStringLiteral("/Ordalo.csv")).count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(zipListing(folder + QStringLiteral("/DATEV.zip")).contains(QStringLiteral("document.xml")));

    ExportOptions nothing = only();
    nothing.zip = true;
    ASSERT_TRUE(QVExport::run({}, out(QStringLiteral("nothing.zip")), nothing, settings()).ok());
    EXPECT_EQ(QFileInfo(out(QStringLiteral("nothing.zip"))).size(), 22) << "the empty archive";
    EXPECT_EQ(zipListing(out(QStringLiteral("nothing.zip"))), QString());
}

TEST_F(ExportRunTest, NamesClashStayInsideTheFolderAndImagesKeepTheirExtension)
{
    const QByteArray pdf = exporttest::textPDF({QStringLiteral("page")});
    add({.title = u"A"_s, .sender = u"ACME"_s, .category = u"Office"_s, .gross = u"1"_s, .file = pdf});
    add({.title = u"B"_s, .sender = u"ACME"_s, .category = u"Office"_s, .gross = u"2"_s, .file = pdf});
    add({.title = u"C"_s, .sender = u"Evil"_s, .category = u"../../x"_s, .gross = u"3"_s, .file = pdf});
    add({.title = u"D"_s,
         .sender = u"Müller"_s,
         .gross = u"4"_s,
         .file = "\xFF\xD8\xFF\xE0 jpeg",
         .ext = u"jpg"_s,
         .uti = u"public.jpeg"_s,
         .original = "\xFF\xD8\xFF\xE0 jpeg",
         .originalExt = u"jpg"_s});
    auto *raw = add({.title = u"E"_s,
                     .sender = u"Raw"_s,
                     .category = u"Office"_s,
                     .gross = u"5"_s,
                     .file = pdf,
                     .original = "raw bytes"});
    raw->originalFile()->storage()->setValue(QStringLiteral("extension"), QVariant());

    ExportOptions options = only();
    options.pdf = options.original = true;
    const QString root = out(QStringLiteral("export"));
    const ExportResult result = QVExport::run(all(), root, options, settings());
    EXPECT_TRUE(result.ok()) << result.failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(tree(root).join(QLatin1Char('|')),
              QStringLiteral("Ordalo/2024-03-05-Muller.jpg|Ordalo/Office/2024-03-05-ACME 2.pdf|"
                             "Ordalo/Office/2024-03-05-ACME.pdf|Ordalo/Office/2024-03-05-Raw.pdf|"
                             "Ordalo/x/2024-03-05-Evil.pdf|Originals/2024-03-05-Muller.jpg|"
                             "Originals/Office/2024-03-05-Raw.bin"));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("x")))) << "nothing outside the export folder";
    QFile image(root + QStringLiteral("/Originals/2024-03-05-Muller.jpg"));
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    EXPECT_EQ(image.readAll(), QByteArray("\xFF\xD8\xFF\xE0 jpeg"));
}

// The library's export takes its documents as faults, nothing read: the rows come from the store, and what
// reads the objects reads them first. Every file is the one of the documents read with their values (all but
// the DATEV package, which holds the time it was written).
TEST_F(ExportRunTest, DocumentsTakenAsFaultsExportAsDocumentsReadWithTheirValues)
{
    const QByteArray pdf = exporttest::textPDF({QStringLiteral("page")});
    add({.title = u"A"_s,
         .sender = u"ACME"_s,
         .category = u"Office"_s,
         .gross = u"119.00"_s,
         .tax = u"19.00"_s,
         .rate = u"19"_s,
         .file = pdf});
    add({.title = u"B"_s, .sender = u"=cmd"_s, .category = u"Rent"_s, .gross = u"595"_s, .credit = true, .file = pdf});
    add({.title = u"C"_s, .gross = u"12.30"_s, .file = pdf, .currency = u"USD"_s});
    QVError error;
    ASSERT_TRUE(m_library->moc()->save(&error)) << error.toString().toStdString();
    closeAll();
    m_library = open(QUrl::fromLocalFile(packagePath()));
    ASSERT_TRUE(m_library);

    ExportOptions rows = only();
    rows.csv = rows.xls = true;
    ExportOptions objects = only();
    objects.csv = objects.json = objects.xls = objects.xlsGrouped = objects.pdf = true;
    objects.pdfFormatted = false;
    // Faults first, for both sets: the rows alone read no object.
    const QList<DocumentEntity *> faults = m_library->exportDocuments(QVOrdaloLibrary::Values::Later);
    ASSERT_EQ(faults.size(), 3);
    for (const ExportOptions &options : {rows, objects}) {
        for (const DocumentEntity *document : faults)
            EXPECT_TRUE(document->isFault());
        ASSERT_TRUE(
            QVExport::run(faults, out(options.json ? u"objects-lazy"_s : u"rows-lazy"_s), options, settings()).ok());
    }
    for (const ExportOptions &options : {rows, objects}) {
        SCOPED_TRACE(options.json ? "outputs that read the objects" : "rows only");
        const QString read = out(options.json ? u"objects-read"_s : u"rows-read"_s);
        ASSERT_TRUE(QVExport::run(all(), read, options, settings()).ok());
        const QString files = contents(read);
        EXPECT_GE(files.count(QLatin1Char('\n')), options.json ? 13 : 9) << files.toStdString();
        EXPECT_EQ(contents(out(options.json ? u"objects-lazy"_s : u"rows-lazy"_s)), files);
    }
}

TEST_F(ExportRunTest, AnArchiveReplacesTheOldOneAndNothingIsLeftBeside)
{
    const QByteArray pdf = exporttest::textPDF({QStringLiteral("page")});
    add({.title = u"A"_s, .sender = u"Müller"_s, .gross = u"1"_s, .file = pdf});
    ExportOptions options = only();
    options.pdf = options.csv = options.zip = true;
    const QString archive = out(QStringLiteral("Export.zip"));
    QFile old(archive);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    ASSERT_TRUE(QVExport::run(all(), archive, options, settings()).ok());
    const QString listing = zipListing(archive);
    EXPECT_TRUE(listing.contains(QStringLiteral("Ordalo/2024-03-05-Muller.pdf 0"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("Ordalo.csv 0")));
    QStringList beside = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    beside.removeAll(QStringLiteral("Books.ordalo"));
    beside.removeAll(QStringLiteral("assets"));
    EXPECT_EQ(beside.join(QLatin1Char('|')), QStringLiteral("Export.zip"));
}

TEST_F(ExportRunTest, AnExistingFolderGoesToTheTrashFirst)
{
    const QString root = out(QStringLiteral("again"));
    QDir().mkpath(root);
    QFile stale(root + QStringLiteral("/stale.txt"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    ExportOptions options = only();
    options.csv = true;
    ASSERT_TRUE(QVExport::run({}, root, options, settings()).ok());
    EXPECT_EQ(tree(root).join(QLatin1Char('|')), QStringLiteral("Ordalo.csv"));
}

TEST_F(ExportRunTest, WhatIsMissingIsReportedOnceAndNamed)
{
    auto *document = add({.title = u"Gone"_s,
                          .sender = u"ACME"_s,
                          .gross = u"119.00"_s,
                          .tax = u"19.00"_s,
                          .rate = u"19"_s,
                          .file = exporttest::textPDF({QStringLiteral("page")})});
    QFile::remove(document->documentFile()->storage()->path().isEmpty() ? QString()
                                                                        : document->documentFile()->storage()->path());
    auto *exporter = new QVExport;
    exporter->setLibrary(m_library);
    ExportOptions options = only();
    options.pdf = true;
    options.pdfFormatted = false;
    const ExportResult result = exporter->exportForPositions(all(), out(QStringLiteral("missing")), options);
    exporter->setLibrary(nullptr);
    delete exporter;
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(result.failures.first().contains(QStringLiteral("2024-03-05-ACME.pdf")));
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(m_presenter.alerts.first().message, QVExport::kIncomplete);
    EXPECT_TRUE(m_presenter.alerts.first().informativeText.contains(QStringLiteral("ACME")));
}

TEST_F(ExportRunTest, AFolderThatCannotBeMadeAbortsBeforeAnythingIsWritten)
{
    QFile blocker(out(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto *exporter = new QVExport;
    exporter->setLibrary(m_library);
    ExportOptions options = only();
    options.csv = true;
    const ExportResult result = exporter->exportForPositions({}, out(QStringLiteral("file/below/a/file")), options);
    exporter->setLibrary(nullptr);
    delete exporter;
    EXPECT_TRUE(result.aborted);
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(m_presenter.alerts.first().message, QVExport::kFolderFailed);
}

// Each document's file, as the synchronous run and the window's run write it: the stored PDF or image byte for
// byte, or laid out with its stamps; the originals under names that do not clash; a missing stored file named as
// missing, a missing original left out without a word.
TEST_F(ExportRunTest, TheDocumentsFilesAreTheirStoredFilesOrTheirFormattedPages)
{
    const QByteArray pdfA = exporttest::textPDF({QStringLiteral("text of A")});
    const QByteArray pdfB = exporttest::textPDF({QStringLiteral("text of B")});
    const QByteArray jpeg("\xFF\xD8\xFF\xE0 jpeg");
    // Two of the same name, so that the second PDF and original take the next free one.
    for (const auto &[title, file] : {std::pair{"A", pdfA}, std::pair{"B", pdfB}})
        add({.title = QString::fromLatin1(title),
             .sender = u"ACME"_s,
             .gross = u"1"_s,
             .file = file,
             .original = title,
             .originalExt = u"txt"_s});
    add({.title = u"C"_s,
         .sender = u"Photo"_s,
         .gross = u"3"_s,
         .file = jpeg,
         .ext = u"jpg"_s,
         .uti = u"public.jpeg"_s});
    auto *gone = add({.title = u"D"_s, .sender = u"Gone"_s, .gross = u"4"_s, .file = pdfA});
    auto *noOriginal = add({.title = u"E"_s,
                            .sender = u"Lost"_s,
                            .gross = u"5"_s,
                            .file = pdfB,
                            .original = "E",
                            .originalExt = u"txt"_s});
    ASSERT_TRUE(QFile::remove(gone->documentFile()->storage()->path()));
    ASSERT_TRUE(QFile::remove(noOriginal->originalFile()->storage()->path()));
    const QStringList missing{u"2024-03-05-Gone.pdf: The stored file is missing"_s};

    auto *exporter = new QVExport;
    exporter->setLibrary(m_library);
    for (const bool formatted : {false, true}) {
        SCOPED_TRACE(formatted ? "formatted" : "copied");
        const ExportOptions options = documentsFiles(formatted);
        const QString sync = out(formatted ? u"formatted-sync"_s : u"copied-sync"_s);
        const ExportResult result = QVExport::run(all(), sync, options, settings());
        EXPECT_EQ(result.failures, missing);
        EXPECT_EQ(tree(sync).join(u'|'), u"Ordalo/2024-03-05-ACME 2.pdf|Ordalo/2024-03-05-ACME.pdf|"
                                         u"Ordalo/2024-03-05-Lost.pdf|Ordalo/2024-03-05-Photo.jpg|"
                                         u"Originals/2024-03-05-ACME 2.txt|Originals/2024-03-05-ACME.txt"_s);
        EXPECT_EQ(readText(sync + u"/Originals/2024-03-05-ACME.txt"_s), u"A"_s);
        EXPECT_EQ(readText(sync + u"/Originals/2024-03-05-ACME 2.txt"_s), u"B"_s);
        QFile image(sync + u"/Ordalo/2024-03-05-Photo.jpg"_s);
        ASSERT_TRUE(image.open(QIODevice::ReadOnly));
        EXPECT_EQ(image.readAll(), jpeg);
        QFile copy(sync + u"/Ordalo/2024-03-05-ACME 2.pdf"_s);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        if (!formatted) {
            EXPECT_EQ(copy.readAll(), pdfB);
        } else {
            // The stored page in its frame, with the stamps of the library's templates.
            const QString text = QString::fromUtf8(testsupport::runCommand(u"pdftotext"_s, {copy.fileName(), u"-"_s}));
            EXPECT_TRUE(text.contains(u"text of B"_s)) << text.toStdString();
            EXPECT_NE(copy.readAll(), pdfB);
        }

        // The window's run writes the same files and reports the same failure once.
        m_presenter.alerts.clear();
        const QString window = out(formatted ? u"formatted-window"_s : u"copied-window"_s);
        ASSERT_TRUE(exporter->startExport(all(), window, options));
        EXPECT_TRUE(testsupport::waitUntil([exporter] { return !exporter->isRunning(); }, 30'000));
        EXPECT_EQ(tree(window), tree(sync));
        if (!formatted) {
            EXPECT_EQ(contents(window), contents(sync));
        }
        ASSERT_EQ(m_presenter.alerts.size(), 1);
        EXPECT_EQ(m_presenter.alerts.first().informativeText, missing.first());
    }
    exporter->setLibrary(nullptr);
    delete exporter;
}

// The text of every file below the folder: a PDF's as pdftotext reads it, any other file's bytes. A link is read
// through, as whoever opens the export would.
QString everyText(const QString &root)
{
    QString text;
    for (const QString &name : tree(root)) {
        const QString path = QDir(root).filePath(name);
        text += name.endsWith(u".pdf"_s) ? QString::fromUtf8(testsupport::runCommand(u"pdftotext"_s, {path, u"-"_s}))
                                         : readText(path);
        text += u'\n';
    }
    return text;
}

// A stored file swapped for a link to a file outside the package, before the export reads it (in place when the run
// starts, or after the documents' files were named and before they are read): the export holds the library's own
// PDF or says that the file could not be read, never the link's target.
TEST_F(ExportRunTest, AStoredFileSwappedForALinkIsNeverExportedInItsPlace)
{
    const QByteArray own = exporttest::textPDF({u"OWN-PAGE"_s});
    auto *linked = add({.title = u"A"_s,
                        .sender = u"Linked"_s,
                        .gross = u"1"_s,
                        .file = exporttest::textPDF({u"LINKED-OWN"_s}),
                        .original = "LINKED-ORIGINAL",
                        .originalExt = u"txt"_s});
    add({.title = u"B"_s, .sender = u"Kept"_s, .gross = u"2"_s, .file = own});
    const QString secretPDF = out(u"secret.pdf"_s);
    const QString secretText = out(u"secret.txt"_s);
    for (const auto &[path, bytes] : {std::pair{secretPDF, exporttest::textPDF({u"SECRET-OUTSIDE"_s})},
                                      std::pair{secretText, QByteArray("SECRET-OUTSIDE")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    const QString stored = linked->documentFile()->storage()->path();
    const QString original = linked->originalFile()->storage()->path();
    ASSERT_FALSE(stored.isEmpty());
    ASSERT_FALSE(original.isEmpty());
    const auto swap = [](const QString &name, const QString &target) {
        return QFile::remove(name) && QFile::link(target, name);
    };
    const auto checkOutput = [&](const QString &root, const QStringList &failures) {
        const QString text = everyText(root);
        EXPECT_FALSE(text.contains(u"SECRET-OUTSIDE"_s)) << text.toStdString();
        EXPECT_TRUE(text.contains(u"OWN-PAGE"_s)) << text.toStdString();
        EXPECT_FALSE(failures.isEmpty());
        for (const QString &failure : failures)
            EXPECT_TRUE(failure.contains(u"could not be read"_s)) << failure.toStdString();
    };

    // In place when the run starts: the files of the documents one by one, as they are and formatted, and the
    // originals.
    ASSERT_TRUE(swap(stored, secretPDF));
    ASSERT_TRUE(swap(original, secretText));
    for (const bool formatted : {false, true}) {
        SCOPED_TRACE(formatted ? "formatted" : "copied");
        const ExportOptions options = documentsFiles(formatted);
        const QString root = out(formatted ? u"formatted"_s : u"copied"_s);
        const ExportResult result = QVExport::run(all(), root, options, settings());
        checkOutput(root, result.failures);
        EXPECT_EQ(result.failures.size(), 2) << result.failures.join(u'\n').toStdString();
    }

    // Swapped after the documents were read for the joined PDF, before their files are: the joined and the formatted
    // PDF.
    ASSERT_TRUE(QFile::remove(stored));
    {
        QFile file(stored);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(own) == own.size());
    }
    for (const bool formatted : {false, true}) {
        SCOPED_TRACE(formatted ? "joined formatted" : "joined");
        const QList<ExportPdfFiles::Source> sources = ExportPdfFiles(settings()).sources(all(), formatted);
        ASSERT_TRUE(swap(stored, secretPDF));
        const QString root = out(formatted ? u"joined-formatted"_s : u"joined"_s);
        ASSERT_TRUE(QDir().mkpath(root));
        const QString joined = root + u"/Ordalo.pdf"_s;
        QStringList leftOut;
        ExportPdfFiles::Unread unread;
        const bool written = formatted ? ExportPdfFiles::composeSources(sources, settings().paperSize, false, true,
                                                                        joined, &leftOut, nullptr, &unread)
                                       : ExportPdfFiles::joinSources(sources, joined, &leftOut, nullptr, &unread);
        EXPECT_TRUE(written);
        EXPECT_TRUE(leftOut.isEmpty()) << leftOut.join(u'\n').toStdString();
        QStringList failures;
        for (const auto &[name, reason] : std::as_const(unread))
            failures.append(name + u": "_s + reason);
        checkOutput(root, failures);
        ASSERT_TRUE(QFile::remove(stored));
        QFile file(stored);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(own) == own.size());
    }
}

TEST(ExportPaths, NamesNeverLeaveTheRoot)
{
    EXPECT_EQ(QVExport::pathBelow(QStringLiteral("/r"), QStringLiteral("a/b.pdf")), QStringLiteral("/r/a/b.pdf"));
    EXPECT_EQ(QVExport::pathBelow(QStringLiteral("/r"), QStringLiteral("/../../x/./b.pdf")),
              QStringLiteral("/r/x/b.pdf"));
    EXPECT_EQ(QVExport::pathBelow(QStringLiteral("/r/"), QStringLiteral("..")), QString());
    EXPECT_EQ(QVExport::pathBelow(QStringLiteral("/r"), QString()), QString());
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::link(QStringLiteral("/tmp"), dir.filePath(QStringLiteral("Ordalo"))));
    EXPECT_EQ(QVExport::pathBelow(dir.path(), QStringLiteral("Ordalo/x.pdf")), QString()) << "no write through a link";
}

} // namespace

// The window's run: it writes nothing before the window's events have had their turn, goes one step a turn when
// asked to, says how far it is, and ends with the files the synchronous run writes. Stopped part way, in a folder
// or an archive (also while the archive is being written), it leaves the last export where it was, nothing beside
// it and says nothing.
TEST_F(ExportRunTest, TheWindowsRunGoesInTurnsAndAStoppedRunLeavesTheLastExport)
{
    const QByteArray pdf = exporttest::textPDF({QStringLiteral("page")});
    for (const QString &sender : {u"ACME"_s, u"Müller"_s, u"Raw"_s})
        add({.title = sender, .sender = sender, .gross = u"1"_s, .file = pdf, .original = "raw bytes"});
    ExportOptions options = only();
    options.csv = options.json = options.pdf = options.original = true;
    ASSERT_TRUE(QVExport::run(all(), out(u"sync"_s), options, settings()).ok());

    QList<QVariantMap> progress;
    QVNotificationCenter::defaultCenter().addObserver(
        this, NOTIFICATION_shouldUpdateProgressUI,
        [&progress](const QVNotification &notification) { progress.append(notification.object.toMap()); });
    auto value = [](const QVariantMap &map, const char *key) { return map.value(QLatin1String(key)).toDouble(); };
    auto *exporter = new QVExport;
    exporter->setLibrary(m_library);
    exporter->setSliceMilliseconds(0);
    const QString target = out(u"async"_s);
    ASSERT_TRUE(exporter->startExport(all(), target, options));
    EXPECT_FALSE(exporter->startExport(all(), target, options)) << "one run at a time";
    EXPECT_FALSE(QFileInfo::exists(target));
    // The end's work answers from a pool thread.
    int turns = 0;
    const QDeadlineTimer deadline(30'000);
    while (exporter->isRunning() && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        ++turns;
    }
    EXPECT_FALSE(exporter->isRunning());
    EXPECT_GT(turns, 10) << "a step a turn";
    EXPECT_EQ(contents(target), contents(out(u"sync"_s)));
    ASSERT_GT(progress.size(), 2);
    EXPECT_EQ(value(progress.first(), "value"), 0);
    EXPECT_LT(value(progress[1], "value"), value(progress[1], "max"));
    EXPECT_EQ(value(progress.last(), "value"), value(progress.last(), "max")) << "the bar goes away";
    // The end says so, with the way to the result.
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(m_presenter.alerts.first().message, u"%1 documents exported"_s.arg(all().size()));
    EXPECT_TRUE(m_presenter.alerts.first().informativeText.contains(target));
    m_presenter.alerts.clear();

    // Stopped among the steps, or with every step done while the archive is being written on its pool thread.
    const struct {
        const char *trace;
        bool zip;
        bool atTheEnd;
    } stops[] = {{"folder", false, false}, {"archive", true, false}, {"archive, while it is written", true, true}};
    for (const auto &stop : stops) {
        SCOPED_TRACE(stop.trace);
        const bool zip = stop.zip;
        options.zip = zip;
        const QString again = out(zip ? u"again.zip"_s : u"again"_s);
        QFile old(zip ? again : again + u"/old.txt"_s);
        QDir().mkpath(QFileInfo(old).path());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        old.close();
        auto beside = [this] {
            return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(u'|');
        };
        const QString before = beside();
        ASSERT_TRUE(exporter->startExport(all(), again, options));
        // Past the CSV and into the copies of the documents' files, or through every step.
        for (int turn = 0; turn < 8; ++turn)
            QCoreApplication::processEvents();
        for (int turn = 0;
             stop.atTheEnd && turn < 1000 && value(progress.last(), "value") < value(progress.last(), "max") - 1;
             ++turn)
            QCoreApplication::processEvents();
        ASSERT_TRUE(exporter->isRunning());
        exporter->stopAll();
        EXPECT_FALSE(exporter->isRunning());
        // The end's answer may come after the stop, and what it made goes away on a pool thread again.
        QueueThreadPool::waitForDone();
        QCoreApplication::processEvents();
        QueueThreadPool::waitForDone();
        EXPECT_EQ(beside(), before);
        EXPECT_EQ(readText(zip ? again : again + u"/old.txt"_s), u"old"_s);
        EXPECT_EQ(value(progress.last(), "value"), value(progress.last(), "max"));
    }
    EXPECT_TRUE(m_presenter.alerts.isEmpty());
    QVNotificationCenter::defaultCenter().removeObserver(this);
    exporter->setLibrary(nullptr);
    delete exporter;
}

namespace {
class RecordingCenter : public QVUserNotificationCenter {
public:
    void deliverNotification(const QVUserNotification &notification) override { delivered.append(notification); }
    void removeAllDeliveredNotifications() override { delivered.clear(); }
    QList<QVUserNotification> delivered;
};
} // namespace

// A stop that comes once the new export has been renamed into place is too late: the export stays, and the user is
// told it is there as at any end (before, only the log knew).
TEST_F(ExportRunTest, AStopAfterTheExportIsInPlaceStillSaysWhereItWent)
{
    add({.title = u"One"_s, .sender = u"Sender"_s, .gross = u"1"_s});
    RecordingCenter center;
    QVUserNotificationCenter::setDefaultCenter(&center);
    auto *exporter = new QVExport;
    exporter->setLibrary(m_library);
    const QString target = out(u"Placed"_s);
    ASSERT_TRUE(exporter->startExport(all(), target, only()));
    // Each turn's pool work is waited for before the next turn: the rename is done and its answer not yet taken.
    const QDeadlineTimer deadline(30'000);
    while (!QFileInfo::exists(target) && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QueueThreadPool::waitForDone();
    }
    ASSERT_TRUE(QFileInfo::exists(target));
    ASSERT_TRUE(exporter->isRunning());
    exporter->stopAll();
    QCoreApplication::processEvents();
    QueueThreadPool::waitForDone();
    EXPECT_TRUE(QFileInfo::exists(target + u"/"_s + QDir(target).entryList(QDir::Files).value(0)));
    // Offscreen the program is never the active application: the desktop is told as well as the window.
    ASSERT_EQ(center.delivered.size(), 1);
    EXPECT_EQ(center.delivered.first().informativeText, target);
    ASSERT_EQ(m_presenter.alerts.size(), 1);
    EXPECT_EQ(m_presenter.alerts.first().message, u"1 document exported"_s);
    QVUserNotificationCenter::setDefaultCenter(nullptr);
    exporter->setLibrary(nullptr);
    delete exporter;
}

// A stop while a pool thread writes the documents' files, with rows still to write here or with only the files
// left: the file being written ends, the rest is skipped and the run's folder goes away after it, so nothing is
// left beside the last export, which stays as it was.
TEST_F(ExportRunTest, AStopWhileTheDocumentsFilesAreWrittenLeavesNothingHalfWritten)
{
    // Files large enough that the copies take a while.
    QByteArray pdf = exporttest::textPDF({QStringLiteral("page")});
    pdf.append(QByteArray(1 << 20, '%'));
    for (int i = 0; i < 24; ++i)
        add({.title = QString::number(i),
             .sender = u"Sender %1"_s.arg(i),
             .gross = u"1"_s,
             .file = pdf,
             .original = pdf,
             .originalExt = u"pdf"_s});
    auto *exporter = new QVExport;
    exporter->setLibrary(m_library);
    exporter->setSliceMilliseconds(0);
    const QString target = out(u"Export"_s);
    QDir().mkpath(target);
    QFile old(target + u"/old.txt"_s);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    auto beside = [this] {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    };
    const QStringList before = beside();
    // The files in the run's hidden folder.
    auto written = [&] {
        for (const QString &name : beside())
            if (name.startsWith(u".Export."_s))
                return tree(out(name)).size();
        return qsizetype(0);
    };
    for (const bool rows : {true, false}) {
        SCOPED_TRACE(rows ? "rows still to write" : "only the files left");
        ExportOptions options = only();
        options.pdf = options.original = true;
        options.pdfFormatted = false;
        options.csv = options.xls = options.json = rows;
        ASSERT_TRUE(exporter->startExport(all(), target, options));
        const QDeadlineTimer deadline(30'000);
        while (exporter->isRunning() && written() == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents();
        ASSERT_TRUE(exporter->isRunning());
        exporter->stopAll();
        QueueThreadPool::waitForDone();
        QCoreApplication::processEvents();
        QueueThreadPool::waitForDone();
        EXPECT_EQ(beside(), before);
        EXPECT_EQ(tree(target), QStringList{u"old.txt"_s});
        EXPECT_EQ(readText(target + u"/old.txt"_s), u"old"_s);
    }
    EXPECT_TRUE(m_presenter.alerts.isEmpty());
    exporter->setLibrary(nullptr);
    delete exporter;
}

// A document in another currency without an exchange rate has no figure in the library's currency: "Net in EUR"
// held its face value (-45.00 for a 45.00 GBP bill) while "Amount in EUR" and "Tax in EUR" were empty, and the
// spreadsheet's sum added it. Its cells stay empty, the sheet says under its sums what they leave out, and so does
// the end of the run. Dates are the spreadsheet's date cells (they were text with a two-digit year), the same day in
// every locale; read from the store's rows and from the objects alike.
TEST_F(ExportRunTest, ADocumentWithoutARateIsInNoSumAndDatesAreDateCells)
{
    static const QString kReadBack = QStringLiteral(R"(
import json, sys, datetime, openpyxl
rows = []
for row in openpyxl.load_workbook(sys.argv[1], data_only=True).worksheets[0].iter_rows():
    cells = []
    for c in row:
        if isinstance(c.value, datetime.datetime):
            cells.append({"date": c.value.isoformat(), "format": c.number_format})
        else:
            cells.append(c.value)
    rows.append(cells)
print(json.dumps(rows))
)");
    const QList<DocumentEntity *> documents{
        add({.title = u"Office"_s,
             .gross = u"119.00"_s,
             .tax = u"19.00"_s,
             .rate = u"19"_s,
             .date = u"2024-03-04T23:30:00.000Z"_s}),
        add({.title = u"London"_s, .gross = u"45.00"_s, .date = u"2024-05-18T10:00:00.000Z"_s, .currency = u"GBP"_s})};
    ExportOptions options = only();
    options.csv = options.xls = true;
    for (const bool saved : {false, true}) {
        if (saved) {
            ASSERT_TRUE(m_library->moc()->save());
        }
        for (const char *locale : {"C", "de_DE"}) {
            SCOPED_TRACE(std::string(locale) + (saved ? ", saved" : ", unsaved"));
            const testsupport::LocaleScope scope(locale);
            const bool german = QByteArray(locale) == "de_DE";
            auto *exporter = new QVExport;
            exporter->setLibrary(m_library);
            const QString target = out(u"figures-%1-%2"_s.arg(QString::fromLatin1(locale)).arg(saved));
            const ExportResult result = exporter->exportForPositions(documents, target, options);
            exporter->setLibrary(nullptr);
            delete exporter;
            ASSERT_TRUE(result.ok()) << result.failures.join(u'\n').toStdString();
            const QString london = german ? u"London (GBP\u00A045,00)"_s : u"London (GBP\u00A045.00)"_s;
            EXPECT_EQ(result.notInSums, QStringList{london});
            ASSERT_EQ(m_presenter.alerts.size(), 1);
            EXPECT_TRUE(m_presenter.alerts.first().informativeText.contains(
                u"Not in the sums, no exchange rate: %1"_s.arg(london)))
                << m_presenter.alerts.first().informativeText.toStdString();
            m_presenter.alerts.clear();

            // The CSV: date, contact, category, tags, note, then tax, net and amount in euros.
            const QStringList lines = readText(target + u"/Ordalo.csv"_s).split(u'\n');
            ASSERT_GE(lines.size(), 3);
            const QStringList office = lines[1].split(u';');
            const QStringList pounds = lines[2].split(u';');
            ASSERT_GE(pounds.size(), 8) << lines[2].toStdString();
            EXPECT_EQ(office[6], german ? u"\"-100,00\""_s : u"\"-100.00\""_s);
            for (int column : {5, 6, 7})
                EXPECT_EQ(pounds[column], u"\"\""_s) << column;

            int code = -1;
            const QJsonArray rows =
                QJsonDocument::fromJson(
                    testsupport::runCommand(QStringLiteral("/usr/bin/python3"),
                                            {QStringLiteral("-c"), kReadBack, target + u"/Ordalo.xlsx"_s}, &code))
                    .array();
            ASSERT_EQ(code, 0);
            ASSERT_EQ(rows.size(), 5) << "header, two documents, the sums and the note";
            const QJsonObject date = rows[1].toArray()[0].toObject();
            EXPECT_EQ(date[u"date"_s].toString(), u"2024-03-05T00:00:00"_s) << "the day in the user's zone";
            EXPECT_TRUE(date[u"format"_s].toString().contains(u"yyyy"_s)) << date[u"format"_s].toString().toStdString();
            EXPECT_EQ(rows[2].toArray()[0].toObject()[u"date"_s].toString(), u"2024-05-18T00:00:00"_s);
            EXPECT_TRUE(rows[2].toArray()[6].isNull()) << "no net in euros for the pounds";
            EXPECT_EQ(rows[3].toArray()[6].toDouble(), -100.0) << "the sum of the euros alone";
            EXPECT_EQ(rows[4].toArray()[0].toString(), u"Not in the sum, no exchange rate: 1 document in GBP"_s);
        }
    }
}
