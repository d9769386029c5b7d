#pragma once
// The one start-up routine of the model side. Every program calls qv::startModelSide() once its Qt application
// object exists, and every test that links the model gets it from the test main; later calls do nothing. No
// class of the model side installs a process-wide hook on its own.
//
// The one list of the hooks across layers: what a lower layer declares and a higher one installs, each from the one
// source named. Without those of the upper layers a library runs headless (ordalo-tool's commands and the tests
// install what they need themselves).
//
// startModelSide() installs, in this order:
//  - the type table behind the kit's file tests (QVTypeIdentifier::installFileTypeRegistry)
//  - the library's entity classes and model (OrdaloModel)
//  - the save handler of both saves of the "Safe Database" road (qv::saveAndHandleError)
//  - the keyed-archive classes of found elements and name-template tokens
//  - the lookup from a context to its library (EntityLibrary::setLookup)
//  - the tags transformer's lookup: the open library's main context, on the main thread
//    (QVTagsTransformer::setLookupProvider)
//  - the maker of the exchange-rate service (LibraryServices, role Exchange)
// While a library is open:
//  - the access to the open library's settings (LibrarySettingsAccess::install): model/QVLibraryController.cpp
// The upper layers, at their own start-up:
//  - the log's start counter and file logger, which takes over the log's sink (QVLogFormatter::setAppStartCounter,
//    QVLogFormatter::addFileLogger): app/QVCrashReporting.cpp
//  - the translators of the program's texts (LookupTranslator::installForApplication): app/main.cpp, share/main.cpp
//  - LibraryServices makers of the roles Import, Sources, Export and Report, and the export's destination
//    question (QVExport::setPrompt, through QVExportController::installPrompt): app/ProgramServices.cpp; the
//    maker of the role Import also scripting/ScriptingCommandLine.cpp, for a headless import
//  - LibraryPresenter::setCurrent, the alert presenter: window/main/LibraryWindowInstaller.cpp; and
//    scripting/ScriptingCommandLine.cpp, one that writes to standard error while a headless command runs
//  - LibraryWindowHooks (model/LibraryWindowHooks.h):
//     - window factory: app/LibraryPlaceholderWindow.cpp (the placeholder, at start-up), replaced by
//       window/main/LibraryWindowInstaller.cpp (the library window, a program extension's install)
//     - settings window factory: window/settings/QVSettingsWindowController.cpp (a program extension's install)
//     - progress note factory: app/LibraryProgressWindow.cpp
//     - closing the choose-library window and opening web pages: app/QVAppDelegate.cpp, while the delegate lives
//  - the template transformers known by name (QVValueTransformer::registerClass):
//    window/settings/QVSettingsWindowController.cpp

namespace qv {

void startModelSide();

} // namespace qv
