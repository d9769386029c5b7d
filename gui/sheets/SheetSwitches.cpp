/*
 * Binds every check box and choice under a root widget that carries a key property to a value
 * store. Each control is set from the store's read function, and each later change by the user is
 * written back through the write function. Two stores use this: the user defaults, which fall back
 * to the registered defaults, and a library settings object that may be null or may be deleted
 * while the sheet lives.
 */
#include "gui/sheets/SheetSwitches.h"

#include "export/service/ExportOptions.h"

#include "model/QVLibrarySettings.h"

#include "platform/defaults/QVUserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>

namespace {
template <class Read, class Write> void bind(QWidget *root, const char *attribute, Read read, Write write)
{
    for (QCheckBox *box : root->findChildren<QCheckBox *>()) {
        const QString key = box->property(attribute).toString();
        if (key.isEmpty())
            continue;
        // Dropping the control's earlier connections to root lets a sheet be bound again without
        // each change being written twice.
        box->disconnect(root);
        // The stored value is set before connecting, so showing it writes nothing back.
        box->setChecked(read(key).toBool());
        QObject::connect(box, &QCheckBox::toggled, root, [key, write](bool on) { write(key, on); });
    }
    for (QComboBox *choice : root->findChildren<QComboBox *>()) {
        const QString key = choice->property(attribute).toString();
        if (key.isEmpty())
            continue;
        choice->disconnect(root);
        // A stored index past the last item shows the last one, and a negative one shows the
        // first.
        choice->setCurrentIndex(std::clamp(read(key).toInt(), 0, choice->count() - 1));
        QObject::connect(choice, &QComboBox::currentIndexChanged, root, [key, write](int index) { write(key, index); });
    }
}
} // namespace

void SheetSwitches::bindUserDefaults(QWidget *root, std::function<void(const QString &)> changed)
{
    bind(
        root, "defaultsKey",
        [](const QString &key) {
            const QVariant value = QVUserDefaults::standardUserDefaults().objectForKey(key);
            // A program that has not registered the switches still shows their registered values.
            return value.isValid() ? value : ExportOptions::registeredDefaults().value(key);
        },
        [changed](const QString &key, const QVariant &value) {
            QVUserDefaults::standardUserDefaults().setObjectForKey(value, key);
            if (changed)
                changed(key);
        });
}

void SheetSwitches::bindLibrarySettings(QWidget *root, QVLibrarySettings *settings)
{
    // Once the settings object is deleted, the guard turns reads into an invalid value (off, first
    // item) and writes into nothing.
    QPointer<QVLibrarySettings> guarded(settings);
    bind(
        root, "librarySettingKey",
        [guarded](const QString &key) { return guarded ? guarded->objectForKey(key) : QVariant(); },
        [guarded](const QString &key, const QVariant &value) {
            if (!guarded)
                return;
            guarded->setObjectForKey(value, key);
            guarded->synchronize();
        });
    // The enabling covers every widget carrying the key, not only check boxes and choices.
    for (QWidget *widget : root->findChildren<QWidget *>())
        if (!widget->property("librarySettingKey").toString().isEmpty())
            widget->setEnabled(settings != nullptr);
}
