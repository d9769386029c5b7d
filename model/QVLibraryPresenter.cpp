/*
 * Keeps one process-wide presenter in an atomic pointer. ask and askAsSheet hand an alert to
 * whichever presenter setCurrent last stored, either modal or as a sheet. With no presenter set,
 * they log the alert and answer with an empty string, which matches no button label.
 * alertWithError builds a critical alert with a single OK button.
 */
#include "model/QVLibraryPresenter.h"

#include "kit/QVLocalize.h"
#include "kit/QVLog.h"

#include <atomic>

namespace {
std::atomic<QVLibraryPresenter *> s_presenter{nullptr};

void logUnanswered(const QVLibraryPresenter::Alert &alert)
{
    QVLogWarn(QStringLiteral("Alert without presenter, dismissed: %1 %2").arg(alert.message, alert.informativeText));
}
} // namespace

QVLibraryPresenter *QVLibraryPresenter::current()
{
    return s_presenter.load();
}

void QVLibraryPresenter::setCurrent(QVLibraryPresenter *presenter)
{
    s_presenter.store(presenter);
}

QString QVLibraryPresenter::ask(const Alert &alert)
{
    if (auto *presenter = current())
        return presenter->runModal(alert);
    logUnanswered(alert);
    return {};
}

void QVLibraryPresenter::askAsSheet(const Alert &alert, std::function<void(const QString &answer)> completion)
{
    if (auto *presenter = current()) {
        presenter->runSheet(alert, std::move(completion));
        return;
    }
    logUnanswered(alert);
    // With no presenter, the completion runs at once, before askAsSheet returns.
    completion({});
}

QVLibraryPresenter::Alert QVLibraryPresenter::alertWithError(const QVError &error)
{
    Alert alert;
    alert.style = Style::Critical;
    alert.message = error.localizedDescription();
    alert.buttons = {qv::localize(QStringLiteral("OK"))};
    return alert;
}
