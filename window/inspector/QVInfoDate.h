#pragma once
// The date pane: the document date, typed, stepped with the arrow keys or picked in its popover (shown while the
// field has the focus; Escape closes and opens it), lit while the pointer rests on a recognised date in the PDF.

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

    void setRepresentedObject(const QVariant &object) override;
    void textFieldWillBecomeFirstResponder(QWidget *field) override;
    void textFieldDidResignFirstResponder(QWidget *field) override;

protected:
    void viewDidLoad() override;

private:
    QFrame *m_popover = nullptr;
};
