/*
 * Builds alerts as a LibraryPresenter::Alert plus an owned accessory view controller, and runs
 * them through LibraryPresenter::ask. The answered button title is turned back into a return code.
 * Every run path goes through presenterAlert and returnCodeForAnswer, so a sheet and an
 * application-modal run differ only in the window handed to the presenter.
 */
#include "gui/widgets/QVAlert.h"

#include "gui/widgets/QVViewController.h"
#include "gui/widgets/QVWindow.h"

#include "kit/QVLocalize.h"

#include <QApplication>
#include <QWidget>

QVAlert::QVAlert(QObject *parent) : QObject(parent) {}

QVAlert::~QVAlert() = default;

std::unique_ptr<QVAlert> QVAlert::alertWithTitle(const QString &title, const QString &informativeText, bool hasCancel)
{
    auto alert = std::make_unique<QVAlert>();
    // The class name, "QVAlert", is the localisation prefix, the same one presenterAlert uses for
    // its fallback OK.
    const QString prefix = QString::fromLatin1(alert->metaObject()->className());
    alert->setMessageText(title);
    alert->setInformativeText(informativeText);
    alert->addButtonWithTitle(qv::localizeWithPrefix(QStringLiteral("OK"), prefix));
    if (hasCancel)
        alert->addButtonWithTitle(qv::localizeWithPrefix(QStringLiteral("Cancel"), prefix));
    return alert;
}

bool QVAlert::runModalAlertWithTitle(const QString &title, const QString &informativeText, bool hasCancel,
                                     QWidget *window)
{
    const std::unique_ptr<QVAlert> alert = alertWithTitle(title, informativeText, hasCancel);
    if (!window)
        window = mainWindow();
    // With no window at all the alert runs application-modal; only the first button (OK) gives
    // true, so Cancel and dismissal both give false.
    const int code = window ? alert->runModalSheetForWindow(window) : alert->runModal();
    return code == FirstButtonReturn;
}

void QVAlert::setViewController(std::unique_ptr<QVViewController> controller)
{
    m_viewController = std::move(controller);
}

QWidget *QVAlert::accessoryView() const
{
    return m_viewController ? m_viewController->view() : nullptr;
}

LibraryPresenter::Alert QVAlert::presenterAlert(QWidget *window) const
{
    LibraryPresenter::Alert alert = m_alert;
    // An alert given no buttons still shows a localised OK, and returnCodeForAnswer counts against
    // this same list.
    if (alert.buttons.isEmpty())
        alert.buttons.append(qv::localizeWithPrefix(QStringLiteral("OK"), QStringLiteral("QVAlert")));
    alert.accessoryView = accessoryView();
    alert.window = window;
    return alert;
}

int QVAlert::returnCodeForAnswer(const QString &answer) const
{
    const QStringList buttons = presenterAlert(nullptr).buttons;
    // Example: with buttons OK and Cancel, the answer "Cancel" is index 1 and gives 1001; an empty
    // or unknown title gives AbortReturn.
    const qsizetype index = answer.isEmpty() ? -1 : buttons.indexOf(answer);
    return index < 0 ? AbortReturn : FirstButtonReturn + static_cast<int>(index);
}

int QVAlert::runModalSheetForWindow(QWidget *window)
{
    return returnCodeForAnswer(LibraryPresenter::ask(presenterAlert(window)));
}

int QVAlert::runModalSheet()
{
    return runModalSheetForWindow(mainWindow());
}

int QVAlert::runModal()
{
    return returnCodeForAnswer(LibraryPresenter::ask(presenterAlert(nullptr)));
}

QWidget *QVAlert::mainWindow()
{
    // The active window wins even when it is not a QVWindow.
    if (QWidget *active = QApplication::activeWindow())
        return active;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (qobject_cast<QVWindow *>(window) && window->isVisible())
            return window;
    }
    return nullptr;
}
