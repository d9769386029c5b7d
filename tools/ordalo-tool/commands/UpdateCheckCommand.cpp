// update-check: reads an update feed as the program's updater does and prints what it would tell the user.
// Status 0 for an update or none, 1 when the check failed.

#include "ToolCommand.h"
#include "app/QVUpdater.h"

#include <QCoreApplication>

namespace {
int updateCheckCommand(const QStringList &args)
{
    const QString usage = QStringLiteral("update-check --feed URL [--version V] [--beta] [--timeout MS]");
    QString feed;
    QString version = QStringLiteral(ORDALO_SHORT_VERSION);
    bool beta = false;
    // Defaults to the updater's own timeout. A non-numeric --timeout value becomes 0 through toInt
    // and is then refused by the check below.
    int timeoutMs = QVUpdater::kTimeoutMs;
    // A value option given as the last argument has no value to take, so it falls to the final
    // else. Any unknown argument does too, and both end in the usage error.
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--feed") && i + 1 < args.size())
            feed = args.at(++i);
        else if (arg == QLatin1String("--version") && i + 1 < args.size())
            version = args.at(++i);
        else if (arg == QLatin1String("--timeout") && i + 1 < args.size())
            timeoutMs = args.at(++i).toInt();
        else if (arg == QLatin1String("--beta"))
            beta = true;
        else
            return tool::usageError(usage);
    }
    // A feed is required, and the timeout must be positive. For example, "--timeout 0" or
    // "--timeout x" both give a usage error.
    if (feed.isEmpty() || timeoutMs <= 0)
        return tool::usageError(usage);
    const QVUpdater::Outcome outcome = QVUpdater::runCheck(QUrl(feed), version, beta, timeoutMs);
    // A feed missing from the check's view and a failed check are reported the same way:
    // outcome.error goes to the error stream with status 1.
    switch (outcome.status) {
    case QVUpdater::Outcome::Status::UpdateAvailable:
        tool::out(QStringLiteral("update: %1 (running %2)").arg(outcome.update.version, version));
        tool::out(QStringLiteral("title: %1").arg(outcome.update.title));
        tool::out(QStringLiteral("download page: %1").arg(outcome.update.downloadPage.toString()));
        tool::out(QStringLiteral("release notes:\n%1").arg(outcome.update.releaseNotes));
        return 0;
    case QVUpdater::Outcome::Status::UpToDate:
        tool::out(QStringLiteral("up to date: %1").arg(version));
        return 0;
    case QVUpdater::Outcome::Status::NoFeed:
    case QVUpdater::Outcome::Status::Failed:
        tool::err(QStringLiteral("failed: %1").arg(outcome.error));
        return 1;
    }
    // Reached only when the status holds a value none of the cases above names.
    return 1;
}
} // namespace

ORDALO_TOOL_COMMAND("update-check", "update-check --feed URL [--version V] [--beta] [--timeout MS]", ToolApp::Core,
                    updateCheckCommand);
