#pragma once
// The base of the inspector's panes: a view controller made from the layout of its class name whose represented
// object is the inspected documents (InspectedDocuments). Its layout binds its fields to
// "representedObject.<key>". A pane gets its observers when it gets documents and drops them when they are taken
// away; one still holding documents when it goes logs the kit assertion. It tells the PDF detail when one of its
// fields gains or loses the focus, and lights the field of the value the pointer rests on in the PDF.
// A pane without behaviour of its own is this class made under its pane name.

#include "gui/widgets/QVTextField.h"
#include "gui/widgets/QVViewController.h"

#include <QHash>
#include <QPointer>

class InspectedDocuments;
class DocumentEntity;
struct QVNotification;

class InfoPane : public QVViewController, public QVTextFieldDelegate {
    Q_OBJECT
public:
    // `name` is the pane's class name, which names its layout; empty: the C++ class name.
    explicit InfoPane(const QString &name = {});
    ~InfoPane() override;

    QString layoutName() const override;
    void setRepresentedObject(const QVariant &object) override;

    InspectedDocuments *documents() const;
    // The one document shown; null for none or several.
    DocumentEntity *document() const;

    // The view's height, fixed, and the stack lays out anew.
    void setPaneHeight(int height);

    // The value highlight of the PDF detail: the field registered under the notification's "name" gets its
    // "color", every other registered field its "defaultColor".
    void handleColor(const QVNotification &notification);

    void textFieldDidBecomeFirstResponder(QWidget *field) override;
    void textFieldWillResignFirstResponder(QWidget *field) override;

protected:
    void viewDidLoad() override;
    // Called with documents (after the base set them) and with none (before).
    virtual void addObservers() {}
    virtual void removeObservers() {}
    // A line under the date field says why its text was refused, and the pane grows to hold it.
    void showRefusalsOf(QVDateTextField *field);
    // Takes part in the value pick-up: focus messages of the field and its highlight under that value name.
    void joinValuePickUp(QVTextField *field, const QString &valueName);
    // The widget of the pane's layout with that objectName.
    template <class T> T *outlet(const char *name) const
    {
        return viewIfLoaded() ? viewIfLoaded()->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }

private:
    QString m_name;
    QHash<QString, QPointer<QWidget>> m_highlighted;
    bool m_observing = false;
};
