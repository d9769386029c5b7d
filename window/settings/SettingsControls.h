#pragma once
// Ties the controls of a settings pane to where their values live. A control whose layout attribute
// "defaultsKey" names a user default, or "librarySettingKey" a library setting, shows that value, follows its
// changes and writes what the user enters (library settings are written out at once). Check boxes hold a bool,
// spin boxes and choices an integer (a choice's item data when its items carry data), line edits a text read
// and shown through the value transformer named by the attribute "valueTransformer", written when editing ends.
// Main thread.

#include <QString>
#include <functional>

class QWidget;
class QVLibrarySettings;

namespace SettingsControls {
// `changed` hears each key the user wrote. With null settings the library's controls are empty and disabled.
void bind(QWidget *root, QVLibrarySettings *settings, const std::function<void(const QString &key)> &changed = {});
} // namespace SettingsControls
