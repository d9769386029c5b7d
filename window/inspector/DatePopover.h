#pragma once
// The popover of the inspector's date fields: a frame beside the field holding a date picker whose chosen day (its
// start) goes through the field's binding. It opens on the date the field stands for then (typed, stepped with the
// keys or bound) and follows the field while it shows. It never takes the keyboard: the field keeps the focus and
// the typing while it shows, and its pane closes it when the field lets the focus go. Not owned by the field.

#include <QFrame>
#include <QPointer>

class QCalendarWidget;
class QVDateTextField;

class DatePopover : public QFrame {
    Q_OBJECT
public:
    explicit DatePopover(QVDateTextField *field);

    QCalendarWidget *datePicker() const { return m_picker; }
    // Shows the date, or today for none.
    void showDateOf(const QVariant &value);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showFieldDate();

    QCalendarWidget *m_picker = nullptr;
    QPointer<QVDateTextField> m_field;
};
