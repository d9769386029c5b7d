/*
 * Stands in for the library window when no other window factory is installed. It is a plain main
 * window that shows the library's name and path and carries the main menu, and showing it also
 * starts the library's import queue.
 */
#include "app/QVLibraryPlaceholderWindow.h"

#include "app/QVMainMenu.h"

#include "model/QVLibrary.h"
#include "model/QVOrdaloLibrary.h"

#include "kit/QVLocalize.h"

#include <QFileInfo>
#include <QLabel>

QVLibraryPlaceholderWindow::QVLibraryPlaceholderWindow(QVLibrary *library)
    : m_window(new QMainWindow), m_library(library)
{
    // Closing the window deletes it; the guarded pointer then reads null, so close, showWindow and
    // the destructor all skip it.
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    m_window->setObjectName(QStringLiteral("QVOrdaloLibrary"));
    // Without a library the path is empty, which leaves both the window title and the label text
    // empty.
    const QString path = library ? library->fileURL().toLocalFile() : QString();
    m_window->setWindowTitle(QFileInfo(path).completeBaseName());
    auto *label = new QLabel(m_window);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setMargin(24);
    label->setText(QStringLiteral("<h2>%1</h2><p>%2</p>")
                       .arg(QFileInfo(path).completeBaseName().toHtmlEscaped(), path.toHtmlEscaped()));
    m_window->setCentralWidget(label);
    QVMainMenu::installInto(m_window);
    m_window->resize(900, 600);
}

QVLibraryPlaceholderWindow::~QVLibraryPlaceholderWindow()
{
    delete m_window.data();
}

void QVLibraryPlaceholderWindow::installUnlessWindowExists()
{
    // A factory installed earlier wins; this one only fills the gap, and it ignores the factory's
    // string argument.
    if (QVLibraryWindowHooks::windowFactory())
        return;
    QVLibraryWindowHooks::setWindowFactory([](QVLibrary *library, const QString &) {
        return std::unique_ptr<QVLibraryWindowController>(new QVLibraryPlaceholderWindow(library));
    });
}

void QVLibraryPlaceholderWindow::setRepresentedObject(QObject *object)
{
    Q_UNUSED(object)
}

void QVLibraryPlaceholderWindow::showWindow()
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

void QVLibraryPlaceholderWindow::close()
{
    if (m_window)
        m_window->close();
}
