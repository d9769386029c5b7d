/*
 * Shows a headline, a second line and two buttons, filled from the represented object's map and
 * falling back to the texts the layout loaded with. viewDidLoad finds the widgets by object name,
 * keeps the layout's texts and connects the buttons, then calls apply. setRepresentedObject calls
 * apply again only once the view has loaded, because the widget pointers are null before that. The
 * import button sends the chosen paths to the library's import, and the help button opens the
 * address read from user defaults.
 */
#include "window/list/QVPlaceholderViewController.h"

#include "app/ImportPanel.h"
#include "app/QVWorkspace.h"

#include "model/QVOrdaloLibrary.h"

#include "platform/defaults/QVUserDefaults.h"

#include "kit/Assert.h"
#include "kit/QVLocalize.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QWidget>

void QVPlaceholderViewController::viewDidLoad()
{
    m_textField = view()->findChild<QLabel *>(QStringLiteral("textField"));
    m_sublineTextField = view()->findChild<QLabel *>(QStringLiteral("sublineTextField"));
    QVAssertMsg(m_textField, QStringLiteral("Expected NSTextField %1").arg(QStringLiteral("textField")));
    QVAssertMsg(m_sublineTextField,
                QStringLiteral("Expected NSTextField (subline) %1").arg(QStringLiteral("sublineTextField")));
    // Kept before apply first overwrites the labels, so a map without "headline" or "subline"
    // brings back the layout's text and not the text from the previous map.
    m_layoutHeadline = m_textField ? m_textField->text() : QString();
    m_layoutSubline = m_sublineTextField ? m_sublineTextField->text() : QString();
    // The pane is never in the window's focus chain: its button calls it directly instead of asking the chain.
    m_helpButton = view()->findChild<QAbstractButton *>(QStringLiteral("helpButton"));
    if (m_helpButton) {
        connect(m_helpButton, &QAbstractButton::clicked, this, [this] { doOpenHelpPage(m_helpButton); });
    }
    m_importButton = view()->findChild<QAbstractButton *>(QStringLiteral("importButton"));
    if (m_importButton)
        connect(m_importButton, &QAbstractButton::clicked, this, [this] { doImportFiles(); });
    apply();
}

void QVPlaceholderViewController::setRepresentedObject(const QVariant &object)
{
    QVViewController::setRepresentedObject(object);
    if (viewIfLoaded())
        apply();
}

void QVPlaceholderViewController::apply()
{
    const QVariantMap state = representedObject().toMap();
    if (m_textField)
        m_textField->setText(state.value(QStringLiteral("headline"), m_layoutHeadline).toString());
    if (m_sublineTextField)
        m_sublineTextField->setText(state.value(QStringLiteral("subline"), m_layoutSubline).toString());
    // Where documents come in, the way to import is offered; the page about it only when it has an address.
    const bool importHelp = state.value(QStringLiteral("importHelp"), true).toBool();
    if (m_importButton)
        m_importButton->setVisible(importHelp && library());
    if (m_helpButton)
        m_helpButton->setVisible(importHelp && !importHelpAddress().isEmpty());
}

void QVPlaceholderViewController::doImportFiles()
{
    // The callback can run after the library has gone; the guarded pointer is then null and the
    // chosen paths are dropped.
    QPointer<QVOrdaloLibrary> target(library());
    if (!target)
        return;
    ImportPanel::runForWindow(view()->window(), [target](const QStringList &paths) {
        if (target && !paths.isEmpty())
            target->doImport(paths);
    });
}

QUrl QVPlaceholderViewController::importHelpAddress()
{
    const QString text = QVUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("ImportHelpURL")).trimmed();
    return text.isEmpty() ? QUrl() : QVWorkspace::webAddress(qv::localize(text));
}

void QVPlaceholderViewController::doOpenHelpPage(QObject *sender)
{
    Q_UNUSED(sender)
    if (const QUrl url = importHelpAddress(); !url.isEmpty())
        QVWorkspace::openURL(url);
}
