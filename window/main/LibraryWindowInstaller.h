#pragma once
// Installs the real library window: registers the window's classes, the desktop's keys, the dialog presenter (unless
// one is installed) and the maker of the library window's controller in the library's window hooks. The program calls
// it at start-up before any library opens; tests call it to get the window a library would get.

namespace qv {
void installLibraryWindow();
} // namespace qv
