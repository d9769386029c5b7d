/*
 * Implements the helpers declared in TestSupport.h and TestFiles.h: source and fixture paths, a
 * polling wait that keeps the Qt event loop turning, a blocking command runner, a SANE
 * configuration naming virtual backends, and the model-side flag that main sets from its arguments
 * before the cases run. runsCasesOf reads GoogleTest's registry of cases and the filter's verdict
 * on each.
 */
#include "TestSupport.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstring>
#include <gtest/gtest.h>

namespace testsupport {

QString sourcePath(const QString &relative)
{
    // ORDALO_SOURCE_DIR, when set, wins over the folder fixed at build time.
    const QString root = qEnvironmentVariable("ORDALO_SOURCE_DIR", QStringLiteral(ORDALO_SOURCE_DIR_FALLBACK));
    return QDir(root).filePath(relative);
}

QString fixturePath(const QString &relative)
{
    return sourcePath(QStringLiteral("tests/fixtures/") + relative);
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The timeout is checked only after done() answers false, so a condition already met
        // returns at once. With timeoutMs 0, elapsed is usually still 0, which is not above 0, so
        // one round of events still runs.
        if (timer.elapsed() > timeoutMs)
            return false;
        // Queued signals, timers and process output are delivered here, which is what lets done()
        // change. The short sleep keeps an idle loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void useVirtualScanners()
{
    // Static, so the folder and its dll.conf last until the process ends. A second call rewrites
    // the same file.
    static QTemporaryDir s_dir;
    QFile conf(s_dir.filePath(QStringLiteral("dll.conf")));
    if (conf.open(QIODevice::WriteOnly))
        conf.write("test\npnm\n");
    conf.close();
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(s_dir.path()));
}

QByteArray runCommand(const QString &program, const QStringList &arguments, int *exitCode, const QByteArray &input)
{
    QProcess process;
    process.start(program, arguments);
    if (!input.isEmpty())
        process.write(input);
    // Closing the write channel, with or without input, gives the program end-of-file on its
    // standard input instead of leaving it waiting.
    process.closeWriteChannel();
    process.waitForFinished(120000);
    // A crash answers -1 instead of an exit code. Standard error is not returned.
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

namespace {
bool g_modelSideWanted = true;
} // namespace

void setModelSideWanted(bool wanted)
{
    g_modelSideWanted = wanted;
}

bool modelSideWanted()
{
    return g_modelSideWanted;
}

bool runsCasesOf(const char *file)
{
    const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite &suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo &info = *suite.GetTestInfo(t);
            // should_run reflects the filter in force. Both paths come from __FILE__ of the same
            // source, so an exact comparison matches them.
            if (info.should_run() && std::strcmp(info.file(), file) == 0)
                return true;
        }
    }
    return false;
}

} // namespace testsupport
