/*
 * Connects the tags token field to the inspected documents and to a completer fed from the
 * library's tag list. The shown tags come from documents()->tags() on values changes, and edits go
 * back as plain text through setTags when editing ends. Typing with the focus runs complete, which
 * matches the current token against tag titles.
 */
#include "window/inspector/QVInfoTags.h"

#include "window/inspector/InspectedDocuments.h"
#include "window/inspector/QVInfoTagsTokenField.h"

#include "model/BaseEntity.h"
#include "model/QVArrayController.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/predicate/TextFolding.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QStringListModel>

QVInfoTagsTokenField *QVInfoTags::tokenField() const
{
    return outlet<QVInfoTagsTokenField>("tokenField");
}

void QVInfoTags::viewDidLoad()
{
    InfoPane::viewDidLoad();
    QVInfoTagsTokenField *field = tokenField();
    if (!field)
        return;
    // The pane is set before the height update at the end, so that update sizes the pane too.
    field->setPaneView(view());
    field->setEditingEnded([this] {
        if (InspectedDocuments *shown = documents())
            shown->setTags(tokenField()->toPlainText());
    });
    m_completions = new QStringListModel(this);
    m_completer = new QCompleter(m_completions, this);
    m_completer->setWidget(field);
    // In unfiltered mode the list shows the matches set here as they are, without the completer
    // filtering them again.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), field,
            &QVInfoTagsTokenField::insertCompletion);
    connect(field, &QPlainTextEdit::textChanged, this, &QVInfoTags::complete);
    field->updateHeightAccordingToContent();
}

void QVInfoTags::addObservers()
{
    m_changed = connect(documents(), &InspectedDocuments::valuesChanged, this, &QVInfoTags::showTags);
    showTags();
}

void QVInfoTags::removeObservers()
{
    disconnect(m_changed);
}

void QVInfoTags::showTags()
{
    if (documents() && tokenField())
        tokenField()->showValue(documents()->tags());
}

QStringList QVInfoTags::completionsForSubstring(const QString &substring)
{
    // The result is also kept in m_matches, which complete checks right after setting the list.
    m_matches.clear();
    QVOrdaloLibrary *owner = documents() ? documents()->library() : nullptr;
    QVArrayController *tags = owner ? owner->tagsArrayController() : nullptr;
    if (!tags)
        return m_matches;
    // Both sides are folded, so typing "cafe" matches a tag titled "Café", and the title is listed
    // in its own spelling.
    const int fold = TextFolding::CaseInsensitive | TextFolding::DiacriticInsensitive;
    const QString start = TextFolding::fold(substring, fold);
    // Only BaseEntity objects are compared, and the matches keep the array controller's arranged
    // order.
    for (const QVManagedObject *object : tags->arrangedObjects())
        if (const auto *tag = dynamic_cast<const BaseEntity *>(object);
            tag && TextFolding::fold(tag->title(), fold).startsWith(start))
            m_matches.append(tag->title());
    return m_matches;
}

void QVInfoTags::complete()
{
    QVInfoTagsTokenField *field = tokenField();
    // Text shown from the model leaves the document unmodified, and unfocused changes are skipped
    // too, so showing tags never opens the list.
    if (!field || !field->hasFocus() || !field->document()->isModified())
        return;
    const QString token = field->currentToken();
    // An empty token, as right after a separator, closes any open list.
    if (token.isEmpty()) {
        m_completer->popup()->hide();
        return;
    }
    m_completions->setStringList(completionsForSubstring(token));
    if (m_matches.isEmpty()) {
        m_completer->popup()->hide();
        return;
    }
    QRect rect = field->cursorRect();
    // The popup is at least 160 points wide, otherwise half the field; a 400-point field gives
    // 200.
    rect.setWidth(std::max(160, field->width() / 2));
    m_completer->complete(rect);
}
