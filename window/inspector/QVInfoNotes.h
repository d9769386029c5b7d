#pragma once
// The notes pane: the document's notes in a text view that grows with its lines; the view carries the tag 200,
// so the focus stays in the notes when the next document is shown. The notes are written when editing ends.

#include "window/inspector/InfoPane.h"

class QVInfoNotesTextView;

class QVInfoNotes : public InfoPane {
    Q_OBJECT
public:
    static constexpr int kTag = 200;

    QVInfoNotesTextView *textView() const;

protected:
    void viewDidLoad() override;
    void addObservers() override;
    void removeObservers() override;

private:
    void showNotes();

    QMetaObject::Connection m_changed;
};
