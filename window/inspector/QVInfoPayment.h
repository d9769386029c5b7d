#pragma once
// The payment pane: the day the document was paid (none: not paid). Its popover, opened by a click into the field,
// F4 or Alt+Down and closed when the field lets the focus go, holds a date picker, "Today" and "Document Date",
// which takes over the document date and is enabled only when there is one.

#include "window/inspector/InfoPane.h"

class QCalendarWidget;
class QFrame;
class QPushButton;
class QVDateTextField;

class QVInfoPayment : public InfoPane {
    Q_OBJECT
public:
    QVInfoPayment();
    ~QVInfoPayment() override;

    QVDateTextField *textField() const;
    QFrame *popover() const { return m_popover; }
    QCalendarWidget *datePicker() const;
    QPushButton *documentDateButton() const { return m_documentDateButton; }

    void openDatePopover();
    void closeDatePopover();
    void textFieldDidResignFirstResponder(QWidget *field) override;
    // The document date as payment date; nothing for documents without date.
    Q_INVOKABLE void doSetDate(QObject *sender = nullptr);
    // The start of today as payment date.
    Q_INVOKABLE void doSetToday(QObject *sender = nullptr);

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void prepareDatePopover();

    QFrame *m_popover = nullptr;
    QPushButton *m_documentDateButton = nullptr;
};
