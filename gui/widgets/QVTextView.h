#pragma once
// A text view for notes: the system font, a small inset, Tab and Backtab move the focus to the next and
// previous control, and a tag by which its owner finds it again (focus restoration).

#include "gui/widgets/LayoutObject.h"

#include <QPlainTextEdit>

class QVTextView : public QPlainTextEdit, public LayoutObject {
    Q_OBJECT
    Q_PROPERTY(qint64 tag READ tag WRITE setTag)
public:
    explicit QVTextView(QWidget *parent = nullptr);
    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }

private:
    qint64 m_tag = 0;
};
