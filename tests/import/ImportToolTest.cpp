// The import tool end to end: a batch imported and then reported whole as duplicates; and a batch killed with
// SIGKILL at several moments, after which the store is sound and every document the tool reported is there with
// its stored file. And the tool's html2pdf on a web address, which takes the import's road.
#include "tests/support/ImportTestSupport.h"

#include "tests/support/LocalHttpServer.h"

#include "import/PendingImports.h"
#include "import/QVImport.h"
#include "import/RunningImports.h"

#include "kit/Digest.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <sys/resource.h>

namespace {

using importtest::ImportTest;

class ImportTool : public ImportTest {
protected:
    // The library is made by the tool, not opened by the test.
    void SetUp() override { QDir().mkpath(itemsPath()); }

    QStringList writeInvoices(int count)
    {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            paths.append(item(QStringLiteral("invoice-%1.pdf").arg(i)));
            importtest::writeTextPDF(
                paths.last(),
                {QStringLiteral("Rechnung %1").arg(i), QStringLiteral("Datum: 12.03.2024"),
                 QStringLiteral("Gesamtbetrag %1,%2 EUR").arg(100 + i).arg(i % 100, 2, 10, QLatin1Char('0'))});
        }
        return paths;
    }
    static QList<QJsonObject> lines(const QByteArray &output)
    {
        QList<QJsonObject> parsed;
        for (const QByteArray &line : output.split('\n'))
            if (line.startsWith('{'))
                parsed.append(QJsonDocument::fromJson(line).object());
        return parsed;
    }
    // Runs the tool's import of the items on eight lanes and kills it once it has reported `reported` lines (or
    // takes it as it ended): what it wrote, and whether the kill ended it.
    static void importKilled(const QString &package, const QStringList &items, int reported, QByteArray *output,
                             bool *killed = nullptr)
    {
        QProcess tool;
        tool.start(qEnvironmentVariable("ORDALO_TOOL"),
                   QStringList{QStringLiteral("import"), package, QStringLiteral("--lanes"), QStringLiteral("8")} +
                       items);
        ASSERT_TRUE(tool.waitForStarted());
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                *output += tool.readAllStandardOutput();
                return output->count('\n') >= reported || tool.state() == QProcess::NotRunning;
            },
            120000));
        tool.kill();
        tool.waitForFinished();
        *output += tool.readAllStandardOutput();
        if (killed)
            *killed = tool.exitStatus() == QProcess::CrashExit;
    }
    static QString integrity(const QString &store)
    {
        return QString::fromUtf8(testsupport::runCommand(QStringLiteral("sqlite3"),
                                                         {store, QStringLiteral("pragma integrity_check")}))
            .trimmed();
    }
};

TEST_F(ImportTool, ASecondRunReportsEveryItemAsADuplicateAndCreatesNothing)
{
    QStringList arguments{QStringLiteral("import"), packagePath()};
    arguments += writeInvoices(3);
    int status = -1;
    const QList<QJsonObject> first =
        lines(testsupport::runCommand(qEnvironmentVariable("ORDALO_TOOL"), arguments, &status));
    EXPECT_EQ(status, 0);
    ASSERT_EQ(first.size(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(first[i].value(QStringLiteral("busy")).toBool());
        // The reported digest is the stored file's.
        EXPECT_EQ(first[i].value(QStringLiteral("md5")).toString(),
                  qv::md5HexString(importtest::readAll(first[i].value(QStringLiteral("file")).toString())));
    }
    EXPECT_EQ(first.last().value(QStringLiteral("imported")).toInt(), 3);

    const QList<QJsonObject> second =
        lines(testsupport::runCommand(qEnvironmentVariable("ORDALO_TOOL"), arguments, &status));
    ASSERT_EQ(second.size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(second[i].value(QStringLiteral("outcome")).toString(), QStringLiteral("duplicate"));
    EXPECT_EQ(second.last().value(QStringLiteral("imported")).toInt(), 0);
    EXPECT_EQ(second.last().value(QStringLiteral("duplicates")).toInt(), 3);
    EXPECT_EQ(QDir(packagePath() + QStringLiteral("/Documents")).entryList(QDir::Files).size(), 3);
}

// A folder and a file whose name is not UTF-8 were "unsupported" here, where the program takes both: the folder's
// files and the file (through a stand-in) are imported.
// Items that never reach the import: a path that is not there was "unsupported" with exit 0, and a JSON file nested
// too deep to read printed a line on the standard error and exited 0 with "errors":[]. Each is now named, failed, in
// the summary's errors and the exit status; the good item beside them is imported all the same.
TEST_F(ImportTool, AMissingPathAndAnUnreadableJsonFileAreErrors)
{
    const QStringList invoices = writeInvoices(1);
    const QString missing = item(QStringLiteral("missing.pdf"));
    const QString deep = item(QStringLiteral("deep.json"));
    QFile json(deep);
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write(QByteArray(200000, '[') + QByteArray(200000, ']'));
    json.close();
    int status = -1;
    const QByteArray out =
        testsupport::runCommand(qEnvironmentVariable("ORDALO_TOOL"),
                                {QStringLiteral("import"), packagePath(), invoices[0], missing, deep}, &status);
    const QList<QJsonObject> reported = lines(out);
    EXPECT_EQ(status, 1) << out.constData();
    ASSERT_FALSE(reported.isEmpty());
    const QJsonObject summary = reported.last();
    EXPECT_EQ(summary.value(QStringLiteral("imported")).toInt(), 1) << out.constData();
    EXPECT_EQ(summary.value(QStringLiteral("unsupported")).toInt(), 0) << out.constData();
    const QJsonArray errors = summary.value(QStringLiteral("errors")).toArray();
    ASSERT_EQ(errors.size(), 2) << out.constData();
    EXPECT_TRUE(errors[0].toString().contains(QStringLiteral("missing"))) << out.constData();
    EXPECT_TRUE(errors[0].toString().contains(missing)) << out.constData();
    EXPECT_TRUE(errors[1].toString().startsWith(deep)) << out.constData();
    for (const QString &given : {missing, deep}) {
        const auto line = std::find_if(reported.cbegin(), reported.cend(), [&](const QJsonObject &one) {
            return one.value(QStringLiteral("item")).toString() == given;
        });
        ASSERT_NE(line, reported.cend()) << qPrintable(given);
        EXPECT_EQ(line->value(QStringLiteral("outcome")).toString(), QStringLiteral("failed")) << qPrintable(given);
    }
}

// A store that refuses the import's saves (its file may grow no further, as on a full disk): each item was counted in
// "imported", the road of the program's import service exited 0, and on a full disk items went without a line. Now
// each is failed and named, every item has its line, the summary comes, and the exit status says so, on both roads.
TEST_F(ImportTool, SavesTheStoreRefusesAreFailedItemsEachWithItsLine)
{
    const QStringList invoices = writeInvoices(4);
    int status = -1;
    // The library is made with room for it.
    testsupport::runCommand(qEnvironmentVariable("ORDALO_TOOL"), {QStringLiteral("import"), packagePath(), invoices[0]},
                            &status);
    ASSERT_EQ(status, 0);
    const auto importFull = [&](const QStringList &arguments, QByteArray *output) {
        QProcess tool;
        // No file of the tool may grow past 64 KB: the store's log cannot take a save, the stored PDFs still fit.
        tool.setChildProcessModifier([] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{64 * 1024, 64 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        tool.start(qEnvironmentVariable("ORDALO_TOOL"), arguments);
        EXPECT_TRUE(tool.waitForFinished(120000));
        *output = tool.readAllStandardOutput();
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    };

    QByteArray out;
    EXPECT_EQ(importFull(
                  QStringList{QStringLiteral("import"), packagePath(), QStringLiteral("--lanes"), QStringLiteral("2")} +
                      invoices.mid(1),
                  &out),
              1)
        << out.constData();
    const QList<QJsonObject> reported = lines(out);
    ASSERT_EQ(reported.size(), 4) << out.constData();
    QStringList named;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reported[i].value(QStringLiteral("outcome")).toString(), QStringLiteral("failed")) << out.constData();
        named.append(reported[i].value(QStringLiteral("item")).toString());
    }
    named.sort();
    EXPECT_EQ(named, invoices.mid(1));
    EXPECT_EQ(reported[3].value(QStringLiteral("imported")).toInt(), 0) << out.constData();
    EXPECT_EQ(reported[3].value(QStringLiteral("failed")).toInt(), 3) << out.constData();
    EXPECT_EQ(reported[3].value(QStringLiteral("errors")).toArray().size(), 3) << out.constData();

    // The road the window's hand-over takes.
    EXPECT_EQ(importFull({QStringLiteral("import"), QStringLiteral("--progress"), packagePath(), invoices[1]}, &out), 1)
        << out.constData();
    const QList<QJsonObject> service = lines(out);
    ASSERT_FALSE(service.isEmpty());
    EXPECT_EQ(service.last().value(QStringLiteral("imported")).toInt(), 0) << out.constData();
    EXPECT_EQ(service.last().value(QStringLiteral("errors")).toArray().size(), 1) << out.constData();
}

TEST_F(ImportTool, AFolderAndANameThatIsNotUtf8AreImportedAsTheProgramImportsThem)
{
    const QStringList invoices = writeInvoices(3);
    ASSERT_TRUE(QDir().mkpath(item(QStringLiteral("folder"))));
    ASSERT_TRUE(QFile::rename(invoices[1], item(QStringLiteral("folder/one.pdf"))));
    ASSERT_TRUE(QFile::rename(invoices[2], item(QStringLiteral("folder/two.pdf"))));
    // "Rechnung März.pdf" in Latin-1, renamed through the bytes of its name; the tool is handed the bytes by a shell.
    const QByteArray latin1 = QFile::encodeName(itemsPath()) + "/Rechnung M\xe4rz.pdf";
    ASSERT_EQ(::rename(QFile::encodeName(invoices[0]).constData(), latin1.constData()), 0);
    int status = -1;
    const QByteArray out = testsupport::runCommand(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("exec \"$0\" import \"$1\" \"$2\" \"$3/Rechnung M$(printf '\\344')rz.pdf\""),
         qEnvironmentVariable("ORDALO_TOOL"), packagePath(), item(QStringLiteral("folder")), itemsPath()},
        &status);
    const QList<QJsonObject> reported = lines(out);
    EXPECT_EQ(status, 0) << out.constData();
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.last().value(QStringLiteral("imported")).toInt(), 3) << out.constData();
    EXPECT_EQ(reported.last().value(QStringLiteral("unsupported")).toInt(), 0) << out.constData();
}

// Such a name given relative to the working folder was still "unsupported" (exit 0) while the program imports it. With
// --delete-after-import it goes to the Trash by its own path, which the Trash puts it back to (before: the stand-in's
// path in the cache), and the stand-in is removed (it stayed).
TEST_F(ImportTool, ARelativeNameThatIsNotUtf8IsImportedAndTrashedByItsOwnPath)
{
    const QStringList invoices = writeInvoices(1);
    const QByteArray latin1 = QFile::encodeName(itemsPath()) + "/Rechnung M\xe4rz.pdf";
    ASSERT_EQ(::rename(QFile::encodeName(invoices[0]).constData(), latin1.constData()), 0);
    const QString data = m_dir.filePath(QStringLiteral("data"));
    const QString cache = m_dir.filePath(QStringLiteral("cache"));
    int status = -1;
    const QByteArray out = testsupport::runCommand(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("cd \"$2\" && XDG_DATA_HOME=\"$3\" XDG_CACHE_HOME=\"$4\" exec \"$0\" import \"$1\" "
                        "--delete-after-import \"Rechnung M$(printf '\\344')rz.pdf\""),
         qEnvironmentVariable("ORDALO_TOOL"), packagePath(), itemsPath(), data, cache},
        &status);
    const QList<QJsonObject> reported = lines(out);
    EXPECT_EQ(status, 0) << out.constData();
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.last().value(QStringLiteral("imported")).toInt(), 1) << out.constData();
    EXPECT_EQ(reported.last().value(QStringLiteral("unsupported")).toInt(), 0) << out.constData();

    EXPECT_FALSE(importtest::existsByBytes(latin1));
    const QByteArray trash = QFile::encodeName(data) + "/Trash";
    EXPECT_TRUE(importtest::existsByBytes(trash + "/files/Rechnung M\xe4rz.pdf"));
    EXPECT_TRUE(importtest::readAllByBytes(trash + "/info/Rechnung M\xe4rz.pdf.trashinfo")
                    .contains("\nPath=" + latin1.toPercentEncoding("/") + "\n"));
    EXPECT_EQ(QDir(cache + QStringLiteral("/Ordalo/Names")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
}

TEST_F(ImportTool, AKilledImportLeavesASoundStoreWithEveryReportedDocument)
{
    const QStringList invoices = writeInvoices(48);
    // Killed after the first reported document, in the middle of the batch, and near its end.
    for (const int reported : {1, 16, 40}) {
        const QString package = packagePath(QStringLiteral("Killed-%1.ordalo").arg(reported));
        QByteArray output;
        ASSERT_NO_FATAL_FAILURE(importKilled(package, invoices, reported, &output));
        // Only whole lines were reported.
        output.truncate(output.lastIndexOf('\n') + 1);
        const QList<QJsonObject> documents = lines(output);
        ASSERT_GE(documents.size(), reported);

        EXPECT_EQ(integrity(package + QStringLiteral("/Database.sqlite")), QStringLiteral("ok")) << reported;
        QVOrdaloLibrary *library = open(QUrl::fromLocalFile(package));
        ASSERT_TRUE(library) << reported;
        for (const QJsonObject &line : documents) {
            if (!line.contains(QStringLiteral("uid")))
                continue;
            const QString uid = line.value(QStringLiteral("uid")).toString();
            const auto found = qv::fetchWithMOC<DocumentEntity>(*library->moc(),
                                                                QVPredicate::parse(QStringLiteral("uid == %@"), {uid}));
            ASSERT_TRUE(found && found->size() == 1) << uid.toStdString();
            DocumentEntity *document = found->first();
            EXPECT_FALSE(document->isBusy());
            EXPECT_FALSE(document->isArchived());
            const QString stored = storedPath(document->documentFile());
            EXPECT_EQ(qv::md5HexString(importtest::readAll(stored)), line.value(QStringLiteral("md5")).toString())
                << uid.toStdString();
        }
        closeAll();
        EXPECT_EQ(integrity(package + QStringLiteral("/Database.sqlite")), QStringLiteral("ok")) << reported;
    }
}

// A batch killed midway loses none of its items and leaves no half document: its items are listed as the program's
// import lists its own, so the next open imports those a kill cut off and removes what it left of their documents
// (on which the program's open kept each, with nothing but its title, in the Trash, and imported none of them again),
// also when the tool has opened the library for a batch of its own before.
TEST_F(ImportTool, AKilledImportIsTakenUpAtTheNextOpenWithoutAHalfDocument)
{
    const QStringList invoices = writeInvoices(41);
    const QStringList batch = invoices.mid(0, 40);
    QVImport::registerService();
    const auto unregister = qScopeGuard([] { LibraryServices::registerMaker(LibraryServices::Role::Import, {}); });
    for (const bool toolOpensFirst : {false, true}) {
        SCOPED_TRACE(toolOpensFirst ? "the tool opens the library again first" : "the program opens it next");
        const QString package = packagePath(QStringLiteral("Killed-%1.ordalo").arg(toolOpensFirst));
        // Killed once two documents are in: the next ones are at work, their records made and files not stored.
        QByteArray output;
        bool killed = false;
        ASSERT_NO_FATAL_FAILURE(importKilled(package, batch, 2, &output, &killed));
        ASSERT_TRUE(killed) << "killed before the batch ended";
        // What the kill cut off while it ran, a document of it saved or not.
        QSet<QString> ran;
        for (const QJsonValue &url :
             QJsonDocument::fromJson(importtest::readAll(QDir(package).filePath(RunningImports::fileName())))
                 .object()
                 .value(QStringLiteral("running"))
                 .toArray())
            ran.insert(url.toString());
        EXPECT_FALSE(ran.isEmpty());
        int status = -1;
        if (toolOpensFirst) {
            testsupport::runCommand(qEnvironmentVariable("ORDALO_TOOL"),
                                    {QStringLiteral("import"), package, invoices.last()}, &status);
            ASSERT_EQ(status, 0);
        }

        QVOrdaloLibrary *library = open(QUrl::fromLocalFile(package));
        ASSERT_TRUE(library);
        auto *service = qobject_cast<QVImport *>(library->importService());
        ASSERT_TRUE(service);
        // Each of them counts one cut before it is resumed, however many roads tell of it; none else counts.
        QSet<QString> cut;
        for (const QJsonValue &listed :
             QJsonDocument::fromJson(importtest::readAll(QDir(package).filePath(PendingImports::fileName())))
                 .object()
                 .value(QStringLiteral("items"))
                 .toArray()) {
            EXPECT_LE(listed[QStringLiteral("cuts")].toInt(), 1);
            if (listed[QStringLiteral("cuts")].toInt() == 1)
                cut.insert(listed[QStringLiteral("url")].toString());
        }
        const auto names = [](const QSet<QString> &urls) {
            QStringList sorted(urls.cbegin(), urls.cend());
            sorted.sort();
            return sorted.join(QLatin1Char('\n')).toStdString();
        };
        EXPECT_EQ(names(cut), names(ran));
        service->configure();
        service->kickOffImports();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return service->importQueue().operationCount() == 0 && service->progress().max == 0; }, 300000));
        QCoreApplication::sendPostedEvents();
        testsupport::waitUntil([&] { return !library->moc()->hasChanges(); });

        const auto documents = qv::fetchWithMOC<DocumentEntity>(*library->moc()).value_or(QList<DocumentEntity *>());
        QSet<QString> uids;
        QStringList halfDocuments;
        for (const DocumentEntity *document : documents) {
            uids.insert(document->uid());
            const QString stored = storedPath(document->documentFile());
            if (document->isBusy() || document->isArchived() || stored.isEmpty() || !QFileInfo::exists(stored))
                halfDocuments.append(document->value(QStringLiteral("title")).toString());
        }
        EXPECT_TRUE(halfDocuments.isEmpty()) << qPrintable(halfDocuments.join(QStringLiteral(", ")));
        EXPECT_EQ(documents.size(), batch.size() + (toolOpensFirst ? 1 : 0)) << "every item given, imported once";
        QStringList strayInfoFiles;
        for (const QString &name : QDir(package + QStringLiteral("/Infos")).entryList(QDir::Files))
            if (!name.endsWith(QStringLiteral(".plist")) || !uids.contains(name.chopped(6)))
                strayInfoFiles.append(name);
        EXPECT_TRUE(strayInfoFiles.isEmpty()) << qPrintable(strayInfoFiles.join(QStringLiteral(", ")));
        EXPECT_FALSE(QFileInfo::exists(QDir(package).filePath(PendingImports::fileName())));
        closeAll();
    }
}

// html2pdf --url rendered whatever the page loader made of the reply: an error page, a download or nothing became a
// PDF and the tool said it had written it. Now the address is downloaded and judged as the import judges it.
TEST_F(ImportTool, Html2PdfTakesAWebAddressAsTheImportDoes)
{
    testsupport::LocalHttpServer server;
    server.answers.insert(QStringLiteral("/page"), {200, "<html><body><p>Water bill 42</p></body></html>"});
    server.answers.insert(QStringLiteral("/bill.pdf"), {200, "%PDF-1.4\n%%EOF\n"});
    server.answers.insert(QStringLiteral("/empty"), {200, QByteArray()});
    const struct {
        const char *path;
        int status;
        const char *said; // in the error, or in the PDF's text
    } cases[] = {
        {"/page", 0, "Water bill 42"},
        {"/bill.pdf", 1, "the import takes it as a PDF"},
        {"/missing", 1, "404"},
        {"/empty", 1, "html2pdf: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const QString out = item(QStringLiteral("page%1.pdf").arg(QString::fromLatin1(c.path).mid(1)));
        QProcess tool;
        // The server answers from this test's event loop while the tool runs.
        tool.start(qEnvironmentVariable("ORDALO_TOOL"),
                   {QStringLiteral("html2pdf"), QStringLiteral("--url"),
                    server.address().toString() + QString::fromLatin1(c.path), out});
        ASSERT_TRUE(tool.waitForStarted());
        ASSERT_TRUE(testsupport::waitUntil([&tool] { return tool.state() == QProcess::NotRunning; }, 180000));
        const QString error = QString::fromUtf8(tool.readAllStandardError());
        EXPECT_EQ(tool.exitCode(), c.status) << error.toStdString();
        if (c.status != 0) {
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.said))) << error.toStdString();
            EXPECT_FALSE(QFileInfo::exists(out)) << "no PDF for a reply the import does not render";
            continue;
        }
        int status = -1;
        const QByteArray text =
            testsupport::runCommand(QStringLiteral("pdftotext"), {out, QStringLiteral("-")}, &status);
        EXPECT_TRUE(text.contains(c.said)) << text.constData();
    }
}

} // namespace
