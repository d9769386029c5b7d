#pragma once
// The popover of the inspector's date fields: a frame that closes when the user works elsewhere, holding a date
// picker whose chosen day (its start) goes through the field's binding. Not owned by the field.

#include <QFrame>

class QCalendarWidget;
class QVDateTextField;

class DatePopover : public QFrame {
    Q_OBJECT
public:
    explicit DatePopover(QVDateTextField *field);

    QCalendarWidget *datePicker() const { return m_picker; }
    // Shows the field's date, or today when it has none.
    void showDateOf(const QVariant &value);

private:
    QCalendarWidget *m_picker = nullptr;
};
