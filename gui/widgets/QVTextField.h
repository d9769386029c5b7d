#pragma once
// The text controls of the library window and its inspector: a text field that tells a delegate when it gains
// and loses the keyboard focus and shows its bound value in canonical form once editing ends, a multi-line
// variant in which Return starts a new line, a date field that steps its bound date with the arrow keys and
// opens a popover, and a field drawn dimmed (or white on a selected table row).

#include "gui/widgets/LayoutObject.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <functional>

// Told around focus changes of a text field; every message is optional.
class QVTextFieldDelegate {
public:
    virtual ~QVTextFieldDelegate() = default;
    virtual void textFieldWillBecomeFirstResponder(QWidget *field) { Q_UNUSED(field) }
    virtual void textFieldDidBecomeFirstResponder(QWidget *field) { Q_UNUSED(field) }
    virtual void textFieldWillResignFirstResponder(QWidget *field) { Q_UNUSED(field) }
    virtual void textFieldDidResignFirstResponder(QWidget *field) { Q_UNUSED(field) }
};

// The weak delegate of the fields below: null once its object is gone.
class ResponderDelegateHolder {
public:
    void setResponderDelegate(QVTextFieldDelegate *delegate, QObject *object)
    {
        m_delegate = delegate;
        m_object = object;
    }
    QVTextFieldDelegate *responderDelegate() const { return m_object ? m_delegate : nullptr; }

protected:
    // The will message, the toolkit's own handling, then the did message (also when the toolkit refused).
    void becomeAround(QWidget *field, const std::function<void()> &toolkit) const
    {
        if (QVTextFieldDelegate *delegate = responderDelegate())
            delegate->textFieldWillBecomeFirstResponder(field);
        toolkit();
        if (QVTextFieldDelegate *delegate = responderDelegate())
            delegate->textFieldDidBecomeFirstResponder(field);
    }
    void resignAround(QWidget *field, const std::function<void()> &toolkit) const
    {
        if (QVTextFieldDelegate *delegate = responderDelegate())
            delegate->textFieldWillResignFirstResponder(field);
        toolkit();
        if (QVTextFieldDelegate *delegate = responderDelegate())
            delegate->textFieldDidResignFirstResponder(field);
    }

private:
    QVTextFieldDelegate *m_delegate = nullptr;
    QPointer<QObject> m_object;
};

class QVTextField : public QLineEdit, public LayoutObject, public ResponderDelegateHolder {
    Q_OBJECT
public:
    explicit QVTextField(QWidget *parent = nullptr);

    // Commits the edit where it stands (canonical text, then the binding writes); false when the text does not
    // pass the field's validator.
    bool commitEditing();
    // The typed text read back through the "value" binding's transformer and formatted again; nothing without
    // a transformer.
    virtual void canonicalRedisplay();

public slots:
    void doBecomeFirstResponder(QObject *sender = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

// Return inserts a line break and editing goes on; Tab moves on to the next control.
class QVTextEditorField : public QPlainTextEdit, public LayoutObject, public ResponderDelegateHolder {
    Q_OBJECT
public:
    explicit QVTextEditorField(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

// A text field bound through "value" to a date. Up and Down step a day, Page Up and Page Down a month, Ctrl+Up
// and Ctrl+Down a year. Its popover, which its owner makes and sets, opens on a click into the field, F4 or
// Alt+Down (not when Tab brings the focus in), and closes on Alt+Up; Escape and F4 open and close it. It shows
// beside the field's right edge, or its left one where the screen has no room on the right, always inside the
// screen's available area. A text that reads as no date (a stray letter) keeps the date when editing ends, and the
// field says why ("'…' is no date."); Return on it keeps the text, selected. Only an emptied field clears the date.
class QVDateTextField : public QVTextField {
    Q_OBJECT
public:
    explicit QVDateTextField(QWidget *parent = nullptr);

    // Why the last text was refused; empty once a date (or nothing) was taken.
    const QString &refusal() const { return m_refusal; }

    // Not owned; a Qt::Popup frame shown at the field's right edge.
    void setPopover(QWidget *popover) { m_popover = popover; }
    QWidget *popover() const { return m_popover.data(); }

    // Moves the bound date (the current date and time when there is none) and writes it back.
    void addingDays(int days, int months, int years);
    // Shows the popover beside the field (nothing without one); Escape's toggle.
    void showPopover();
    void cancelOperation();
    // The date the field stands for now: the one typed when it reads as a date, else the bound one; invalid for
    // none (or several documents' dates).
    QDateTime shownDate() const;

    void canonicalRedisplay() override;

public slots:
    void doSetToday(QObject *sender = nullptr);

signals:
    void refusalChanged(const QString &refusal);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // Whether the text is one no date reads from (an empty text reads as none, which is taken).
    bool isNoDate() const;
    void setRefusal(const QString &refusal);

    QPointer<QWidget> m_popover;
    QString m_refusal;
};

// A field drawn in the disabled text colour while dimmed, and white on a selected table row (an ancestor whose
// "backgroundStyle" property is 1) unless it is being edited there.
class QVOptionalDimmedTextField : public QLineEdit, public LayoutObject {
    Q_OBJECT
    Q_PROPERTY(bool dimmed READ isDimmed WRITE setDimmed)
public:
    explicit QVOptionalDimmedTextField(QWidget *parent = nullptr);
    bool isDimmed() const { return m_dimmed; }
    void setDimmed(bool dimmed);
    // The colour the text is drawn in now.
    QColor textColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_dimmed = false;
};
