// Runs under a session bus of its own: the program owns its name there, a second start hands its files over and
// ends, and the Open call imports an import package into the running program's library.

#include "tests/support/ProgramEnvironment.h"

#include "kit/NativePath.h"

#include "model/DocumentEntity.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>

namespace {

const QString kService = QStringLiteral(ORDALO_SERVICE);
const QString kPath = QStringLiteral("/com/morvask/ordalo");
const QString kInterface = QStringLiteral("org.freedesktop.Application");

QDBusMessage call(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message);
}

TEST(AppBus, ASecondStartAndOpenCallsHandTheirFilesToTheRunningProgram)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "run under dbus-run-session";
    QTemporaryDir home;
    const QDir dir(home.path());
    dir.mkpath(QStringLiteral("Documents"));
    dir.mkpath(QStringLiteral("tmp"));
    // Only the hand-off folder of the mail script holds files the program may move away; one named alike
    // elsewhere is the user's and stays.
    dir.mkpath(QStringLiteral(".cache/Ordalo/Mail"));
    const QString move = dir.filePath(QStringLiteral(".cache/Ordalo/Mail/OrdaloMove-bill.pdf"));
    const QString keep = dir.filePath(QStringLiteral("keep.pdf"));
    const QString mine = dir.filePath(QStringLiteral("OrdaloMove-mine.pdf"));
    writeProgramPdf(move, QStringLiteral("Bill 1 of ACME, total 119.00 EUR"));
    writeProgramPdf(keep, QStringLiteral("Receipt 2 of Bakery, total 7.50 EUR"));
    writeProgramPdf(mine, QStringLiteral("Receipt 4 of Grocer, total 12.40 EUR"));
    // An import package as the share program writes it, with an address and a link that must be left out.
    const QString package = dir.filePath(QStringLiteral("share.import2ordalo"));
    dir.mkpath(QStringLiteral("share.import2ordalo/Files"));
    writeProgramPdf(package + QStringLiteral("/Files/shared.pdf"),
                    QStringLiteral("Invoice 3 of Hotel, total 240.00 EUR"));
    ASSERT_TRUE(QFile::link(keep, package + QStringLiteral("/Files/link.pdf")));
    QFile info(package + QStringLiteral("/Info.plist"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>note</key>"
               "<string>Dinner with clients</string><key>urls</key><array><string>file:///etc/passwd</string>"
               "</array></dict></plist>\n");
    info.close();
    // A hostile package: its Info.plist a FIFO (it blocked the program for ever), its Files a link to a folder the
    // user never chose.
    dir.mkpath(QStringLiteral("outside"));
    writeProgramPdf(dir.filePath(QStringLiteral("outside/outside.pdf")), QStringLiteral("Statement 5, total 1.00 EUR"));
    const QString hostile = dir.filePath(QStringLiteral("hostile.import2ordalo"));
    dir.mkpath(QStringLiteral("hostile.import2ordalo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(hostile + QStringLiteral("/Info.plist")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), hostile + QStringLiteral("/Files")));

    const QProcessEnvironment env = programEnvironment(home.path());
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(ORDALO_PROGRAM), QStringList());
    ASSERT_TRUE(waitFor([&] { return bus.interface()->isServiceRegistered(kService).value(); }));

    // The second start hands its two files over and ends; only the marked one moves to the Trash once imported.
    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(home.path());
    second.start(QStringLiteral(ORDALO_PROGRAM), {move, QStringLiteral("keep.pdf"), mine});
    ASSERT_TRUE(second.waitForFinished(120000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_TRUE(waitFor([&] {
        return QFileInfo::exists(dir.filePath(QStringLiteral(".local/share/Trash/files/OrdaloMove-bill.pdf")));
    }));
    EXPECT_FALSE(QFileInfo::exists(move));
    EXPECT_TRUE(QFileInfo::exists(keep));
    EXPECT_TRUE(QFileInfo::exists(mine));

    const QString logPath = dir.filePath(QStringLiteral(".local/state/Ordalo/log/Ordalo.log"));
    auto log = [&] {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    EXPECT_EQ(call(QStringLiteral("Open"),
                   {QStringList{QUrl::fromLocalFile(hostile).toString(), QUrl::fromLocalFile(package).toString()},
                    QVariantMap()})
                  .type(),
              QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitFor([&] {
        const QString text = log();
        const qsizetype opened = text.indexOf(QStringLiteral("Open file ") + package);
        return opened >= 0 && text.indexOf(QStringLiteral("Finished progress"), opened) >= 0;
    })) << log().toStdString();

    // A library whose name is no UTF-8, its address percent-encoding the bytes (as a file manager hands it over):
    // opened where it is, through a stand-in that keeps them.
    const QString made = dir.filePath(QStringLiteral("Latin.ordalo"));
    ASSERT_TRUE(QVOrdaloLibrary::createDocumentAtURL(QUrl::fromLocalFile(made)));
    const QByteArray latin1 = QFile::encodeName(home.path()) + "/L\xe4"
                                                               "den.ordalo";
    ASSERT_EQ(std::rename(QFile::encodeName(made).constData(), latin1.constData()), 0);
    EXPECT_EQ(call(QStringLiteral("Open"),
                   {QStringList{QString::fromLatin1(qv::fileUrlOfNative(latin1).toEncoded())}, QVariantMap()})
                  .type(),
              QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitFor([&] {
        const QString text = log();
        const qsizetype opened = text.indexOf(QStringLiteral("/Ordalo/Names/F-"));
        return opened >= 0 && text.indexOf(QStringLiteral("Document finished reading"), opened) >= 0;
    })) << log().toStdString();
    EXPECT_TRUE(qv::nativeEntries(latin1).value_or(QList<QByteArray>{}).contains("Database.sqlite"))
        << "the store made in the library itself";

    // Addresses other than files, and actions it does not know, are refused with an error.
    EXPECT_EQ(
        call(QStringLiteral("Open"), {QStringList{QStringLiteral("https://example.org/x.pdf")}, QVariantMap()}).type(),
        QDBusMessage::ErrorMessage);
    EXPECT_EQ(call(QStringLiteral("ActivateAction"),
                   {QStringLiteral("nope"), QVariant::fromValue(QVariantList()), QVariantMap()})
                  .type(),
              QDBusMessage::ErrorMessage);
    EXPECT_EQ(call(QStringLiteral("ActivateAction"),
                   {QStringLiteral("quit"), QVariant::fromValue(QVariantList()), QVariantMap()})
                  .type(),
              QDBusMessage::ReplyMessage);
    ASSERT_TRUE(first.waitForFinished(120000));
    EXPECT_EQ(first.exitCode(), 0);
    const QString text = log();
    // The second start began no run of its own.
    EXPECT_EQ(text.count(QStringLiteral("<----------------------------------")), 1) << text.toStdString();
    EXPECT_TRUE(text.trimmed().endsWith(QStringLiteral(">> EVENT = session_end")));

    QVOrdaloLibrary *library = nullptr;
    QVLibraryController::sharedController()->openDocument(
        QUrl::fromLocalFile(dir.filePath(QStringLiteral("Documents/Ordalo.ordalo"))), false,
        [&](QVOrdaloLibrary *opened, bool, const QVError &) { library = opened; });
    ASSERT_NE(library, nullptr);
    QMap<QString, QString> notesByTitle;
    for (DocumentEntity *document : library->exportDocuments())
        notesByTitle.insert(document->value(QStringLiteral("title")).toString(),
                            document->value(QStringLiteral("notes")).toString());
    const QMap<QString, QString> expected{{QStringLiteral("OrdaloMove-bill.pdf"), QString()},
                                          {QStringLiteral("OrdaloMove-mine.pdf"), QString()},
                                          {QStringLiteral("keep.pdf"), QString()},
                                          {QStringLiteral("shared.pdf"), QStringLiteral("Dinner with clients")}};
    EXPECT_EQ(notesByTitle, expected);
    QVLibraryController::sharedController()->closeAllDocuments();
}

} // namespace
