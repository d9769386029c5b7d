#pragma once
// The tags pane: the document's tags as titles separated by commas, completed from the library's tags that begin
// with the letters typed (case and diacritics ignored); each title is found or made when editing ends.

#include "window/inspector/InfoPane.h"

class QCompleter;
class QStringListModel;
class QVInfoTagsTokenField;

class QVInfoTags : public InfoPane {
    Q_OBJECT
public:
    QVInfoTagsTokenField *tokenField() const;
    // The titles of the library's tags beginning with the substring, in the tags list's order.
    QStringList completionsForSubstring(const QString &substring);
    QStringList matches() const { return m_matches; }

protected:
    void viewDidLoad() override;
    void addObservers() override;
    void removeObservers() override;

private:
    void showTags();
    void complete();

    QStringList m_matches;
    QCompleter *m_completer = nullptr;
    QStringListModel *m_completions = nullptr;
    QMetaObject::Connection m_changed;
};
