// The program run as a user runs it: a fresh home, the start-up steps in their order, the library made at the
// default place on a first launch, an orderly end.

#include "tests/support/ProgramEnvironment.h"

#include "app/QVAppDelegate.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/plist/QVPropertyList.h"

#include "kit/NativePath.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <utility>

#include <gtest/gtest.h>

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString log;
    QString errors;
};

class ProgramHome {
public:
    ProgramHome()
    {
        QDir(m_home.path()).mkpath(QStringLiteral("tmp"));
        QDir(m_home.path()).mkpath(QStringLiteral("Documents"));
    }
    QString path(const QString &relative = {}) const { return QDir(m_home.path()).filePath(relative); }

    ProgramRun run(const QStringList &arguments = {QStringLiteral("--quit-after-launch")}) const
    {
        return run(QStringLiteral(ORDALO_PROGRAM), arguments);
    }
    // The program run by a shell that spells the library's path in bytes (printf's escapes: a name that is not
    // UTF-8, which no text argument carries whole), relative to the folder `in`.
    ProgramRun runOnLibraryInBytes(const QString &in, const QString &printfName) const
    {
        return run(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"),
                    QStringLiteral("cd \"$1\" && exec \"$0\" --library \"$(printf '%1')\" --quit-after-launch")
                        .arg(printfName),
                    QStringLiteral(ORDALO_PROGRAM), in});
    }

    QVariantMap defaults() const
    {
        return QVPropertyList::readFile(path(QStringLiteral(".config/Ordalo/com.morvask.ordalo.plist"))).toMap();
    }

private:
    ProgramRun run(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        QProcessEnvironment env = programEnvironment(path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        process.waitForFinished(120000);
        ProgramRun result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.errors = QString::fromUtf8(process.readAllStandardError());
        QFile log(path(QStringLiteral(".local/state/Ordalo/log/Ordalo.log")));
        if (log.open(QIODevice::ReadOnly))
            result.log = QString::fromUtf8(log.readAll());
        return result;
    }

    QTemporaryDir m_home;
};

// Each needle found after the one before it.
void expectInOrder(const QString &log, const QStringList &needles)
{
    qsizetype at = 0;
    for (const QString &needle : needles) {
        const qsizetype found = log.indexOf(needle, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << needle.toStdString() << "\n" << log.toStdString();
        at = found + needle.size();
    }
}

QString lastLine(const QString &log)
{
    return log.trimmed().section(QLatin1Char('\n'), -1);
}

TEST(AppStartup, FirstLaunchMakesTheDefaultLibraryAndEndsInOrder)
{
    ProgramHome home;
    const ProgramRun first = home.run();
    EXPECT_EQ(first.exitCode, 0);
    expectInOrder(first.log,
                  {QStringLiteral("<----------------------------------"), QStringLiteral("System Info:"),
                   QStringLiteral("setupApplication"), QStringLiteral("openDefaultDocumentAndDisplay"),
                   QStringLiteral("Open document"), QStringLiteral("Installed the mail script"),
                   QStringLiteral("Install scheduled notifications. Old = 0"),
                   QStringLiteral("applicationDidFinishLaunching"), QStringLiteral(">> EVENT = session_end")});
    EXPECT_TRUE(lastLine(first.log).endsWith(QStringLiteral(">> EVENT = session_end"))) << first.log.toStdString();

    const QString library = home.path(QStringLiteral("Documents/Ordalo.ordalo"));
    EXPECT_TRUE(QFileInfo(library).isDir());
    const QVariantMap defaults = home.defaults();
    EXPECT_EQ(QUrl(defaults.value(QStringLiteral("QVPrefLastOpenDocument")).toString()).toLocalFile(), library);
    EXPECT_EQ(defaults.value(QStringLiteral("AppStartCounter")).toInt(), 1);
    // No private temporary folder is left behind.
    EXPECT_TRUE(QDir(home.path(QStringLiteral("tmp/com.morvask.ordalo")))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                    .isEmpty());

    // The second launch opens the same library and counts itself.
    const ProgramRun second = home.run();
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.log.contains(QStringLiteral("Open document ") + QUrl::fromLocalFile(library).toString()));
    EXPECT_EQ(home.defaults().value(QStringLiteral("AppStartCounter")).toInt(), 2);
}

TEST(AppStartup, ALibraryThatCannotBeOpenedShowsTheFirstLaunchWindowAndMakesNone)
{
    ProgramHome home;
    QVUserDefaults defaults(home.path(QStringLiteral(".config/Ordalo/com.morvask.ordalo.plist")));
    defaults.setObjectForKey(QUrl::fromLocalFile(home.path(QStringLiteral("gone.ordalo"))).toString(),
                             QStringLiteral("QVPrefLastOpenDocument"));
    ASSERT_TRUE(defaults.synchronize());
    const ProgramRun run = home.run();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(home.path(QStringLiteral("Documents/Ordalo.ordalo"))));
    expectInOrder(run.log, {QStringLiteral("openDefaultDocumentAndDisplay"), QStringLiteral("gone.ordalo"),
                            QStringLiteral("applicationDidFinishLaunching"), QStringLiteral(">> EVENT = session_end")});
}

TEST(AppStartup, RegisteredDefaults)
{
    EXPECT_EQ(QVAppDelegate::registeredDefaults(QStringLiteral("3.2")).size(), 23);
    struct Case {
        const char *version;
        bool beta;
    };
    for (const Case &c : {Case{"3.2b4", true}, Case{"3.2", false}})
        EXPECT_EQ(
            QVAppDelegate::registeredDefaults(QString::fromLatin1(c.version)).value(QStringLiteral("Beta")).toBool(),
            c.beta)
            << c.version;
    // A value the user stored wins over the registered one.
    QTemporaryDir dir;
    QVUserDefaults defaults(dir.filePath(QStringLiteral("d.plist")));
    defaults.registerDefaults(QVAppDelegate::registeredDefaults(QStringLiteral("3.2b4")));
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("Beta")));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("ReminderPeriod")), 1);
    defaults.setBool(false, QStringLiteral("Beta"));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("Beta")));
}

} // namespace

namespace {

TEST(AppStartup, AReportOfTheLastRunIsLoggedAndTheStartGoesOn)
{
    ProgramHome home;
    QDir().mkpath(home.path(QStringLiteral(".local/state/Ordalo/crashes")));
    QFile report(home.path(QStringLiteral(".local/state/Ordalo/crashes/1.crash")));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write("Reason: SIGSEGV\n");
    report.close();
    const ProgramRun run = home.run();
    EXPECT_EQ(run.exitCode, 0);
    expectInOrder(run.log, {QStringLiteral("Did crash in last session. Reason: SIGSEGV"),
                            QStringLiteral("applicationDidFinishLaunching"), QStringLiteral(">> EVENT = session_end")});
    // Seen once: the next start does not report it again.
    EXPECT_FALSE(home.run().log.contains(QStringLiteral("Did crash in last session.")));
}

} // namespace

namespace {

// --screenshot shoots what is in front once the launch is done: the library window, or the sheet opened on it.
TEST(AppStartup, ScreenshotsOfTheWindowAndItsSheets)
{
    ProgramHome home;
    const QString window = home.path(QStringLiteral("window.png"));
    const ProgramRun first = home.run({QStringLiteral("--screenshot"), window});
    ASSERT_EQ(first.exitCode, 0) << first.errors.toStdString();
    const QImage windowPicture(window);
    ASSERT_FALSE(windowPicture.isNull());
    EXPECT_TRUE(lastLine(first.log).endsWith(QStringLiteral(">> EVENT = session_end")));

    // A second library, named on the command line, is opened in place of the last one.
    const QString other = home.path(QStringLiteral("Other.ordalo"));
    ASSERT_EQ(home.run({QStringLiteral("--library"), home.path(QStringLiteral("Documents/Ordalo.ordalo")),
                        QStringLiteral("--quit-after-launch")})
                  .exitCode,
              0);
    ASSERT_TRUE(QDir().rename(home.path(QStringLiteral("Documents/Ordalo.ordalo")), other));
    for (const char *sheet : {"--export-sheet", "--report-sheet"}) {
        const QString picture = home.path(QString::fromLatin1(sheet).mid(2) + QStringLiteral(".png"));
        const ProgramRun run = home.run(
            {QStringLiteral("--library"), other, QString::fromLatin1(sheet), QStringLiteral("--screenshot"), picture});
        ASSERT_EQ(run.exitCode, 0) << sheet << run.errors.toStdString();
        EXPECT_TRUE(run.log.contains(QStringLiteral("Open document ") + QUrl::fromLocalFile(other).toString()));
        const QImage image(picture);
        ASSERT_FALSE(image.isNull()) << sheet;
        EXPECT_NE(image.size(), windowPicture.size()) << sheet << ": the sheet, not its window";
    }
}

// A library whose name is no UTF-8 (a Latin-1 name from an old disk) or holds a newline, named with --library: it
// opens where it is, and no library is made at another name beside it.
TEST(AppStartup, ALibraryNamedInBytesThatAreNoUtf8OrWithANewlineOpensWhereItIs)
{
    ProgramHome home;
    ASSERT_EQ(home.run().exitCode, 0);
    const QByteArray documents = QFile::encodeName(home.path(QStringLiteral("Documents")));
    QByteArray at = documents + "/Ordalo.ordalo";
    for (const auto &[printfName, name] : {std::pair(QStringLiteral("L\\377.ordalo"), QByteArray("L\xff.ordalo")),
                                           std::pair(QStringLiteral("N\\nl.ordalo"), QByteArray("N\nl.ordalo"))}) {
        SCOPED_TRACE(printfName.toStdString());
        const QByteArray moved = documents + '/' + name;
        ASSERT_EQ(std::rename(at.constData(), moved.constData()), 0);
        at = moved;
        const ProgramRun run = home.runOnLibraryInBytes(home.path(QStringLiteral("Documents")), printfName);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_GT(run.log.lastIndexOf(QStringLiteral("Document finished reading")),
                  run.log.lastIndexOf(QStringLiteral("Open document")))
            << run.log.right(2000).toStdString();
        EXPECT_EQ(qv::nativeEntries(documents).value_or(QList<QByteArray>{}), QList<QByteArray>{name});
    }
}

TEST(AppStartup, ScreenshotAndLibraryFailuresAreReported)
{
    ProgramHome home;
    struct Case {
        const char *name;
        QStringList arguments;
        int status;
        const char *message;
    };
    const QString picture = home.path(QStringLiteral("x.png"));
    const Case cases[] = {
        {"missing library",
         {QStringLiteral("--library"), home.path(QStringLiteral("gone.ordalo")), QStringLiteral("--screenshot"),
          picture},
         2,
         "no library at"},
        {"unwritable picture",
         {QStringLiteral("--screenshot"), home.path(QStringLiteral("no/such/folder/x.png"))},
         3,
         "cannot write the picture"},
    };
    for (const Case &c : cases) {
        const ProgramRun run = home.run(c.arguments);
        EXPECT_EQ(run.exitCode, c.status) << c.name;
        EXPECT_TRUE(run.errors.contains(QString::fromLatin1(c.message))) << c.name << run.errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(picture)) << c.name;
    }
}

TEST(AppStartup, HelpAndVersionNeedNoDisplay)
{
    ProgramHome home;
    for (const QString &option : {QStringLiteral("--help"), QStringLiteral("--version")}) {
        QProcess process;
        QProcessEnvironment env = programEnvironment(home.path());
        // The desktop's platform without a display: a GUI application could not start.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ORDALO_PROGRAM), {option});
        ASSERT_TRUE(process.waitForFinished(120000)) << option.toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << option.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << option.toStdString() << process.readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_TRUE(
            out.contains(option == QStringLiteral("--help") ? QStringLiteral("--library") : QStringLiteral("Ordalo")))
            << out.toStdString();
    }
}

} // namespace
