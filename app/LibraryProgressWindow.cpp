#include "app/LibraryProgressWindow.h"

#include "ui_LibraryProgressWindow.h"

#include "model/QVLibrary.h"

#include "kit/QVLocalize.h"

#include <QFileInfo>

LibraryProgressWindow::LibraryProgressWindow(const QString &libraryName)
    : m_ui(std::make_unique<Ui::LibraryProgressWindow>())
{
    m_ui->setupUi(this);
    setWindowTitle(libraryName);
    m_ui->nameLabel->setText(libraryName);
}

LibraryProgressWindow::~LibraryProgressWindow() = default;

void LibraryProgressWindow::install()
{
    LibraryWindowHooks::setProgressNoteFactory([](QVLibrary *library) -> std::unique_ptr<LibraryProgressNote> {
        const QString name =
            library ? QFileInfo(library->packagePath()).completeBaseName() : qv::localize(QStringLiteral("Library"));
        auto window = std::make_unique<LibraryProgressWindow>(name);
        window->show();
        window->raise();
        return window;
    });
}

void LibraryProgressWindow::setText(const QString &text)
{
    m_ui->textLabel->setText(text);
    // Closed by the user (a quit) while the work finishes first: shown again, saying so.
    if (!isVisible())
        show();
}

QString LibraryProgressWindow::text() const
{
    return m_ui->textLabel->text();
}
