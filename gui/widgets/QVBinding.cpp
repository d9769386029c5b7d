/*
 * Keeps a view property and a dotted key path on a QObject in step in both directions. bind()
 * makes the binding a child of the view, records it in a list stored on the view, connects the
 * view's editing or notify signal to commit(), then calls observe() and refresh(). observe()
 * connects every link of the key path that has a notify signal to modelChanged(), which observes
 * again and refreshes. refresh() puts the model value, or a placeholder, into the view; commit()
 * reads the view back and writes it through setModelValue(). The m_writing flag is set around each
 * write so that a write in one direction does not echo back in the other.
 */
#include "gui/widgets/QVBinding.h"

#include "values/QVValueTransformer.h"

#include "kit/Assert.h"
#include "kit/Coercion.h"
#include "kit/QVLocalize.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QWidget>

namespace {

// Wraps a marker in its own metatype, so markerOf() can tell a marker from any ordinary model
// value by type alone.
struct MarkerValue {
    int kind = 0;
    bool operator==(const MarkerValue &other) const { return kind == other.kind; }
};

// Dynamic property on each view that holds its bindings as QPointers, so a binding deleted
// elsewhere shows up as null in the list instead of dangling.
const char *const kBindingsProperty = "qvBindings";

// A view without the property yields an empty list, because value<T>() on an invalid QVariant
// gives a default-constructed T.
QList<QPointer<QVBinding>> storedBindings(const QWidget *view)
{
    return view->property(kBindingsProperty).value<QList<QPointer<QVBinding>>>();
}

// The whole list is written back each time; callers read a copy, change it and store it.
void storeBindings(QWidget *view, const QList<QPointer<QVBinding>> &bindings)
{
    view->setProperty(kBindingsProperty, QVariant::fromValue(bindings));
}

} // namespace

Q_DECLARE_METATYPE(MarkerValue)

QVariant QVBinding::marker(Marker kind)
{
    // The stored kind is one above the enumerator: NoSelection (1) is stored as 2, and markerOf()
    // subtracts the 1 again.
    return QVariant::fromValue(MarkerValue{static_cast<int>(kind) + 1});
}

std::optional<QVBinding::Marker> QVBinding::markerOf(const QVariant &value)
{
    // Only a QVariant made by marker() has this metatype, so every other value, an invalid one
    // included, is no marker.
    if (value.metaType() != QMetaType::fromType<MarkerValue>())
        return std::nullopt;
    return static_cast<Marker>(value.value<MarkerValue>().kind - 1);
}

QVBinding::QVBinding(QWidget *view, const QString &name, QObject *object, const QString &keyPath,
                     const Options &options)
    : QObject(view), m_name(name), m_object(object), m_keyPath(keyPath), m_options(options)
{
    // Keeps the view's own placeholder text so showPlaceholder() can restore it when no
    // placeholder applies; a view without that property gives an empty string.
    m_viewPlaceholder = view->property("placeholderText").toString();
}

QVBinding *QVBinding::bind(QWidget *view, const QString &binding, QObject *object, const QString &keyPath,
                           const Options &options)
{
    QVAssertMainThread();
    if (!view)
        return nullptr;
    // Deleting any binding of the same name first keeps names unique on a view, which bindingOf()
    // relies on.
    unbind(view, binding);
    auto *created = new QVBinding(view, binding, object, keyPath, options);
    QList<QPointer<QVBinding>> bindings = storedBindings(view);
    bindings.append(created);
    storeBindings(view, bindings);

    // Editing ends: line edits and spin boxes commit then; other views with every change of their property.
    auto *edit = qobject_cast<QLineEdit *>(view);
    auto *spin = qobject_cast<QAbstractSpinBox *>(view);
    const QByteArray property = created->viewPropertyName();
    // Line edits and spin boxes commit only when editing ends; with continuouslyUpdatesValue set
    // they fall through to the last branch and commit on every change of their user property.
    if (binding == QLatin1String("value") && (edit || spin) && !options.continuouslyUpdatesValue) {
        if (edit)
            connect(edit, &QLineEdit::editingFinished, created, [created] { created->commit(); });
        else
            connect(spin, &QAbstractSpinBox::editingFinished, created, [created] { created->commit(); });
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(view); plain && binding == QLatin1String("value")) {
        // A plain text edit bound as "value" commits on every text change, whatever
        // continuouslyUpdatesValue says.
        connect(plain, &QPlainTextEdit::textChanged, created, [created] { created->commit(); });
    } else {
        const QMetaObject *meta = view->metaObject();
        const int index = meta->indexOfProperty(property.constData());
        // A property without a notify signal gets no connection, so the view reaches the model
        // only through an explicit commit().
        if (index >= 0 && meta->property(index).hasNotifySignal()) {
            // The slot is looked up as a QMetaMethod because this connect() overload takes the
            // signal as one too.
            const int slot = created->metaObject()->indexOfMethod("commit()");
            QObject::connect(view, meta->property(index).notifySignal(), created, created->metaObject()->method(slot));
        }
    }
    // Observing before the first refresh means the view shows the current model value at once and
    // follows it from then on.
    created->observe();
    created->refresh();
    return created;
}

void QVBinding::unbind(QWidget *view, const QString &binding)
{
    QList<QPointer<QVBinding>> bindings = storedBindings(view);
    for (auto it = bindings.begin(); it != bindings.end();) {
        // Entries whose binding is already gone are pruned along with the named one; deleting a
        // binding also drops its connections.
        if (it->isNull() || (*it)->name() == binding) {
            delete it->data();
            it = bindings.erase(it);
        } else {
            ++it;
        }
    }
    storeBindings(view, bindings);
}

QVBinding *QVBinding::bindingOf(const QWidget *view, const QString &binding)
{
    if (!view)
        return nullptr;
    for (const QPointer<QVBinding> &stored : storedBindings(view)) {
        if (stored && stored->name() == binding)
            return stored.data();
    }
    return nullptr;
}

QList<QVBinding *> QVBinding::bindingsOf(const QWidget *view)
{
    QList<QVBinding *> bindings;
    if (!view)
        return bindings;
    for (const QPointer<QVBinding> &stored : storedBindings(view)) {
        if (stored)
            bindings.append(stored.data());
    }
    return bindings;
}

int QVBinding::bindLayout(QWidget *root, QObject *owner)
{
    if (!root || !owner)
        return 0;
    // findChildren() searches all descendants; the root is put first so its own attributes bind as
    // well.
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    int made = 0;
    for (QWidget *widget : std::as_const(widgets)) {
        for (const QByteArray &name : widget->dynamicPropertyNames()) {
            // Only a name with exactly one dot declares a binding: "bind.enabled" gives binding
            // "enabled" through mid(5), while "bind.value.null" has two dots and is read as an
            // option.
            if (!name.startsWith("bind.") || name.count('.') != 1)
                continue;
            const QString binding = QString::fromUtf8(name.mid(5));
            // Reads "<name>.<suffix>", for example "bind.value.transformer"; a missing attribute
            // gives an empty string and leaves that option unset.
            const auto option = [widget, &name](const char *suffix) {
                return widget->property((name + '.' + suffix).constData()).toString();
            };
            Options options;
            options.valueTransformerName = option("transformer");
            options.nullPlaceholder = option("null");
            options.multipleValuesPlaceholder = option("multiple");
            options.noSelectionPlaceholder = option("noselection");
            options.notApplicablePlaceholder = option("notapplicable");
            options.continuouslyUpdatesValue = qv::toBool(widget->property((name + ".continuous").constData()));
            bind(widget, binding, owner, widget->property(name.constData()).toString(), options);
            ++made;
        }
    }
    return made;
}

QWidget *QVBinding::view() const
{
    return qobject_cast<QWidget *>(parent());
}

QVValueTransformer *QVBinding::valueTransformer() const
{
    if (m_options.valueTransformerName.isEmpty())
        return nullptr;
    return QVValueTransformer::valueTransformerForName(m_options.valueTransformerName);
}

QByteArray QVBinding::viewPropertyName() const
{
    // Any other name is used verbatim as the view's property, for example "enabled".
    if (m_name != QLatin1String("value"))
        return m_name.toUtf8();
    const QWidget *widget = view();
    // Checked before the user property, so a plain text edit is always read and written through
    // plainText.
    if (qobject_cast<const QPlainTextEdit *>(widget))
        return "plainText";
    const QMetaProperty user = widget->metaObject()->userProperty();
    // A view without a user property falls back to "text".
    return user.isValid() ? QByteArray(user.name()) : QByteArray("text");
}

std::pair<QObject *, QByteArray> QVBinding::owner() const
{
    QObject *object = m_object.data();
    const QStringList keys = m_keyPath.split(u'.');
    // Follows every key but the last: for "document.title.text" it steps through document and
    // title and returns that object with key "text"; a path without dots returns m_object and the
    // whole path. A link that is missing or holds no QObject ends with null.
    for (qsizetype i = 0; object && i + 1 < keys.size(); ++i)
        object = object->property(keys.at(i).toUtf8().constData()).value<QObject *>();
    if (!object)
        return {nullptr, {}};
    return {object, keys.constLast().toUtf8()};
}

void QVBinding::observe()
{
    // Old connections are dropped first, so a link that has been replaced is no longer watched.
    for (const QMetaObject::Connection &connection : std::as_const(m_observers))
        disconnect(connection);
    m_observers.clear();
    const QMetaMethod changed = metaObject()->method(metaObject()->indexOfMethod("modelChanged()"));
    QObject *object = m_object.data();
    const QStringList keys = m_keyPath.split(u'.');
    // Unlike owner(), this loop also observes the last key, so both a changed value and a replaced
    // intermediate object reach modelChanged().
    for (qsizetype i = 0; object && i < keys.size(); ++i) {
        const QByteArray key = keys.at(i).toUtf8();
        const QMetaObject *meta = object->metaObject();
        const int index = meta->indexOfProperty(key.constData());
        if (index >= 0 && meta->property(index).hasNotifySignal())
            m_observers.append(connect(object, meta->property(index).notifySignal(), this, changed));
        // Only intermediate keys are followed; the last one holds the value, not an object to step
        // into.
        if (i + 1 < keys.size())
            object = object->property(key.constData()).value<QObject *>();
    }
}

void QVBinding::modelChanged()
{
    // A link of the path may have been replaced: observe the new chain.
    observe();
    // A change caused by this binding's own write is not redisplayed, so the view is not
    // overwritten while it is being edited.
    if (!m_writing)
        refresh();
}

QVariant QVBinding::modelValue() const
{
    const auto [object, key] = owner();
    // A missing link gives an invalid QVariant, which refresh() treats like nil.
    return object ? object->property(key.constData()) : QVariant();
}

bool QVBinding::setModelValue(const QVariant &value)
{
    const auto [object, key] = owner();
    if (!object)
        return false;
    emit willChangeValue();
    m_writing = true;
    // m_writing covers only this call, so notify signals fired during it skip refresh() in
    // modelChanged(); the answer is also false for an undeclared key, for which Qt adds a dynamic
    // property.
    const bool written = object->setProperty(key.constData(), value);
    m_writing = false;
    emit didChangeValue();
    return written;
}

QVariant QVBinding::displayValue(const QVariant &value) const
{
    // With a transformer, every model value passes through it, nil included.
    if (const QVValueTransformer *transformer = valueTransformer())
        return transformer->transformedValue(value);
    return value;
}

QVariant QVBinding::valueFromDisplay(const QVariant &shown) const
{
    // A transformer without reverse transformation gives an invalid value here, not the shown
    // value.
    if (const QVValueTransformer *transformer = valueTransformer())
        return transformer->allowsReverseTransformation() ? transformer->reverseTransformedValue(shown) : QVariant();
    return shown;
}

void QVBinding::showPlaceholder(const QString &placeholder)
{
    QWidget *widget = view();
    // Only views that declare placeholderText get placeholders; an empty placeholder restores the
    // view's own text.
    if (widget->metaObject()->indexOfProperty("placeholderText") >= 0)
        widget->setProperty("placeholderText", placeholder.isEmpty() ? m_viewPlaceholder : placeholder);
}

void QVBinding::refresh()
{
    QWidget *widget = view();
    if (!widget)
        return;
    const QByteArray property = viewPropertyName();
    const QVariant value = modelValue();
    QString placeholder;
    QVariant shown;
    // A marker shows only its placeholder: shown stays invalid and becomes an empty value of the
    // view's type further down.
    if (const std::optional<Marker> kind = markerOf(value)) {
        placeholder = *kind == Marker::MultipleValues ? m_options.multipleValuesPlaceholder
                      : *kind == Marker::NoSelection  ? m_options.noSelectionPlaceholder
                                                      : m_options.notApplicablePlaceholder;
    } else if (qv::isNil(value) || qv::isNullObject(value)) {
        // Nil still passes through the transformer, which may turn it into something visible.
        placeholder = m_options.nullPlaceholder;
        shown = displayValue(QVariant());
    } else {
        shown = displayValue(value);
    }
    // Placeholders apply to the "value" binding only; for other bindings the chosen text is not
    // used.
    if (m_name == QLatin1String("value"))
        showPlaceholder(placeholder);
    const QVariant current = widget->property(property.constData());
    // A text property gets the value converted to text, so a model value of 3 is shown as "3".
    if (current.typeId() == QMetaType::QString)
        shown = qv::toString(shown);
    // An invalid value becomes a default value of the property's own type, such as an empty string
    // or false, so setProperty() always gets that type.
    if (!shown.isValid())
        shown = QVariant(current.metaType());
    // Writing only on a difference keeps the view's notify signal quiet; when it fires anyway,
    // commit() sees m_writing and returns at once.
    if (current != shown) {
        m_writing = true;
        widget->setProperty(property.constData(), shown);
        m_writing = false;
    }
}

bool QVBinding::commit()
{
    QWidget *widget = view();
    // Also rejects the commit that refresh()'s own setProperty() triggers through the view's
    // signal.
    if (!widget || m_writing)
        return false;
    const QVariant shown = widget->property(viewPropertyName().constData());
    // A text as it was shown for the model value was not edited: reading it back could only change the value (a
    // date written month first and read day first), or write nil over several values behind their placeholder.
    if (shown.typeId() == QMetaType::QString) {
        const QVariant current = modelValue();
        // With a marker, empty text means the placeholder is still showing; otherwise text equal
        // to the display of the current value was not edited. Either way nothing is written and
        // the answer is true.
        if (markerOf(current) ? shown.toString().isEmpty() : shown.toString() == qv::toString(displayValue(current)))
            return true;
    }
    QVariant value = valueFromDisplay(shown);
    // An emptied text field stores nil, not an empty text, when a transformer reads it.
    if (valueTransformer() && shown.typeId() == QMetaType::QString && shown.toString().isEmpty())
        value = QVariant();
    const QVariant before = modelValue();
    // Both value and type must match to skip the write, so a value that changes only its type is
    // still written.
    if (before == value && before.metaType() == value.metaType())
        return true;
    return setModelValue(value);
}

QVBinding *QVBinding::localizePlaceholders(const QString &prefix)
{
    // Works on a copy, so the options stay as they are when nothing gets translated.
    Options options = m_options;
    bool changed = false;
    for (QString *text :
         {&options.displayName, &options.displayPattern, &options.multipleValuesPlaceholder,
          &options.noSelectionPlaceholder, &options.notApplicablePlaceholder, &options.nullPlaceholder}) {
        const QString translated = qv::localizedStringWithPrefix(*text, prefix);
        // A text counts only if it is non-empty, has a translation (non-null) and the translation
        // differs from it.
        if (!text->isEmpty() && !translated.isNull() && translated != *text) {
            *text = translated;
            changed = true;
        }
    }
    if (!changed)
        return this;
    // bind() unbinds this binding first, which deletes it: hand it copies, never references to its members.
    const QString name = m_name;
    const QString keyPath = m_keyPath;
    // The answer is the new binding; this one has been deleted by then, so callers must go on with
    // the returned pointer.
    return bind(view(), name, m_object.data(), keyPath, options);
}
