/*
 * Binds each descendant control that carries a key attribute to one of two stores, the user
 * defaults or a library settings object, each described by a Store of read, write and follow
 * callbacks. bindControls shows the stored value in every such control. Only on a control's first
 * binding does it connect the control's change signal to write the value back and report the key,
 * and subscribe the control to the store's changes. show() fills a control with its signals
 * blocked; the per-type connections convert the other way.
 */
#include "window/settings/SettingsControls.h"

#include "model/QVLibrarySettings.h"

#include "values/QVValueTransformer.h"

#include "platform/defaults/QVUserDefaults.h"

#include "kit/Coercion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>

namespace {

// Captured by value in each control's callbacks, so its functions outlive the Store built in bind.
struct Store {
    std::function<QVariant(const QString &key)> read;
    std::function<void(const QString &key, const QVariant &value)> write;
    // Calls back with the key on each change, made by anybody.
    std::function<void(QObject *context, std::function<void(const QString &key)>)> follow;
};

void show(QWidget *control, const QVariant &value)
{
    // Blocking signals keeps a shown value from firing toggled, valueChanged or
    // currentIndexChanged and being written straight back to the store.
    const QSignalBlocker blocker(control);
    if (auto *box = qobject_cast<QCheckBox *>(control)) {
        box->setChecked(qv::toBool(value));
    } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
        spin->setValue(int(qv::toInt(value)));
    } else if (auto *choice = qobject_cast<QComboBox *>(control)) {
        // A choice is matched by item data first; failing that, the value is taken as an index and
        // clamped, so 5 in a three-item box selects index 2.
        const int byData = choice->findData(value);
        choice->setCurrentIndex(byData >= 0 ? byData : std::clamp(int(qv::toInt(value)), 0, choice->count() - 1));
    } else if (auto *field = qobject_cast<QLineEdit *>(control)) {
        // A named transformer turns the stored value into the text shown.
        const QString name = control->property("valueTransformer").toString();
        QVValueTransformer *transformer = name.isEmpty() ? nullptr : QVValueTransformer::valueTransformerForName(name);
        field->setText(qv::toString(transformer ? transformer->transformedValue(value) : value));
    }
}

void bindControls(QWidget *root, const char *attribute, const Store &store, bool enabled,
                  const std::function<void(const QString &)> &changed)
{
    for (QWidget *control : root->findChildren<QWidget *>()) {
        const QString key = control->property(attribute).toString();
        if (key.isEmpty())
            continue;
        control->setEnabled(enabled);
        show(control, store.read(key));
        // Rebinding the same tree refreshes enabled state and shown values but connects each
        // control only once, so no edit is written or reported twice.
        if (control->property("qvSettingsBound").toBool())
            continue;
        control->setProperty("qvSettingsBound", true);
        auto written = [store, key, changed](const QVariant &value) {
            store.write(key, value);
            if (changed)
                changed(key);
        };
        if (auto *box = qobject_cast<QCheckBox *>(control)) {
            QObject::connect(box, &QCheckBox::toggled, control, [written](bool on) { written(on); });
        } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
            QObject::connect(spin, &QSpinBox::valueChanged, control,
                             [written](int value) { written(qlonglong(value)); });
        } else if (auto *choice = qobject_cast<QComboBox *>(control)) {
            QObject::connect(choice, &QComboBox::currentIndexChanged, control, [choice, written](int index) {
                const QVariant data = choice->itemData(index);
                // An item without data stores its index as a qlonglong, the type spin boxes write
                // too.
                written(data.isValid() ? data : QVariant(qlonglong(index)));
            });
        } else if (auto *field = qobject_cast<QLineEdit *>(control)) {
            QObject::connect(field, &QLineEdit::editingFinished, control, [field, written] {
                const QString name = field->property("valueTransformer").toString();
                QVValueTransformer *transformer =
                    name.isEmpty() ? nullptr : QVValueTransformer::valueTransformerForName(name);
                // Trimmed empty text writes an invalid QVariant, clearing the value; other text
                // goes through the named transformer's reverse when there is one.
                const QString text = field->text().trimmed();
                written(text.isEmpty() ? QVariant()
                        : transformer  ? transformer->reverseTransformedValue(text)
                                       : QVariant(text));
            });
        }
        // The guard keeps a change that arrives after the control is destroyed from touching it; a
        // focused control is skipped so an incoming change doesn't overwrite what the user is
        // typing.
        QPointer<QWidget> guarded(control);
        store.follow(control, [guarded, key, store](const QString &changedKey) {
            if (guarded && changedKey == key && !guarded->hasFocus())
                show(guarded, store.read(key));
        });
    }
}

} // namespace

void SettingsControls::bind(QWidget *root, QVLibrarySettings *settings,
                            const std::function<void(const QString &)> &changed)
{
    Store defaults{[](const QString &key) { return QVUserDefaults::standardUserDefaults().objectForKey(key); },
                   [](const QString &key, const QVariant &value) {
                       QVUserDefaults::standardUserDefaults().setObjectForKey(value, key);
                   },
                   [](QObject *context, const std::function<void(const QString &)> &heard) {
                       // Each control observes once for its life; the observer ends with it.
                       const QString key = context->property("defaultsKey").toString();
                       // The observer token is kept so that destroying the control removes its
                       // observer.
                       const quint64 token = QVUserDefaults::standardUserDefaults().addObserver(
                           key,
                           [context = QPointer<QObject>(context), heard](const QString &changedKey, const QVariant &) {
                               // The QPointer check skips calls for a control that is already
                               // gone.
                               if (context)
                                   QMetaObject::invokeMethod(context, [heard, changedKey] { heard(changedKey); });
                           });
                       QObject::connect(context, &QObject::destroyed,
                                        [token] { QVUserDefaults::standardUserDefaults().removeObserver(token); });
                   }};
    bindControls(root, "defaultsKey", defaults, true, changed);

    QPointer<QVLibrarySettings> guarded(settings);
    Store library{[guarded](const QString &key) { return guarded ? guarded->objectForKey(key) : QVariant(); },
                  [guarded](const QString &key, const QVariant &value) {
                      if (!guarded)
                          return;
                      guarded->setObjectForKey(value, key);
                      // Each library write is saved to the settings file at once.
                      guarded->synchronize();
                  },
                  [guarded](QObject *context, std::function<void(const QString &)> heard) {
                      // The control is the connection's context, so the connection ends with it;
                      // settings that are null at bind time leave the control unsubscribed.
                      if (guarded)
                          QObject::connect(guarded, &QVLibrarySettings::valueChanged, context, std::move(heard));
                  }};
    // Without settings the library's controls are disabled and their reads give an invalid
    // QVariant.
    bindControls(root, "librarySettingKey", library, settings != nullptr, changed);
}
