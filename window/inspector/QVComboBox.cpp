/*
 * Keeps an editable combo box's list, completion and shown text in step with what the user types.
 * Each edit goes through textEdited, which either takes the text as the new partial string or,
 * when letters were only added at the end, completes it through completedString. Both paths refill
 * the list from contents, which filters the array controller's titles by the folded partial
 * string. Ending the edit, or choosing from the list, hands the text to the action, then shows the
 * bound value again through updateValue, which also runs whenever the represented object's
 * property notifies.
 */
#include "window/inspector/QVComboBox.h"

#include "gui/widgets/QVBinding.h"

#include "model/BaseEntity.h"
#include "model/QVArrayController.h"

#include "platform/predicate/TextFolding.h"

#include "kit/QVLocalize.h"

#include <QLineEdit>
#include <QMetaProperty>
#include <QWheelEvent>

namespace {
// Filtering and completion compare texts only in this folded form, so case and diacritics never
// make a title miss.
QString folded(const QString &text)
{
    return TextFolding::fold(text, TextFolding::CaseInsensitive | TextFolding::DiacriticInsensitive);
}
} // namespace

QVComboBox::QVComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    // NoInsert keeps a typed text out of the list; the action decides what the text becomes.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(20);
    // The wheel does not take the focus (a combo box's default does): see wheelEvent.
    setFocusPolicy(Qt::StrongFocus);
    // Completion is ours: the typed letters keep their case, and the list filters by what they contain.
    setCompleter(nullptr);
    connect(lineEdit(), &QLineEdit::textEdited, this, &QVComboBox::textEdited);
    connect(lineEdit(), &QLineEdit::editingFinished, this, &QVComboBox::endEditing);
    // Picking an item copies its title into the field and marks it modified, since endEditing does
    // nothing for an unmodified text; index -1 and anything arriving while reloadList refills the
    // items are ignored.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (m_reloading || index < 0)
            return;
        lineEdit()->setText(itemText(index));
        lineEdit()->setModified(true);
        endEditing();
    });
}

void QVComboBox::wheelEvent(QWheelEvent *event)
{
    // An ignored wheel event goes on to the parent widget, so the inspector scrolls instead.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void QVComboBox::setArrayController(QVArrayController *controller)
{
    m_arrayController = controller;
    m_partial.clear();
    reloadList();
}

void QVComboBox::setRepresentedObject(QObject *object, const QString &keyPath)
{
    // The old object's notify connection is dropped first, so it can no longer redisplay the box;
    // a property without a notify signal is shown once and not followed.
    disconnect(m_observer);
    m_object = object;
    m_keyPath = keyPath;
    if (object) {
        const QMetaObject *meta = object->metaObject();
        const int index = meta->indexOfProperty(keyPath.toUtf8().constData());
        if (index >= 0 && meta->property(index).hasNotifySignal())
            m_observer = connect(object, meta->property(index).notifySignal(), this,
                                 metaObject()->method(metaObject()->indexOfMethod("updateValue()")));
    }
    updateValue();
}

void QVComboBox::updateValue()
{
    const QVariant value = m_object ? m_object->property(m_keyPath.toUtf8().constData()) : QVariant();
    const bool several = QVBinding::markerOf(value).has_value();
    m_shown = several || !value.isValid() ? QString() : value.toString();
    // A notification while the user is typing must not overwrite the typed text; otherwise the
    // field shows the stored value, unmodified.
    if (!lineEdit()->hasFocus() || !lineEdit()->isModified()) {
        lineEdit()->setText(m_shown);
        lineEdit()->setModified(false);
    }
    lineEdit()->setPlaceholderText(several ? qv::localize(QStringLiteral("Multiple Values")) : QString());
}

QStringList QVComboBox::allTitles() const
{
    QStringList titles;
    if (!m_arrayController)
        return titles;
    for (const QVManagedObject *object : m_arrayController->arrangedObjects())
        if (const auto *entity = dynamic_cast<const BaseEntity *>(object))
            titles.append(entity->title());
    return titles;
}

QStringList QVComboBox::contents() const
{
    const QStringList titles = allTitles();
    if (m_partial.isEmpty())
        return titles;
    const QString needle = folded(m_partial);
    QStringList matching;
    for (const QString &title : titles)
        if (folded(title).contains(needle))
            matching.append(title);
    return matching;
}

QString QVComboBox::completedString(const QString &typed)
{
    // Only the added letters are appended, so letters already kept keep their typed case: partial
    // "Bä" and typed "Bäc" give "Bäc"; any other text replaces the partial string.
    if (typed.size() > m_partial.size())
        m_partial += typed.mid(m_partial.size());
    else
        m_partial = typed;
    reloadList();
    const QString start = folded(m_partial);
    for (const QString &title : allTitles())
        if (folded(title).startsWith(start)) {
            // Folding can change lengths ("ß"): complete only where the title's own start has the typed length.
            if (folded(title.left(m_partial.size())) != start)
                continue;
            return m_partial + title.mid(m_partial.size());
        }
    return {};
}

void QVComboBox::textEdited(const QString &text)
{
    const bool forward = text.size() > m_partial.size() && text.startsWith(m_partial);
    if (!forward) {
        // Deleting or replacing: the text is what the user has; no completion pushes letters back in.
        m_partial = text;
        reloadList();
        return;
    }
    const int cursor = lineEdit()->cursorPosition();
    const QString completed = completedString(text);
    // The partial string and the list are updated even with the cursor inside the text; the
    // completion is inserted only with the cursor at the end.
    if (completed.isNull() || cursor != text.size())
        return;
    lineEdit()->setText(completed);
    // The completed tail is selected, so the next letter typed replaces it and arrives as a
    // forward edit again.
    lineEdit()->setSelection(int(m_partial.size()), int(completed.size() - m_partial.size()));
    lineEdit()->setModified(true);
}

void QVComboBox::reloadList()
{
    // Replacing the items must not replace what the user typed.
    m_reloading = true;
    const QString text = lineEdit()->text();
    const int cursor = lineEdit()->cursorPosition();
    const bool modified = lineEdit()->isModified();
    // clear() also empties the editable field, which is why text, cursor and modified flag are
    // saved and restored around it.
    clear();
    addItems(contents());
    setCurrentIndex(-1);
    lineEdit()->setText(text);
    lineEdit()->setCursorPosition(cursor);
    lineEdit()->setModified(modified);
    m_reloading = false;
}

void QVComboBox::endEditing()
{
    if (m_reloading || !lineEdit()->isModified())
        return;
    // The flag is reset before the action runs, so the updateValue below is free to show the
    // stored value; the cleared partial string lets the next list show all titles.
    lineEdit()->setModified(false);
    m_partial.clear();
    if (m_action)
        m_action(this);
    updateValue();
}
