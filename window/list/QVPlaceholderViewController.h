#pragma once
// The right-hand pane of an empty list (and the centre while the library holds no documents): a headline, a
// second line and a button to the web page about importing.

#include "kit/widgets/QVViewController.h"

#include <QPointer>

#include <QLabel>

class QVPlaceholderViewController : public QVViewController {
    Q_OBJECT
public:
    using QVViewController::QVViewController;
    QLabel *textField() const { return m_textField; }
    QLabel *sublineTextField() const { return m_sublineTextField; }
    Q_INVOKABLE void doOpenHelpPage(QObject *sender = nullptr);

protected:
    void viewDidLoad() override;

private:
    QPointer<QLabel> m_textField;
    QPointer<QLabel> m_sublineTextField;
};
