/*
 * Implements LibraryWindowController with a plain QMainWindow that shows the library's file name
 * and path, installed only when no other window factory exists. The window deletes itself on
 * close, and m_window then turns null, so every use checks it first. showWindow also starts the
 * library's import queue.
 */
#include "app/LibraryPlaceholderWindow.h"

#include "app/MainMenu.h"

#include "gui/widgets/ViewKit.h"

#include "model/QVLibrary.h"
#include "model/QVOrdaloLibrary.h"

#include "kit/QVLocalize.h"

#include <QFileInfo>
#include <QLabel>

LibraryPlaceholderWindow::LibraryPlaceholderWindow(QVLibrary *library) : m_window(new QMainWindow), m_library(library)
{
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    m_window->setObjectName(QStringLiteral("QVOrdaloLibrary"));
    // A null library gives an empty path, so the title and label are empty.
    const QString path = library ? library->fileURL().toLocalFile() : QString();
    // The file name without its last extension: "/x/Books.lib" gives "Books".
    m_window->setWindowTitle(QFileInfo(path).completeBaseName());
    auto *label = new QLabel(m_window);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setMargin(24);
    label->setText(QStringLiteral("<h2>%1</h2><p>%2</p>")
                       .arg(QFileInfo(path).completeBaseName().toHtmlEscaped(), path.toHtmlEscaped()));
    m_window->setCentralWidget(label);
    MainMenu::installInto(m_window);
    m_window->resize(900, 600);
}

LibraryPlaceholderWindow::~LibraryPlaceholderWindow()
{
    // Its menu may have closed the library (another one opened): the window outlives the menu's handler.
    qv::deleteWindowLater(m_window.data());
}

void LibraryPlaceholderWindow::installUnlessWindowExists()
{
    // An installed factory is kept; this one only fills the gap.
    if (LibraryWindowHooks::windowFactory())
        return;
    LibraryWindowHooks::setWindowFactory([](QVLibrary *library, const QString &) {
        // The factory's second argument is ignored.
        return std::unique_ptr<LibraryWindowController>(new LibraryPlaceholderWindow(library));
    });
}

void LibraryPlaceholderWindow::setRepresentedObject(QObject *object)
{
    Q_UNUSED(object)
}

void LibraryPlaceholderWindow::showWindow()
{
    if (m_window) {
        m_window->show();
        m_window->raise();
    }
    // The library window starts the import queue when its list first shows; this window stands in for it.
    if (auto *library = qobject_cast<QVOrdaloLibrary *>(m_library.data()))
        if (auto *import = library->importService())
            import->kickOffImports();
}

void LibraryPlaceholderWindow::close()
{
    // The window may already have closed itself and been deleted.
    if (m_window)
        m_window->close();
}
