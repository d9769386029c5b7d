#pragma once
// What the library's sources share (QVLibrary.cpp, QVLibraryRepair.cpp, QVLibraryWorkBesideOpen.cpp).

#include <QString>
#include <QtGlobal>

namespace libraryopen {

// The store size from which an open for a window checks, backs up and changes the store beside the main loop
// (QVLibrary::setStoreCheckInBackgroundFrom).
qint64 backgroundCheckFrom();
// True, once, for a store whose check, run after its library opened, found damage: its next open offers the repair
// at once.
bool takeFoundDamaged(const QString &store);

} // namespace libraryopen
