#include "app/LibraryProgressWindow.h"

#include "ui_LibraryProgressWindow.h"

#include "model/QVLibrary.h"

#include "kit/QVLocalize.h"

#include <QFileInfo>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

#include <utility>

LibraryProgressWindow::LibraryProgressWindow(const QString &libraryName)
    : m_ui(std::make_unique<Ui::LibraryProgressWindow>())
{
    m_ui->setupUi(this);
    setWindowTitle(libraryName);
    m_ui->nameLabel->setText(libraryName);
    m_ui->stopButton->hide();
    connect(m_ui->stopButton, &QPushButton::clicked, this, &LibraryProgressWindow::stop);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_ui->stopButton->isVisible() && m_ui->stopButton->isEnabled())
            m_ui->stopButton->click();
    });
}

LibraryProgressWindow::~LibraryProgressWindow()
{
    // Gone with its work, it is no close of the program's last window: a visible window destroyed counts as one,
    // which would quit the program before the window the open leads to shows.
    setAttribute(Qt::WA_QuitOnClose, false);
    hide();
}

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

void LibraryProgressWindow::setStopAction(std::function<void()> stop)
{
    m_stop = std::move(stop);
    m_ui->stopButton->setVisible(bool(m_stop));
    m_ui->stopButton->setEnabled(bool(m_stop));
}

void LibraryProgressWindow::stop()
{
    // Once: what the stop waits for is told through the text from here on.
    m_ui->stopButton->setEnabled(false);
    if (auto stop = std::exchange(m_stop, {}))
        stop();
}

QString LibraryProgressWindow::text() const
{
    return m_ui->textLabel->text();
}
