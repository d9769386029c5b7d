// "Send to Ordalo": the installer writes the script once and never over anything, and under a session bus of the
// test's own the script hands mail messages to the program, started by the script when none runs and over the
// bus when one does; the mails land in the library and the shell never reads them.
#include "tests/support/ProgramEnvironment.h"
#include "tests/support/TestFiles.h"

#include "app/MailRule.h"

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

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

// The program's bus name comes from the build.
const QString kAppService = QStringLiteral(ORDALO_SERVICE);

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Succeeds only when every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int mode(const QString &path)
{
    struct stat info {};
    // lstat reports a link's own mode, not its target's. Only the permission bits are kept, and a
    // missing path gives -1.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

TEST(MailRule, TheScriptIsWrittenOnceAndNeverOverAnything)
{
    QTemporaryDir home;
    const QDir dir(home.path());
    struct Case {
        const char *name;
        std::function<void(const QString &target)> prepare;
        bool written;
        bool failed;
    };
    // "written" is what install must return, and "failed" says whether it must report an error.
    // The last case has no prepare step, so a plain file is put where the folder should go.
    const QList<Case> cases{
        {"no folder yet", [](const QString &) {}, true, false},
        {"an older script stays", [](const QString &target) { writeAll(target, "#!/bin/sh\necho old\n"); }, false,
         false},
        {"a dangling link stays", [](const QString &target) { QFile::link(QStringLiteral("/nowhere/at/all"), target); },
         false, false},
        {"a file where the folder goes", {}, false, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own caseN/bin folder, so no case sees another's files.
        const QString folder = dir.filePath(QStringLiteral("case%1/bin").arg(++n));
        const QString target = folder + QStringLiteral("/send-to-ordalo");
        if (c.prepare) {
            dir.mkpath(folder);
            c.prepare(target);
        } else {
            dir.mkpath(QStringLiteral("case%1").arg(n));
            writeAll(folder, "not a folder");
        }
        const QByteArray before = readAll(target);
        // Hidden and system entries are listed as well, so any file left behind by a failed
        // install would show in the comparison.
        const QStringList entriesBefore = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        QString error;
        // The program path holds an apostrophe and a space, which the script must quote for the
        // shell.
        EXPECT_EQ(MailRule::install(target, QStringLiteral("/opt/it's here/Ordalo"), QStringLiteral("/tmp/m"), &error),
                  c.written);
        EXPECT_EQ(!error.isEmpty(), c.failed) << error.toStdString();
        if (c.written) {
            EXPECT_EQ(mode(target), 0700);
            // The apostrophe is written as '\'' inside single quotes, so the path stays one shell
            // word.
            EXPECT_TRUE(readAll(target).contains("program='/opt/it'\\''s here/Ordalo'"));
            // A second run leaves it.
            EXPECT_FALSE(MailRule::install(target, QStringLiteral("/other/Ordalo"), QStringLiteral("/tmp/m"), &error));
            EXPECT_TRUE(error.isEmpty());
            EXPECT_TRUE(readAll(target).contains("/opt/it"));
            // The only file left is the script itself, with no temporary file beside it.
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                      QStringList{QStringLiteral("send-to-ordalo")});
        } else if (!c.failed) {
            EXPECT_EQ(readAll(target), before);
            EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), entriesBefore);
        } else {
            // The file in the folder's place is left untouched.
            EXPECT_EQ(readAll(folder), QByteArray("not a folder"));
        }
    }
}

class SendToOrdalo : public testing::Test {
protected:
    void TearDown() override
    {
        // The program the script started is no child of ours: it is asked to end, and ended when it will not.
        QDBusConnection bus = QDBusConnection::sessionBus();
        // With no program on the bus there is nothing to end.
        if (!bus.interface()->isServiceRegistered(kAppService).value())
            return;
        // The pid is fetched first, because once the program leaves the bus it can no longer be
        // looked up.
        const uint pid = bus.interface()->servicePid(kAppService).value();
        quit();
        if (!waitFor([&] { return !bus.interface()->isServiceRegistered(kAppService).value(); }) && pid > 0)
            ::kill(pid_t(pid), SIGKILL);
    }
    static void quit()
    {
        // Asks the program to run its "quit" action through the standard application interface,
        // with no parameters and no platform data; call blocks until it replies.
        QDBusMessage message = QDBusMessage::createMethodCall(kAppService, QStringLiteral("/com/morvask/ordalo"),
                                                              QStringLiteral("org.freedesktop.Application"),
                                                              QStringLiteral("ActivateAction"));
        message.setArguments({QStringLiteral("quit"), QVariant::fromValue(QVariantList()), QVariantMap()});
        QDBusConnection::sessionBus().call(message);
    }
};

TEST_F(SendToOrdalo, MailsReachTheLibraryWhetherTheProgramRunsOrNot)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "run under dbus-run-session";
    // No instance may be running yet, so the first send really starts the program.
    ASSERT_FALSE(bus.interface()->isServiceRegistered(kAppService).value());
    QTemporaryDir home;
    const QDir dir(home.path());
    dir.mkpath(QStringLiteral("Documents"));
    dir.mkpath(QStringLiteral("tmp"));
    // A cache folder whose name a shell would misread.
    const QString cache = dir.filePath(QStringLiteral("cache $(touch pwned) 'q' `x`"));
    QProcessEnvironment env = programEnvironment(home.path());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);

    // A start of the program installs the script.
    QProcess program;
    program.setProcessEnvironment(env);
    // The first start installs the script and then ends itself.
    program.start(QStringLiteral(ORDALO_PROGRAM), {QStringLiteral("--quit-after-launch")});
    ASSERT_TRUE(program.waitForFinished(120000));
    ASSERT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    const QString script = dir.filePath(QStringLiteral(".local/bin/send-to-ordalo"));
    ASSERT_EQ(mode(script), 0700);

    const QByteArray first = readAll(testsupport::sourcePath(QStringLiteral("tests/app/fixtures/receipt.eml")));
    ASSERT_FALSE(first.isEmpty());
    QByteArray second = first;
    // The second message differs in subject, id and amount, so the library ends up with two
    // documents.
    second.replace("Subject: Receipt", "Subject: Second receipt").replace("receipt-1@", "receipt-2@");
    second.replace("59.90", "12.40");
    // Closing the write channel gives the script end of input. The helper returns -1 when the
    // script does not finish within a minute, and stderr is captured only when asked for.
    auto send = [&](const QByteArray &message, QString *errors = nullptr) {
        QProcess run;
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(home.path());
        run.start(script, {});
        run.write(message);
        run.closeWriteChannel();
        if (!run.waitForFinished(60000))
            return -1;
        if (errors)
            *errors = QString::fromUtf8(run.readAllStandardError());
        return run.exitCode();
    };
    const QString handOff = cache + QStringLiteral("/Ordalo/Mail");
    const QString trash = dir.filePath(QStringLiteral(".local/share/Trash/files"));
    // A handled mail is moved to the trash under this name pattern, so the count shows how many
    // have been processed.
    auto trashed = [&] { return QDir(trash).entryList({QStringLiteral("OrdaloMove-mail-*.eml")}, QDir::Files).size(); };

    // No program runs: the script starts it and does not wait for it.
    EXPECT_EQ(send(first), 0);
    ASSERT_TRUE(waitFor([&] { return bus.interface()->isServiceRegistered(kAppService).value(); }));
    ASSERT_TRUE(waitFor([&] { return trashed() == 1; }));
    // The hand-off folder under the cache is readable by its owner only.
    EXPECT_EQ(mode(handOff), 0700);
    // Now it runs: the script hands over through the bus.
    EXPECT_EQ(send(second), 0);
    ASSERT_TRUE(waitFor([&] { return trashed() == 2; }));
    // A hand-over through the bus leaves nothing in the hand-off folder.
    EXPECT_TRUE(QDir(handOff).entryList(QDir::Files).isEmpty());
    // Nothing on standard input: an error and nothing left behind.
    QString errors;
    // Empty input makes the script exit with 1.
    EXPECT_EQ(send(QByteArray(), &errors), 1);
    EXPECT_TRUE(errors.contains(QStringLiteral("no message on standard input"))) << errors.toStdString();
    EXPECT_TRUE(QDir(handOff).entryList(QDir::Files).isEmpty());

    // The program is ended before the test opens the same library file itself.
    quit();
    ASSERT_TRUE(waitFor([&] { return !bus.interface()->isServiceRegistered(kAppService).value(); }));
    // The script runs in the home folder, so any command the shell read from the folder name would
    // have created these files there.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x"))));

    QVOrdaloLibrary *library = nullptr;
    QVLibraryController::sharedController()->openDocument(
        QUrl::fromLocalFile(dir.filePath(QStringLiteral("Documents/Ordalo.ordalo"))), false,
        [&](QVOrdaloLibrary *opened, bool, const QVError &) { library = opened; });
    ASSERT_NE(library, nullptr);
    QStringList titles;
    for (DocumentEntity *document : library->exportDocuments())
        titles.append(document->value(QStringLiteral("title")).toString());
    // The titles keep the messages' shell text as plain characters.
    EXPECT_TRUE(titles.contains(QStringLiteral("Receipt $(touch pwned) `touch pwned`; echo pwned")))
        << titles.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Second receipt $(touch pwned) `touch pwned`; echo pwned")));
    QVLibraryController::sharedController()->closeAllDocuments();
}

} // namespace
