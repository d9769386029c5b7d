/*
 * Registers with QVCrashReporting a callback that, given the pending report files and a done
 * callback, shows a non-blocking warning box with Send (only with a configured address), Save and
 * Don't Send. Every path ends in finish, which runs at most once: it marks the reports handled
 * only when they were sent, saved or dismissed, and then calls done. The timeout and the box's
 * destruction also call finish, but without marking, so unanswered or failed reports stay for the
 * next start.
 */
#include "app/CrashReportOffer.h"

#include "app/QVCrashReporting.h"

#include "kit/AtomicSaveFile.h"
#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"
#include "platform/defaults/QVUserDefaults.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrlQuery>

namespace {
// A mail program takes an address of some kilobytes; the saved file holds everything.
constexpr qsizetype kMailBodyLimit = 6000;

// Builds a mailto URL with a subject and the first kMailBodyLimit characters as its body. True
// only means a handler took the URL, not that any mail went out.
bool sendByMail(const QString &address, const QString &text)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"),
                       QStringLiteral("%1 crash report").arg(QStringLiteral(ORDALO_PRODUCT_NAME)));
    query.addQueryItem(QStringLiteral("body"), text.left(kMailBodyLimit));
    url.setQuery(query);
    return QDesktopServices::openUrl(url);
}

// UTF-8 text; it succeeds only when open, write and commit all succeed.
bool saveTo(const QString &path, const QString &text)
{
    AtomicSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
}

// A parentless, blocking warning box.
void tell(const QString &message)
{
    QMessageBox::warning(nullptr, QStringLiteral(ORDALO_PRODUCT_NAME), message);
}
} // namespace

// Unreadable files are skipped silently; each readable one adds "== <name>", its content and a
// newline. An empty list gives "".
QString CrashReportOffer::reportText(const QStringList &reports)
{
    QString text;
    for (const QString &path : reports) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        text += QStringLiteral("== %1\n").arg(QFileInfo(path).fileName());
        text += QString::fromUtf8(file.readAll());
        text += u'\n';
    }
    return text;
}

void CrashReportOffer::install()
{
    QVCrashReporting::setOffer([](const QStringList &reports, std::function<void()> done) {
        // Read again at each offer; an address of only whitespace counts as none.
        const QString address = QVUserDefaults::standardUserDefaults().stringForKey(kAddressKey).trimmed();
        auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral(ORDALO_PRODUCT_NAME),
                                    qv::localize(QStringLiteral("Ordalo quit unexpectedly the last time it ran.")));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setInformativeText(
            qv::localize(QStringLiteral("Reason: %1\n\nThe report holds the version, where the program stopped and "
                                        "the end of its log, with IBANs and mail addresses masked."))
                .arg(QVCrashReporting::lastCrashReason()));
        // With no address there is no Send button, and Save takes the accept role instead.
        QPushButton *send = address.isEmpty()
                                ? nullptr
                                : box->addButton(qv::localize(QStringLiteral("Send Report…")), QMessageBox::AcceptRole);
        QPushButton *save = box->addButton(qv::localize(QStringLiteral("Save Report…")),
                                           address.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::ActionRole);
        QPushButton *dismiss = box->addButton(qv::localize(QStringLiteral("Don't Send")), QMessageBox::RejectRole);
        box->setDefaultButton(send ? send : save);
        box->setDetailedText(reportText(reports));

        // Shared between the copies of finish held by the click handler, the timer and the
        // destroyed connection, so only the first of them marks and calls done.
        auto finished = std::make_shared<bool>(false);
        auto finish = [finished, done = std::move(done)](bool handled) {
            if (*finished)
                return;
            *finished = true;
            if (handled)
                QVCrashReporting::markReportsHandled();
            done();
        };
        QObject::connect(box, &QMessageBox::buttonClicked, box, [=](QAbstractButton *button) {
            // Read again at click time, so the sent or saved text is what the files hold then.
            const QString text = reportText(reports);
            if (button == send) {
                const bool sent = sendByMail(address, text);
                QVLogInfo(sent ? QStringLiteral("Crash report handed to the mail program for %1").arg(address)
                               : QStringLiteral("The mail program could not be opened for the crash report"));
                if (!sent)
                    tell(qv::localize(QStringLiteral("The mail program could not be opened. The report is kept and "
                                                     "offered again at the next start.")));
                // A mail program that could not be opened keeps the reports pending.
                finish(sent);
            } else if (button == save) {
                const QString path = QFileDialog::getSaveFileName(
                    nullptr, qv::localize(QStringLiteral("Save Crash Report")),
                    QDir(qv::qvDocumentFolder()).filePath(qv::localize(QStringLiteral("Ordalo crash report.txt"))),
                    QString(), nullptr, QFileDialog::DontUseNativeDialog);
                // An empty path is a cancelled dialog: no message, and the reports stay pending.
                const bool saved = !path.isEmpty() && saveTo(path, text);
                if (!path.isEmpty() && !saved)
                    tell(qv::localize(QStringLiteral("The report could not be saved to %1. It is kept and offered "
                                                     "again at the next start."))
                             .arg(path));
                if (saved)
                    QVLogInfo(QStringLiteral("Crash report saved to %1").arg(path));
                finish(saved);
            } else if (button == dismiss) {
                // Don't Send counts as handled, so these reports are not offered again.
                finish(true);
            }
        });
        // The start never waits long for an answer.
        QPointer<QMessageBox> weak(box);
        // Parented to the box, the timer dies with it; the weak pointer still guards the close.
        QTimer::singleShot(kWaitSeconds * 1000, box, [weak, finish] {
            QVLogInfo(QStringLiteral("No answer to the crash report offer; it is offered again at the next start"));
            if (weak)
                weak->close();
            // Closing deletes the box, whose destroyed connection calls finish again; the shared
            // flag ignores that call.
            finish(false);
        });
        // Any end of the box other than a handled button, such as a close without a button, leaves
        // the reports pending.
        QObject::connect(box, &QObject::destroyed, [finish] { finish(false); });
        // open() returns at once; done runs later from whichever path finishes first.
        box->open();
    });
}
