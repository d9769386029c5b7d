#pragma once
// The sender and category panes ("QVInfoSender", "QVInfoCategory"): a combo box over the library's contacts or
// categories whose text, when editing ends, is found or created through the model's find-or-create (case and
// diacritics ignored, so "office" takes "Office") and assigned; an empty text removes the assignment.

#include "window/inspector/InfoPane.h"

class QVComboBox;

class InfoEntity : public InfoPane {
    Q_OBJECT
public:
    // "QVInfoSender" or "QVInfoCategory".
    explicit InfoEntity(const QString &name);
    ~InfoEntity() override;

    QVComboBox *comboBox() const;
    // "sender" or "category".
    QString keyPath() const { return m_keyPath; }

    // The box's text, stripped, found or made and assigned; empty removes the assignment.
    void doSetValue(QVComboBox *control);

protected:
    void addObservers() override;
    void removeObservers() override;

private:
    QString m_keyPath;
};
