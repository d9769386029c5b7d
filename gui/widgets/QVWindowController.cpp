#include "gui/widgets/QVWindowController.h"

#include "gui/widgets/Layout.h"
#include "gui/widgets/QVBinding.h"
#include "gui/widgets/QVWindow.h"
#include "gui/widgets/ViewKit.h"

#include "model/QVOrdaloLibrary.h"

QVWindowController::QVWindowController(QObject *parent) : QObject(parent) {}

// The window goes on the next turn of the event loop: the controller may go from inside one of the window's own
// event handlers (a menu of its menu bar opening another library), which must return first.
QVWindowController::~QVWindowController()
{
    qv::deleteWindowLater(m_window.data());
}

QVWindow *QVWindowController::window()
{
    if (!m_window) {
        loadWindow();
        if (!m_window)
            setWindow(new QVWindow());
        windowDidLoad();
    }
    return m_window.data();
}

void QVWindowController::setWindow(QVWindow *window)
{
    if (window == m_window.data())
        return;
    qv::deleteWindowLater(m_window.data());
    m_window = window;
    if (window)
        window->setWindowController(this);
}

QString QVWindowController::layoutName() const
{
    return QString::fromLatin1(metaObject()->className());
}

void QVWindowController::loadWindow()
{
    const QString name = layoutName();
    if (!qv::hasLayout(name))
        return;
    QWidget *root = qv::loadLayout(name);
    if (!root)
        return;
    auto *window = qobject_cast<QVWindow *>(root);
    if (!window) {
        window = new QVWindow();
        window->setCentralWidget(root);
        window->setWindowTitle(root->windowTitle());
    }
    setWindow(window);
    QVBinding::bindLayout(window, this);
}

void QVWindowController::showWindow()
{
    QVWindow *shown = window();
    // A minimized window comes back as it was (maximized stays maximized).
    if (shown->isMinimized())
        shown->setWindowState(shown->windowState() & ~Qt::WindowMinimized);
    shown->show();
    shown->raise();
    shown->activateWindow();
}

QVOrdaloLibrary *QVWindowController::library() const
{
    return qobject_cast<QVOrdaloLibrary *>(m_library.data());
}

void QVWindowController::setLibrary(QVOrdaloLibrary *library)
{
    m_library = library;
}
