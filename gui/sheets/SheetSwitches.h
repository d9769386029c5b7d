#pragma once
// Ties a sheet's switches to where their values live: every check box or choice of the sheet's layout whose
// attribute "defaultsKey" names a user default shows and writes that default; one whose "librarySettingKey"
// names a library setting shows and writes that setting (written out at once). Main thread.

#include <QString>
#include <functional>

class QWidget;
class QVLibrarySettings;

namespace SheetSwitches {
// `changed` hears the key after each write by the user.
void bindUserDefaults(QWidget *root, std::function<void(const QString &key)> changed = {});
// `settings` may be null (no library): the switches are then off and disabled.
void bindLibrarySettings(QWidget *root, QVLibrarySettings *settings);
} // namespace SheetSwitches
