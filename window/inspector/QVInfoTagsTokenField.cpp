/*
 * Finds the title being typed in the comma-separated tags text, the stretch after the last comma
 * before the cursor, and replaces it with a completion.
 */
#include "window/inspector/QVInfoTagsTokenField.h"

QString QVInfoTagsTokenField::currentToken() const
{
    const QString text = toPlainText().left(textCursor().position());
    return text.mid(text.lastIndexOf(u',') + 1).trimmed();
}

void QVInfoTagsTokenField::insertCompletion(const QString &title)
{
    QTextCursor cursor = textCursor();
    const QString before = toPlainText().left(cursor.position());
    const qsizetype start = before.lastIndexOf(u',') + 1;
    // Keep one space after the comma.
    const qsizetype lead = before.mid(start).size() - before.mid(start).trimmed().size();
    // "a,  fo" with the cursor at the end gives start 2 and lead 2, so positions 3 to 6 become the
    // title and the text reads "a, title".
    cursor.setPosition(int(start + (lead > 0 ? 1 : 0)));
    cursor.setPosition(textCursor().position(), QTextCursor::KeepAnchor);
    cursor.insertText(title);
    setTextCursor(cursor);
}
