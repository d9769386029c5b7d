/*
 * Crash reporting for launch. Each launch bumps a start counter kept in the user defaults, starts
 * the file logger and installs a crash handler that writes reports into a "crashes" folder beside
 * the log folder. Reports still named "*.crash" at launch count as a crash in the last session:
 * each gets a masked log tail appended once. When an offer is set, it receives the report paths
 * and a continuation, and start-up waits for that continuation. Otherwise the reports are renamed
 * ".handled" and launch goes on at once. One shared object holds the continuation and runs it at
 * most once.
 */
#include "app/QVCrashReporting.h"

#include "app/CrashHandler.h"

#include "kit/Log.h"
#include "kit/QVLogFormatter.h"
#include "platform/defaults/QVUserDefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include <unistd.h>

namespace {

const QString kAppStartCounterKey = QStringLiteral("AppStartCounter");
const QString kReportSuffix = QStringLiteral(".crash");
const QString kHandledSuffix = QStringLiteral(".handled");
// Also serves as the marker of a completed report: completePendingReports skips any report that
// already contains it, so the log tail is appended only once across later launches.
const QByteArray kLogSection = "\nLog (IBANs and mail addresses masked):\n";
// A size limit on the log read, applied before masking, so the text appended can be longer or
// shorter than this.
constexpr qsizetype kLogTail = 5000;

QVCrashReporting::Offer &offer()
{
    static QVCrashReporting::Offer s_offer;
    return s_offer;
}

} // namespace

QVCrashReporting *QVCrashReporting::sharedObject()
{
    static QVCrashReporting *s_shared = new QVCrashReporting;
    return s_shared;
}

void QVCrashReporting::setupLogging()
{
    // A second call adds no second logger and installs the crash handler only once.
    if (QVLogFormatter::fileLogger().isValid())
        return;
    QVLogFormatter::setAppStartCounter(QVUserDefaults::standardUserDefaults().integerForKey(kAppStartCounterKey));
    QVLogFormatter::addFileLogger();
    QVLogInfo(QString(QStringLiteral("")));
    CrashHandler::install(crashReportFolder());
}

QVCrashReporting *QVCrashReporting::crashReportingWithDelegate(std::function<void()> continueAppLaunch)
{
    auto &defaults = QVUserDefaults::standardUserDefaults();
    // The increment is written before setupLogging reads the key, so the formatter gets this run's
    // number: the third launch passes 3.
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
        completePendingReports();
        if (offer()) {
            // The offer decides when start-up resumes; the reports are not renamed here and stay
            // pending.
            offer()(pendingReports(), [shared] { shared->continueAppLaunch(); });
            return shared;
        }
        // No one to ask: the report stays on disk, marked seen.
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
    // Time sorts newest first and Reversed flips that, so the newest report is last;
    // lastCrashReason relies on this.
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
    // Drops the 8-character "Reason: " prefix; a first line without it is returned whole.
    return first.startsWith(QStringLiteral("Reason: ")) ? first.mid(8) : first;
}

void QVCrashReporting::markReportsHandled()
{
    for (const QString &path : pendingReports())
        QFile::rename(path, path + kHandledSuffix);
}

void QVCrashReporting::setOffer(Offer newOffer)
{
    offer() = std::move(newOffer);
}

QString QVCrashReporting::masked(const QString &text)
{
    // Two letters, two check digits, then 11 to 30 letters or digits, in groups of four or not, in either case and
    // with blanks as people type them.
    static const QRegularExpression iban(
        QStringLiteral("\\b(?:[A-Z]{2}[0-9]{2}(?: ?[A-Z0-9]){11,30}|[A-Za-z]{2}[0-9]{2}[A-Za-z0-9]{11,30}"
                       "|[A-Za-z]{2}[0-9]{2}(?:\\s{1,2}[A-Za-z0-9]{4}){2,7}(?:\\s{1,2}[A-Za-z0-9]{1,3})?)\\b"));
    // Names and domains in any script.
    static const QRegularExpression mail(QStringLiteral("[\\w.%+-]+@[\\w-]+(?:\\.[\\w-]+)*\\.\\w{2,}"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    // An absolute path of two components or more (folder and file names say who the user is and what they keep),
    // to the end of its line or a quote; not the "/" of a date, a fraction or a web address.
    static const QRegularExpression path(QStringLiteral("(?<![\\w:/.~])/(?:[^/\\n\\r\"'<>|]+/)+[^/\\n\\r\"'<>|]*"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    // A file address says as much as its path ("Open document file:///home/anna/Steuer.ordalo"), spelled
    // percent-encoded or not.
    static const QRegularExpression fileAddress(QStringLiteral("\\bfile://[^\\s\"'<>|]*"),
                                                QRegularExpression::CaseInsensitiveOption);
    QString result = text;
    result.replace(iban, QStringLiteral("[IBAN]"));
    result.replace(mail, QStringLiteral("[mail address]"));
    result.replace(fileAddress, QStringLiteral("[file]"));
    result.replace(path, QStringLiteral("[file]"));
    return result;
}

void QVCrashReporting::completePendingReports()
{
    const QStringList reports = pendingReports();
    if (reports.isEmpty())
        return;
    // Read and masked once, then shared by every report.
    const QByteArray tail = masked(QVLogFormatter::getLogFilesContentWithMaxSize(kLogTail)).toUtf8();
    for (const QString &path : reports) {
        QFile file(path);
        // readAll leaves the position at the end, so the writes below append. A file that cannot
        // be opened is skipped.
        if (!file.open(QIODevice::ReadWrite) || file.readAll().contains(kLogSection))
            continue;
        file.write(kLogSection);
        file.write(tail);
    }
}

void QVCrashReporting::continueAppLaunch()
{
    // The continuation runs at most once, even if it is reached both through the offer and
    // directly.
    if (m_continued)
        return;
    m_continued = true;
    if (m_continue)
        m_continue();
}

QString QVCrashReporting::UDID()
{
    const QByteArray machine = QSysInfo::machineUniqueId();
    if (machine.isEmpty())
        return {};
    // The machine id is hashed together with the bundle id, so the id itself does not appear.
    // Sixteen bytes of the digest give 32 hex characters.
    const QByteArray digest =
        QCryptographicHash::hash(machine + '/' + QByteArrayLiteral(ORDALO_BUNDLE_ID), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(16).toHex());
}

int QVCrashReporting::systemPhysicalMemoryInGB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // The -1 returned here shows up as "-1 GB" in the system info log line.
    if (pages <= 0 || pageSize <= 0) {
        QVLogError(QStringLiteral("System Info Error: %1").arg(QStringLiteral("sysconf")));
        return -1;
    }
    // A shift by 30 divides by 2^30 and truncates. For example, 4,194,304 pages of 4096 bytes
    // gives 16, and 15.9 GiB gives 15.
    return int((qint64(pages) * pageSize) >> 30);
}
