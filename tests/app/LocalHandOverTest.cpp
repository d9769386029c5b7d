// A second start without a session bus: its files reach the program that runs already, through the private socket in
// the user's runtime folder (they were dropped: the second start ran alone beside the first). The socket is taken
// only in a folder of the user's alone, one left by a program that ended is replaced, and a request that is none is
// refused.

#include "tests/support/ProgramEnvironment.h"

#include "app/LocalHandOver.h"

#include "model/DocumentEntity.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <future>
#include <thread>

namespace {

// A runtime folder of the test's own for the calls made in this process.
class RuntimeFolder {
public:
    RuntimeFolder() : m_old(qgetenv("XDG_RUNTIME_DIR"))
    {
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", m_old); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

// The hand-over run on another thread, while this one serves the socket.
LocalHandOver::Result handOverBeside(const QStringList &paths, const QString &action, QString *error)
{
    std::promise<LocalHandOver::Result> answer;
    std::future<LocalHandOver::Result> result = answer.get_future();
    std::thread caller([&] { answer.set_value(LocalHandOver::handOver(paths, action, error)); });
    testsupport::waitUntil([&result] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                           60000);
    caller.join();
    return result.get();
}

TEST(LocalHandOver, ASecondStartWithoutABusHandsItsFileToTheRunningProgram)
{
    QTemporaryDir home;
    const QDir dir(home.path());
    dir.mkpath(QStringLiteral("Documents"));
    dir.mkpath(QStringLiteral("tmp"));
    dir.mkpath(QStringLiteral("run"));
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("run"))).constData(), 0700);
    const QString bill = dir.filePath(QStringLiteral("bill.pdf"));
    writeProgramPdf(bill, QStringLiteral("Bill 7 of ACME, total 119.00 EUR"));
    QProcessEnvironment env = programEnvironment(home.path());
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(ORDALO_PROGRAM), QStringList());
    const auto stop = qScopeGuard([&first] {
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished();
        }
    });
    // Listening once its library is open.
    ASSERT_TRUE(waitFor([&] {
        QLocalSocket probe;
        probe.connectToServer(dir.filePath(QStringLiteral("run/Ordalo/hand-over")));
        return probe.waitForConnected(100);
    })) << first.readAllStandardError().toStdString();

    const auto start = [&env](const QStringList &arguments) {
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(ORDALO_PROGRAM), arguments);
        const bool ended = second.waitForFinished(60000);
        if (!ended)
            second.kill();
        return ended && second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    };
    EXPECT_EQ(start({bill}), 0) << "handed over and ended";
    const QString logPath = dir.filePath(QStringLiteral(".local/state/Ordalo/log/Ordalo.log"));
    auto log = [&] {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    ASSERT_TRUE(waitFor([&] {
        const QString text = log();
        const qsizetype opened = text.indexOf(QStringLiteral("Open from a second start: ") + bill);
        return opened >= 0 && text.indexOf(QStringLiteral("Finished progress"), opened) >= 0;
    })) << log().toStdString();
    // An action goes the same way.
    EXPECT_EQ(start({QStringLiteral("--action"), QStringLiteral("quit")}), 0);
    ASSERT_TRUE(first.waitForFinished(120000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("run/Ordalo/hand-over")))) << "the socket goes with it";

    QVOrdaloLibrary *library = nullptr;
    QVLibraryController::sharedController()->openDocument(
        QUrl::fromLocalFile(dir.filePath(QStringLiteral("Documents/Ordalo.ordalo"))), false,
        [&](QVOrdaloLibrary *opened, bool, const QVError &) { library = opened; });
    ASSERT_NE(library, nullptr);
    QStringList titles;
    for (DocumentEntity *document : library->exportDocuments())
        titles.append(document->value(QStringLiteral("title")).toString());
    EXPECT_EQ(titles, QStringList{QStringLiteral("bill.pdf")});
    QVLibraryController::sharedController()->closeAllDocuments();
}

TEST(LocalHandOver, TheRequestReachesTheProgramAndARequestThatIsNoneIsRefused)
{
    RuntimeFolder runtime;
    LocalHandOver server;
    ASSERT_TRUE(server.listen());
    EXPECT_EQ(QFileInfo(LocalHandOver::folderPath()).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
    QSignalSpy opened(&server, &LocalHandOver::openRequested);
    QSignalSpy actions(&server, &LocalHandOver::actionRequested);
    QString error;
    EXPECT_EQ(
        handOverBeside({QStringLiteral("/tmp/a.pdf"), QStringLiteral("/tmp/b c.pdf")}, QStringLiteral("quit"), &error),
        LocalHandOver::Result::Handed)
        << error.toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return opened.size() == 1 && actions.size() == 1; }));
    EXPECT_EQ(opened.first().first().toStringList(),
              (QStringList{QStringLiteral("/tmp/a.pdf"), QStringLiteral("/tmp/b c.pdf")}));
    EXPECT_EQ(actions.first().first().toString(), QStringLiteral("quit"));

    struct Case {
        const char *name;
        QStringList paths;
        QString action;
    };
    for (const Case &c : {Case{"a relative path", {QStringLiteral("a.pdf")}, {}},
                          Case{"an action it does not know", {}, QStringLiteral("format-disk")}}) {
        SCOPED_TRACE(c.name);
        error.clear();
        EXPECT_EQ(handOverBeside(c.paths, c.action, &error), LocalHandOver::Result::Failed);
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(opened.size(), 1);
}

TEST(LocalHandOver, OnlyAFolderOfTheUsersAloneIsUsedAndALeftSocketIsReplaced)
{
    RuntimeFolder runtime;
    const QString folder = LocalHandOver::folderPath();
    // Nobody listens: a start runs alone.
    QString error;
    EXPECT_EQ(LocalHandOver::handOver({}, {}, &error), LocalHandOver::Result::NoneRunning);

    // A folder others may enter is neither listened in nor trusted with files.
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    {
        LocalHandOver server;
        EXPECT_FALSE(server.listen(&error));
        EXPECT_TRUE(error.contains(QStringLiteral("alone"))) << error.toStdString();
    }
    // A link in its place, to a folder of the user's, is no folder of its own.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    const QString elsewhere = runtime.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    {
        LocalHandOver server;
        EXPECT_FALSE(server.listen(&error));
    }
    ASSERT_TRUE(QFile::remove(folder));

    // A socket a program left as it ended is replaced; one a program listens on is not.
    {
        QLocalServer left;
        ASSERT_TRUE(QDir().mkpath(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        left.setSocketOptions(QLocalServer::UserAccessOption);
        ASSERT_TRUE(left.listen(LocalHandOver::socketPath()));
        LocalHandOver second;
        EXPECT_FALSE(second.listen(&error));
        // As a killed program leaves it: the file stays, nobody listens.
        ASSERT_EQ(::rename(QFile::encodeName(LocalHandOver::socketPath()).constData(),
                           QFile::encodeName(folder + QStringLiteral("/kept")).constData()),
                  0);
        left.close();
        ASSERT_EQ(::rename(QFile::encodeName(folder + QStringLiteral("/kept")).constData(),
                           QFile::encodeName(LocalHandOver::socketPath()).constData()),
                  0);
    }
    LocalHandOver server;
    EXPECT_TRUE(server.listen(&error)) << error.toStdString();
}

} // namespace
