#pragma once
// A binding joins a property of a view to a key path of an object: the view shows the value at the key path,
// formatted by a value transformer found by class name, and writes what the user enters back through the same
// key path (read back by the transformer), so the model, not only the text, changes. The binding "value" is
// the view's user property (a line edit's text, a check box's state); any other name is the view property of
// that name. Nil and the null object show the null placeholder; the markers for several values, no selection
// and not applicable show their placeholders. A key path is a dotted chain of QObject properties; every link
// with a notify signal is observed, so a changed model value or a replaced link redisplays the view.
// Main thread only. The binding belongs to its view.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <optional>

class QWidget;
class QVValueTransformer;

// The options of a binding: the transformer's class name and the placeholders.
struct QVBindingOptions {
    QString valueTransformerName;
    QString displayName;
    QString displayPattern;
    QString multipleValuesPlaceholder;
    QString noSelectionPlaceholder;
    QString notApplicablePlaceholder;
    QString nullPlaceholder;
    // Write every change of the view at once, not only when editing ends.
    bool continuouslyUpdatesValue = false;
};

class QVBinding : public QObject {
    Q_OBJECT
public:
    using Options = QVBindingOptions;
    enum class Marker { MultipleValues, NoSelection, NotApplicable };
    static QVariant marker(Marker kind);
    static std::optional<Marker> markerOf(const QVariant &value);

    // Binds the view's binding to the key path of the object, replacing a binding of that name, and shows the
    // current value.
    static QVBinding *bind(QWidget *view, const QString &binding, QObject *object, const QString &keyPath,
                           const Options &options = {});
    static void unbind(QWidget *view, const QString &binding);
    static QVBinding *bindingOf(const QWidget *view, const QString &binding = QStringLiteral("value"));
    static QList<QVBinding *> bindingsOf(const QWidget *view);
    // The bindings a layout declares, made against the owner (the controller that loaded it). A widget's
    // attribute "bind.<binding>" names the key path; "bind.<binding>.transformer", ".null", ".multiple",
    // ".noselection", ".notapplicable" and ".continuous" give the options. Answers how many were made.
    static int bindLayout(QWidget *root, QObject *owner);

    QString name() const { return m_name; }
    QWidget *view() const;
    QString keyPath() const { return m_keyPath; }
    const Options &options() const { return m_options; }
    // The shared transformer of the options' class; null without one.
    QVValueTransformer *valueTransformer() const;

    // The value at the key path (nil when a link is missing).
    QVariant modelValue() const;
    // Writes through the key path, between willChangeValue and didChangeValue; false when the path ends nowhere
    // or the property does not take the value.
    bool setModelValue(const QVariant &value);
    // What the view shows for a model value, and the model value of what the view shows.
    QVariant displayValue(const QVariant &value) const;
    QVariant valueFromDisplay(const QVariant &shown) const;

    // Replaces the placeholders that have a translation; only then the binding is made anew with them (the
    // answer), else it stays untouched (the answer is this binding).
    QVBinding *localizePlaceholders(const QString &prefix);

public slots:
    // Model to view.
    void refresh();
    // View to model; false when the write failed.
    bool commit();

signals:
    void willChangeValue();
    void didChangeValue();

private slots:
    void modelChanged();

private:
    QVBinding(QWidget *view, const QString &name, QObject *object, const QString &keyPath, const Options &options);
    QByteArray viewPropertyName() const;
    // The object that holds the last key and that key; null when a link is missing.
    std::pair<QObject *, QByteArray> owner() const;
    void observe();
    void showPlaceholder(const QString &placeholder);

    QString m_name;
    QPointer<QObject> m_object;
    QString m_keyPath;
    Options m_options;
    QString m_viewPlaceholder;
    QList<QMetaObject::Connection> m_observers;
    bool m_writing = false;
};
