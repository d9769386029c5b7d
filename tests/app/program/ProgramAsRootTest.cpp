// The program started as root, as in a container or a rescue shell: the web engine refuses to start there with its
// sandbox on and ends the whole process, so the program turns the sandbox off itself when the engine first starts
// (the dashboard here), and says so in its log.

#include "tests/support/ProgramEnvironment.h"

#include "model/DocumentEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/ManagedObjectKit.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"

#include "kit/QVDecimal.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(ProgramAsRoot, TheDashboardShowsWithTheWebEngineSandboxTurnedOffByTheProgram)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root meets the web engine's refusal";
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("tmp"));
    // A library with documents and none selected: the right-hand pane is the dashboard, a web page.
    const QString library = QDir(home.path()).filePath(QStringLiteral("Books.ordalo"));
    ASSERT_TRUE(QVOrdaloLibrary::createDocumentAtURL(QUrl::fromLocalFile(library)));
    QVOrdaloLibrary *open = nullptr;
    QVLibraryController::sharedController()->openDocument(
        QUrl::fromLocalFile(library), false,
        [&open](QVOrdaloLibrary *opened, bool, const QVError &) { open = opened; });
    ASSERT_TRUE(open);
    for (const char *gross : {"119.00", "59.50"}) {
        auto *document = qv::makeWithMOC<DocumentEntity>(*open->moc());
        document->setTitle(QStringLiteral("Invoice %1").arg(QString::fromLatin1(gross)));
        document->setCurrencyCode(QStringLiteral("EUR"));
        document->setGross(QVDecimal::fromString(QString::fromLatin1(gross)));
        document->setDate(QDateTime(QDate(2024, 3, 12), QTime(0, 0)));
    }
    qv::saveAndHandleError(*open->moc());
    QVLibraryController::sharedController()->closeAllDocuments();

    QProcess program;
    QProcessEnvironment env = programEnvironment(home.path());
    env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    program.setProcessEnvironment(env);
    const QString picture = QDir(home.path()).filePath(QStringLiteral("window.png"));
    // The picture is taken once the dashboard has drawn its sums.
    program.start(QStringLiteral(ORDALO_PROGRAM),
                  {QStringLiteral("--library"), library, QStringLiteral("--screenshot"), picture});
    ASSERT_TRUE(program.waitForFinished(120000));
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(QImage(picture).isNull());
    QFile log(QDir(home.path()).filePath(QStringLiteral(".local/state/Ordalo/log/Ordalo.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        QString::fromUtf8(log.readAll()).contains(QStringLiteral("WebEngine sandbox turned off (running as root)")));
}

} // namespace
