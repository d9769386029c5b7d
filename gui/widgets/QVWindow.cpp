#include "gui/widgets/QVWindow.h"

#include "gui/widgets/QVActionRouter.h"
#include "gui/widgets/QVTextField.h"
#include "gui/widgets/QVWindowController.h"

#include "model/QVLibraryController.h"

#include "kit/Assert.h"
#include "kit/Log.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

QVWindow::QVWindow(QWidget *parent) : QMainWindow(parent)
{
    // Toolbar items and buttons with actions follow the chain as the focus moves, as menus do when they open. On
    // the next turn of the event loop: the focus also moves while the widget that had it is being destroyed (a
    // pane rebuilt under it), and neither that widget nor the chain may be looked at then.
    connect(qApp, &QApplication::focusChanged, this, [this] { validateLater(); });
}

void QVWindow::validateLater()
{
    if (m_validationQueued)
        return;
    m_validationQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_validationQueued = false;
            if (isVisible())
                QVActionRouter::validateWindow(this);
        },
        Qt::QueuedConnection);
}

QVWindow::~QVWindow()
{
    // QWidget's destructor moves the focus off the children it deletes: by then this is no QVWindow any more.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    m_supplementalTargets.clear();
}

QVOrdaloLibrary *QVWindow::library() const
{
    QVOrdaloLibrary *library = m_windowController ? m_windowController->library() : nullptr;
    QVAssert(library == QVLibraryController::sharedController()->currentLibrary());
    return library;
}

bool QVWindow::forceEndEditing()
{
    QWidget *focus = focusWidget();
    if (!focus)
        return true;
    // The edited control commits its text where it stands; the focus never moves.
    if (auto *field = qobject_cast<QVTextField *>(focus))
        return field->commitEditing();
    if (auto *edit = qobject_cast<QLineEdit *>(focus)) {
        if (!edit->hasAcceptableInput())
            return false;
        emit edit->editingFinished();
        return true;
    }
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(focus)) {
        if (!spin->hasAcceptableInput())
            return false;
        spin->interpretText();
        return true;
    }
    return true;
}

void QVWindow::beginSheet(QVWindow *sheet, std::function<void(int)> completion)
{
    if (!sheet)
        return;
    if (m_attachedSheet && m_attachedSheet != sheet)
        QVLogWarn(QStringLiteral("%1 already shows a sheet").arg(description()));
    m_attachedSheet = sheet;
    sheet->m_sheetParent = this;
    sheet->m_sheetCompletion = std::move(completion);
    sheet->setParent(this, Qt::Dialog);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
}

void QVWindow::endSheet(QVWindow *sheet, int returnCode)
{
    if (!sheet || sheet != m_attachedSheet)
        return;
    m_attachedSheet = nullptr;
    sheet->m_sheetParent = nullptr;
    auto completion = std::move(sheet->m_sheetCompletion);
    sheet->m_sheetCompletion = nullptr;
    sheet->hide();
    if (completion)
        completion(returnCode);
}

int QVWindow::runModalSheet(QVWindow *sheet)
{
    QEventLoop loop;
    int code = 0;
    beginSheet(sheet, [&](int returnCode) {
        code = returnCode;
        loop.exit();
    });
    loop.exec();
    return code;
}

void QVWindow::doConfirmSheet(QObject *sender)
{
    Q_UNUSED(sender)
    forceEndEditing();
    if (m_sheetParent)
        m_sheetParent->endSheet(this, 0);
    hide();
}

void QVWindow::registerSupplementalTarget(QObject *target)
{
    if (target && !supplementalTargets().contains(target))
        m_supplementalTargets.append(target);
}

void QVWindow::unregisterSupplementalTarget(QObject *target)
{
    m_supplementalTargets.removeIf([target](const QPointer<QObject> &p) { return p.isNull() || p == target; });
}

QList<QObject *> QVWindow::supplementalTargets() const
{
    QList<QObject *> targets;
    for (const QPointer<QObject> &target : m_supplementalTargets) {
        if (target)
            targets.append(target.data());
    }
    return targets;
}

QString QVWindow::description() const
{
    return QStringLiteral("<%1: title=%2>").arg(QString::fromLatin1(metaObject()->className()), windowTitle());
}

bool QVWindow::isSheet() const
{
    return m_sheetParent || windowModality() != Qt::NonModal;
}

bool QVWindow::pressCancelButton()
{
    auto *cancel = findChild<QAbstractButton *>(QStringLiteral("cancelButton"));
    if (!cancel || !cancel->isVisibleTo(this) || !cancel->isEnabled())
        return false;
    cancel->click();
    return true;
}

void QVWindow::keyPressEvent(QKeyEvent *event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!isSheet() || !plain) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        if (pressCancelButton())
            return;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // A push button outside a dialog lets Return pass; the one with the focus is meant before the default one.
        auto *button = qobject_cast<QPushButton *>(focusWidget());
        if (!button) {
            const QList<QPushButton *> buttons = findChildren<QPushButton *>();
            const auto found = std::find_if(buttons.begin(), buttons.end(), [this](QPushButton *candidate) {
                return candidate->isDefault() && candidate->isVisibleTo(this);
            });
            button = found == buttons.end() ? nullptr : *found;
        }
        if (button && button->isEnabled()) {
            button->click();
            return;
        }
        break;
    }
    default:
        break;
    }
    QMainWindow::keyPressEvent(event);
}

void QVWindow::closeEvent(QCloseEvent *event)
{
    QVLogVerbose(QStringLiteral("Close %1").arg(QString::fromLatin1(metaObject()->className())));
    forceEndEditing();
    // The cancel button ends the sheet, as Cancel would; it hides the window itself.
    if (isVisible() && isSheet() && pressCancelButton()) {
        event->accept();
        return;
    }
    // A sheet that cannot be cancelled now stays: hidden, it would leave whoever waits for it waiting for ever.
    if (isVisible() && m_sheetParent) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
