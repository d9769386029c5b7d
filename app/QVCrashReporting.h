#pragma once
// Start of logging and crash reporting. The launch counter, the start banner, and the folder of crash reports in
// the state folder: a fatal signal or std::terminate writes a text report there, and the next start asks whether
// the last run crashed by looking into that folder, before anything else has started.

#include <QObject>
#include <QString>
#include <functional>

class QVCrashReporting : public QObject {
    Q_OBJECT
public:
    static QVCrashReporting *sharedObject();

    // Makes the file logger and writes the start banner, once per process.
    static void setupLogging();
    // Counts the launch, starts logging, logs the system facts and tells whether the last run crashed. When it
    // did not, `continueAppLaunch` runs at once; otherwise it runs when `reportHandled` is called.
    static QVCrashReporting *crashReportingWithDelegate(std::function<void()> continueAppLaunch);

    // The folder the crash reports are written to (<state folder>/crashes).
    static QString crashReportFolder();
    // Reports of earlier runs not yet handled, oldest first.
    static QStringList pendingReports();
    static bool didCrashLastTime();
    // The recorded reason of the newest pending report ("" when none).
    static QString lastCrashReason();
    // Marks every pending report as handled (sent, saved or dismissed).
    static void markReportsHandled();

    // Adds the log tail (masked) to each pending report that has none yet.
    static void completePendingReports();
    // The text with IBANs and mail addresses replaced, for a report that leaves the machine.
    static QString masked(const QString &text);

    // What the next start does with the reports of a crashed run: the offer gets them and calls `done` once
    // (sent, saved, dismissed or timed out). Without an offer (a run without a user) they are logged and
    // marked handled.
    using Offer = std::function<void(const QStringList &reports, std::function<void()> done)>;
    static void setOffer(Offer offer);

    // Runs the delegate's continuation the first time only.
    void continueAppLaunch();

    // This installation's device identifier: the machine's identifier hashed with the program's, so that it
    // names the machine to us alone; "" when the machine has none.
    static QString UDID();
    // The machine's memory in whole GiB; -1 when it cannot be read.
    static int systemPhysicalMemoryInGB();

private:
    QVCrashReporting() = default;
    std::function<void()> m_continue;
    bool m_continued = false;
};
