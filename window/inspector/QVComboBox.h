#pragma once
// A combo box over the library's senders or categories that filters its list as the user types (titles holding
// the typed letters, case and diacritics ignored), completes from the start of a title keeping the letters as
// typed, and hands the text to its owner when editing ends; the owner finds or creates the object. It shows the
// title of the inspected documents' value at its key, or the multiple-values placeholder.

#include "model/QVArrayController.h"

#include <QComboBox>
#include <QPointer>
#include <functional>

class QVComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit QVComboBox(QWidget *parent = nullptr);

    // The choices: objects with a "title"; null: none.
    void setArrayController(QVArrayController *controller);
    QVArrayController *arrayController() const { return m_arrayController.data(); }
    // The object edited and its key; its notify signal redisplays the box. Null object: nothing shown.
    void setRepresentedObject(QObject *object, const QString &keyPath);
    QObject *representedObject() const { return m_object.data(); }
    QString keyPath() const { return m_keyPath; }
    // Told the box's text when editing ends with a changed text, or a choice was made from the list.
    void setAction(std::function<void(QVComboBox *box)> action) { m_action = std::move(action); }

    // The titles the list shows for the partial string (all when it is empty), in the controller's order.
    QStringList contents() const;
    // What completing the typed text gives: the typed letters followed by the rest of the first title that
    // begins with them; null when no title does.
    QString completedString(const QString &typed);

public slots:
    // Shows the title of the value at the key path.
    void updateValue();

protected:
    // The wheel goes through the choices only while the box has the focus; otherwise it scrolls the inspector
    // (a wheel turned over the box on the way down the panes would set the document's sender or category).
    void wheelEvent(QWheelEvent *event) override;

private:
    void textEdited(const QString &text);
    void reloadList();
    void endEditing();
    QStringList allTitles() const;

    QPointer<QVArrayController> m_arrayController;
    QPointer<QObject> m_object;
    QString m_keyPath;
    QString m_partial;
    QString m_shown;
    std::function<void(QVComboBox *)> m_action;
    QMetaObject::Connection m_observer;
    bool m_reloading = false;
};
