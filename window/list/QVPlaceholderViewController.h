#pragma once
// The right-hand pane of an empty list (and the centre while the library holds no documents): a headline, a
// second line, the Import Files… button and one to the web page about importing (when it has an address). The
// list says why it is empty (a search, the filters, the Trash, a node without documents) through the represented
// object, a map of "headline", "subline" and "importHelp" (whether the buttons belong there); without one the
// layout's texts stand.

#include "gui/widgets/QVViewController.h"

#include <QPointer>

#include <QAbstractButton>
#include <QLabel>

class QVPlaceholderViewController : public QVViewController {
    Q_OBJECT
public:
    using QVViewController::QVViewController;
    QLabel *textField() const { return m_textField; }
    QLabel *sublineTextField() const { return m_sublineTextField; }
    QAbstractButton *helpButton() const { return m_helpButton; }
    // Opens the import panel on the window; what is chosen goes to the library's import.
    QAbstractButton *importButton() const { return m_importButton; }
    void doImportFiles();
    void setRepresentedObject(const QVariant &object) override;

    // The page about importing: the user default "ImportHelpURL", looked up as a localised text so each
    // language may name its own page; empty (and the button not shown) while none is set.
    static QUrl importHelpAddress();
    Q_INVOKABLE void doOpenHelpPage(QObject *sender = nullptr);

protected:
    void viewDidLoad() override;

private:
    void apply();

    QPointer<QLabel> m_textField;
    QPointer<QLabel> m_sublineTextField;
    QPointer<QAbstractButton> m_helpButton;
    QPointer<QAbstractButton> m_importButton;
    QString m_layoutHeadline;
    QString m_layoutSubline;
};
