#pragma once
// The popover of the inspector's date fields: a frame beside the field holding a date picker whose chosen day (its
// start) goes through the field's binding. It never takes the keyboard: the field keeps the focus and the typing
// while it shows, and its pane closes it when the field lets the focus go. Not owned by the field.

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
