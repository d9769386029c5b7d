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
