#pragma once
// The one start-up routine of the model side. Every program calls qv::startModelSide() once its Qt application
// object exists, and every test that links the model gets it from the test main; later calls do nothing. No
// class of the model side installs a process-wide hook on its own.
//
// It installs, in this order:
//  - the type table behind the kit's file tests (QVTypeIdentifier::installFileTypeRegistry)
//  - the library's entity classes and model (OrdaloModel)
//  - the save handler of both saves of the "Safe Database" road (qv::saveAndHandleError)
//  - the keyed-archive classes of found elements and name-template tokens
//  - the lookup from a context to its library (EntityLibrary::setLookup)
//  - the tags transformer's lookup: the open library's main context, on the main thread
//    (QVTagsTransformer::setLookupProvider)
//  - the maker of the exchange-rate service (LibraryServices, role Exchange)
// The library controller installs the access to the open library's settings (LibrarySettingsAccess) while a
// library is open.
//
// Hooks the upper layers install at their own start-up, each from the one source named; without them a library
// runs headless (ordalo-tool's commands install what they need themselves):
//  - LibraryServices makers of the roles Import, Sources, Export and Report, and the export's destination
//    question (QVExport::setPrompt): app/ProgramServices.cpp
//  - LibraryWindowHooks: every maker and call, from the sources its header lists (app, window)
//  - LibraryPresenter::setCurrent, the alert presenter: window/main/LibraryWindowInstaller.cpp
//  - the template transformers known by name (QVValueTransformer::registerClass):
//    window/settings/QVSettingsWindowController.cpp

namespace qv {

void startModelSide();

} // namespace qv
