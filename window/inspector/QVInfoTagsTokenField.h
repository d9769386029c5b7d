#pragma once
// The tags field: titles separated by commas, growing with its lines like the notes; Return ends the editing.

#include "window/inspector/QVInfoNotesTextView.h"

class QVInfoTagsTokenField : public QVInfoNotesTextView {
    Q_OBJECT
public:
    using QVInfoNotesTextView::QVInfoNotesTextView;

    // The title being typed: the text between the last comma before the cursor and the cursor, trimmed.
    QString currentToken() const;
    // Replaces the title being typed by the completion.
    void insertCompletion(const QString &title);

protected:
    bool returnEndsEditing() const override { return true; }
};
