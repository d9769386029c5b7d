#include "app/QVCrashReporting.h"

#include "kit/QVLog.h"
#include "kit/QVLogFormatter.h"
#include "platform/defaults/QVUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <unistd.h>

namespace {

const QString kAppStartCounterKey = QStringLiteral("AppStartCounter");
const QString kReportSuffix = QStringLiteral(".crash");
const QString kHandledSuffix = QStringLiteral(".handled");

} // namespace

QVCrashReporting *QVCrashReporting::sharedObject()
{
    static QVCrashReporting *s_shared = new QVCrashReporting;
    return s_shared;
}

void QVCrashReporting::setupLogging()
{
    if (QVLogFormatter::fileLogger().isValid())
        return;
    QVLogFormatter::setAppStartCounter(QVUserDefaults::standardUserDefaults().integerForKey(kAppStartCounterKey));
    QVLogFormatter::addFileLogger();
    QVLogInfo(QString(QStringLiteral("")));
}

QVCrashReporting *QVCrashReporting::crashReportingWithDelegate(std::function<void()> continueAppLaunch)
{
    auto &defaults = QVUserDefaults::standardUserDefaults();
    defaults.setInteger(defaults.integerForKey(kAppStartCounterKey) + 1, kAppStartCounterKey);
    defaults.synchronize();
    QVCrashReporting *shared = sharedObject();
    shared->m_continue = std::move(continueAppLaunch);
    setupLogging();

    QVLogInfo(QStringLiteral("System Info: %1 = %2").arg(QStringLiteral("OS"), QSysInfo::prettyProductName()));
    QVLogInfo(QStringLiteral("System Info: %1 = %2").arg(QStringLiteral("CPU"), QSysInfo::currentCpuArchitecture()));
    QVLogInfo(QStringLiteral("System Info: Physical Memory = %1 GB").arg(systemPhysicalMemoryInGB()));

    if (didCrashLastTime()) {
        QVLogError(QStringLiteral("Did crash in last session. Reason: %1").arg(lastCrashReason()));
        // Nothing offers to send or save the report yet: keep it on disk, mark it seen, and go on.
        markReportsHandled();
    }
    shared->continueAppLaunch();
    return shared;
}

QString QVCrashReporting::crashReportFolder()
{
    // The log folder's sibling in the state folder.
    return QDir::cleanPath(QVLogFormatter::logFolder() + QStringLiteral("/../crashes"));
}

QStringList QVCrashReporting::pendingReports()
{
    QDir folder(crashReportFolder());
    QStringList paths;
    const QFileInfoList entries =
        folder.entryInfoList({QLatin1Char('*') + kReportSuffix}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo &entry : entries) {
        if (!entry.isSymLink())
            paths.append(entry.absoluteFilePath());
    }
    return paths;
}

bool QVCrashReporting::didCrashLastTime()
{
    return !pendingReports().isEmpty();
}

QString QVCrashReporting::lastCrashReason()
{
    const QStringList reports = pendingReports();
    if (reports.isEmpty())
        return {};
    QFile file(reports.last());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The first line is "Reason: <text>".
    const QString first = QString::fromUtf8(file.readLine(4096)).trimmed();
    return first.startsWith(QStringLiteral("Reason: ")) ? first.mid(8) : first;
}

void QVCrashReporting::markReportsHandled()
{
    for (const QString &path : pendingReports())
        QFile::rename(path, path + kHandledSuffix);
}

void QVCrashReporting::continueAppLaunch()
{
    if (m_continued)
        return;
    m_continued = true;
    if (m_continue)
        m_continue();
}

int QVCrashReporting::systemPhysicalMemoryInGB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        QVLogError(QStringLiteral("System Info Error: %1").arg(QStringLiteral("sysconf")));
        return -1;
    }
    return int((qint64(pages) * pageSize) >> 30);
}
