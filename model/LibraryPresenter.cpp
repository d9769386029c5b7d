/*
 * Keeps the installed presenter in an atomic pointer, so any thread can read or replace it without
 * a lock. ask and askAsSheet route alerts through it. Without a presenter the alert is logged and
 * answered with an empty string. The rest builds alerts: one from an error, and one whose long
 * list is cut to its first entries while the details hold the whole list.
 */
#include "model/LibraryPresenter.h"

#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <atomic>

namespace {
std::atomic<LibraryPresenter *> s_presenter{nullptr};

void logUnanswered(const LibraryPresenter::Alert &alert)
{
    QVLogWarn(QStringLiteral("Alert without presenter, dismissed: %1 %2").arg(alert.message, alert.informativeText));
}
} // namespace

LibraryPresenter *LibraryPresenter::current()
{
    return s_presenter.load();
}

void LibraryPresenter::setCurrent(LibraryPresenter *presenter)
{
    s_presenter.store(presenter);
}

QString LibraryPresenter::ask(const Alert &alert)
{
    if (auto *presenter = current())
        return presenter->runModal(alert);
    logUnanswered(alert);
    return {};
}

void LibraryPresenter::askAsSheet(const Alert &alert, std::function<void(const QString &answer)> completion)
{
    if (auto *presenter = current()) {
        presenter->runSheet(alert, std::move(completion));
        return;
    }
    logUnanswered(alert);
    // The completion still runs, at once and with an empty answer, so a caller waiting on it goes
    // on as if the alert were dismissed.
    completion({});
}

LibraryPresenter::Alert LibraryPresenter::alertWithError(const QVError &error)
{
    Alert alert;
    alert.style = Style::Critical;
    alert.message = error.localizedDescription();
    alert.buttons = {qv::localize(QStringLiteral("OK"))};
    return alert;
}

void LibraryPresenter::setEntries(Alert &alert, const QStringList &entries)
{
    alert.informativeText = firstOf(entries, QStringLiteral("\n"));
    // Details stay empty unless firstOf left entries out, so a short list gets no scrolling area.
    alert.details = leavesOut(entries) ? entries.join(QLatin1Char('\n')) : QString();
}

QString LibraryPresenter::firstOf(const QStringList &entries, const QString &separator)
{
    // One more named takes no more room than "and 1 more".
    if (!leavesOut(entries))
        return entries.join(separator);
    // With kNamedEntries 5, eight entries give more = 3: "a, b, c, d, e and 3 more". Six entries
    // never reach here, since leavesOut needs more than six.
    const qsizetype more = entries.size() - kNamedEntries;
    // "a, b and 3 more" in a sentence; on a line of its own below a list of lines.
    const QString before = separator.contains(QLatin1Char('\n')) ? separator : QStringLiteral(" ");
    return entries.mid(0, kNamedEntries).join(separator) + before +
           qv::localizeCount(QStringLiteral("and %n more"), QStringLiteral("and %n more"), more);
}
