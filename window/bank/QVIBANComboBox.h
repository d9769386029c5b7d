#pragma once
// An editable combo box of IBANs: the entries on offer, free typing checked like QVIBANTextField (an entry that
// fails the IBAN check is not committed; an empty one is), and a placeholder that survives editing. `committed`
// tells the new IBAN (empty: cleared) once the user ends an edit with an acceptable entry or picks an entry.

#include <QComboBox>

class QVIBANComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit QVIBANComboBox(QWidget *parent = nullptr);

    // The placeholder shown while the entry is empty, kept across edits.
    void setDynamicPlaceholderString(const QString &placeholder);

    // The entry as it stands, without emitting.
    void setIBAN(const QString &iban);
    QString iban() const;
    // Whether the entry as typed could be committed.
    bool isValidEntry() const;

signals:
    void committed(const QString &iban);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // As the inspector's other boxes: the wheel picks an IBAN only while the box has the focus, else it scrolls.
    void wheelEvent(QWheelEvent *event) override;

private:
    void commit();
    void markEntry();

    QString m_placeholder;
    QString m_committed;
    bool m_settingText = false;
};
