#pragma once
// The date pane: the document date, typed, stepped with the keys or picked in its popover (opened by a click into
// the field, F4 or Alt+Down, closed when the field lets the focus go), lit while the pointer rests on a recognised
// date in the PDF.

#include "window/inspector/InfoPane.h"

class QCalendarWidget;
class QFrame;
class QVDateTextField;

class QVInfoDate : public InfoPane {
    Q_OBJECT
public:
    QVInfoDate();
    ~QVInfoDate() override;

    QVDateTextField *dateTextField() const;
    QCalendarWidget *datePicker() const;
    QFrame *popover() const { return m_popover; }

    void textFieldDidResignFirstResponder(QWidget *field) override;

protected:
    void viewDidLoad() override;

private:
    QFrame *m_popover = nullptr;
};
