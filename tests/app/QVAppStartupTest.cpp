// The program run as a user runs it: a fresh home, the start-up steps in their order, the library made at the
// default place on a first launch, an orderly end.

#include "tests/support/ProgramEnvironment.h"

#include "app/QVAppDelegate.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/plist/QVPropertyList.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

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
        QProcess process;
        QProcessEnvironment env = programEnvironment(path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ORDALO_PROGRAM), arguments);
        process.waitForFinished(120000);
        ProgramRun result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.errors = QString::fromUtf8(process.readAllStandardError());
        QFile log(path(QStringLiteral(".local/state/Ordalo/log/Ordalo.log")));
        if (log.open(QIODevice::ReadOnly))
            result.log = QString::fromUtf8(log.readAll());
        return result;
    }

    QVariantMap defaults() const
    {
        return QVPropertyList::readFile(path(QStringLiteral(".config/Ordalo/com.morvask.ordalo.plist"))).toMap();
    }

private:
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
