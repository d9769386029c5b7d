#pragma once
// The library's entity model: every entity with its attributes, relationships, inverses and delete rules, and
// the entity classes the store makes objects of. A library's store is opened with sharedModel().

#include "platform/store/QVManagedObjectModel.h"

#include <memory>

class OrdaloModel {
public:
    // The lengths (UTF-16 units) a text is cut to as it is set: a title or name, the notes, any other short text.
    // A text from outside (a mail's subject, a file's comment, a package's names and notes) would otherwise grow
    // the store and its search index, and slow every later list, for good.
    static constexpr qsizetype kMaxTitleLength = 1000;
    static constexpr qsizetype kMaxNotesLength = 100000;
    static constexpr qsizetype kMaxTextLength = 10000;

    // The descriptions, in the order the model is built from.
    static QList<QVEntityDescription> entityDescriptions();
    // The one model of the process, checked once; also registers the entity classes with the store.
    static std::shared_ptr<const QVManagedObjectModel> sharedModel();
    // The same model without the entity classes, for a process that makes and reads store files but no objects (the
    // repair helper, which thus links none of the classes).
    static std::shared_ptr<const QVManagedObjectModel> storeModel();
    // Makes the store create each entity's objects as instances of its class. Safe to call more than once.
    static void registerEntityClasses();
    // Makes this model the application's model of every library store (once, at start-up).
    static void install();
};
