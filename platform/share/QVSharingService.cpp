/*
 * Offers a mail service for a set of local files by finding xdg-email on the PATH and running it
 * with each regular file as an --attach argument. sharingServicesForItems builds the service only
 * when at least one URL names an existing regular file and the helper is found, and it keeps the
 * helper's path in m_program. Both performWithItems overloads build the argument list through
 * mailArguments and refuse when the program is no longer an executable file. The asynchronous form
 * watches the started process and reports through state shared by every handler, so a success is
 * told at most once and a failure at most once.
 */
#include "platform/share/QVSharingService.h"

#include "kit/QVLocalize.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace {
// A mail program that keeps xdg-email waiting has opened its new message by then.
constexpr int kHandOverMs = 5000;

// True only for file URLs whose path exists as a regular file; directories, missing paths and
// remote URLs give false.
bool isStoredFile(const QUrl &url)
{
    return url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile();
}
} // namespace

QList<QVSharingService> QVSharingService::sharingServicesForItems(const QList<QUrl> &items)
{
    // An empty list, or one without a single stored file, offers no service at all.
    if (std::none_of(items.cbegin(), items.cend(), isStoredFile))
        return {};
    QList<QVSharingService> services;
    // Without xdg-email the list stays empty; the found path is kept so that performing does not
    // search the PATH again.
    if (const QString mail = QStandardPaths::findExecutable(QStringLiteral("xdg-email")); !mail.isEmpty()) {
        QVSharingService service;
        service.identifier = QString::fromLatin1(kMail);
        service.title = qv::localize(QStringLiteral("Mail"));
        service.menuItemTitle = qv::localize(QStringLiteral("Send by E-Mail…"));
        service.image = QIcon::fromTheme(QStringLiteral("mail-message-new"));
        service.m_program = mail;
        services.append(service);
    }
    return services;
}

// Each path is wrapped as a file URL, so relative or missing paths are filtered out by
// isStoredFile in the URL overload.
QList<QVSharingService> QVSharingService::sharingServicesForItems(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    return sharingServicesForItems(urls);
}

bool QVSharingService::performWithItems(const QList<QUrl> &items) const
{
    // Checked again when performing, because the helper may have been removed since the service
    // was listed.
    if (m_program.isEmpty() || !QFileInfo(m_program).isExecutable())
        return false;
    const QStringList arguments = mailArguments(items);
    if (arguments.isEmpty())
        return false;
    // startDetached does not wait for the helper; true means only that it started.
    return QProcess::startDetached(m_program, arguments);
}

QStringList QVSharingService::mailArguments(const QList<QUrl> &items) const
{
    // Items that are not stored files are skipped silently: a remote URL and one file /a.jpg yield
    // just "--attach", "/a.jpg".
    QStringList attachments;
    for (const QUrl &url : items)
        if (isStoredFile(url))
            attachments << QStringLiteral("--attach") << url.toLocalFile();
    if (attachments.isEmpty())
        return {};
    QStringList arguments;
    // --utf8 is passed only when there is subject or body text to hand over.
    if (!subject.isEmpty() || !body.isEmpty())
        arguments << QStringLiteral("--utf8");
    if (!subject.isEmpty())
        arguments << QStringLiteral("--subject") << subject;
    if (!body.isEmpty())
        arguments << QStringLiteral("--body") << body;
    // Options come first, then attachments, then recipients as trailing plain arguments: subject
    // "Hi" and one file give --utf8 --subject Hi --attach /a.jpg.
    return arguments + attachments + recipients;
}

void QVSharingService::performWithItems(const QList<QUrl> &items, QObject *context,
                                        std::function<void(const QString &problem)> done) const
{
    const QStringList arguments = mailArguments(items);
    QPointer<QObject> guard(context);
    // The helper told as taken once; a failure it ends with after that is told too (on a busy machine xdg-email
    // took longer than the wait to say that no mail program is set up).
    struct Told {
        bool taken = false;
        bool ended = false;
    };
    // Held by a shared pointer so that the timer, the error handler and the finish handler all see
    // the same two flags.
    auto told = std::make_shared<Told>();
    auto answer = [told, guard, done = std::move(done)](const QString &problem) {
        // Trace: the hand-over timer fires first and "" sets taken; a later status 3 still passes
        // because ended is false; any answer after that is dropped. Once context is destroyed,
        // nothing is told.
        if (told->ended || (problem.isEmpty() && told->taken) || !guard)
            return;
        (problem.isEmpty() ? told->taken : told->ended) = true;
        done(problem);
    };
    if (m_program.isEmpty() || !QFileInfo(m_program).isExecutable() || arguments.isEmpty()) {
        // Queued with zero delay so done is never called before this method returns, and tied to
        // context so the call is dropped if context is destroyed first.
        QTimer::singleShot(0, context,
                           [answer] { answer(qv::localize(QStringLiteral("No mail program is set up."))); });
        return;
    }
    // Not parented: a mail program still running when the program ends is not ended with it.
    auto *process = new QProcess;
    // Only a failure to start is reported here; a crash arrives through finished with CrashExit.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, answer](QProcess::ProcessError failure) {
        if (failure != QProcess::FailedToStart)
            return;
        answer(qv::localize(QStringLiteral("xdg-email could not be started: %1")).arg(process->errorString()));
        // A process that never started emits no finished signal, so it is deleted here.
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, answer](int status, QProcess::ExitStatus exitStatus) {
                         // xdg-email's status 3: no mail program it knows how to start ("no method available").
                         if (exitStatus == QProcess::NormalExit && status == 3)
                             answer(qv::localize(QStringLiteral("No mail program is set up.")));
                         else if (exitStatus != QProcess::NormalExit || status != 0)
                             answer(qv::localize(QStringLiteral("The mail program could not be opened (xdg-email "
                                                                "ended with status %1)."))
                                        .arg(status));
                         else
                             answer({});
                         process->deleteLater();
                     });
    // Parented to the process, so deleting the process cancels the timer; if the helper is still
    // running after kHandOverMs, the files count as taken.
    QTimer::singleShot(kHandOverMs, process, [answer] { answer({}); });
    // The handlers are connected before start so that an immediate start failure is caught.
    process->start(m_program, arguments);
}
