#pragma once
// What an entity asks of the library its context belongs to: a library setting, the exchange-rate service and
// the sidebar node the window shows. The library document implements it and installs the lookup that finds the
// library of a context (through the store the context works on); without a lookup an entity has no library.

#include <QString>
#include <QVariant>

#include <functional>

class DocumentEntity;
class QVManagedObjectContext;

class EntityLibrary {
public:
    virtual ~EntityLibrary() = default;

    // A value of the library's settings; nil when the key has none.
    virtual QVariant settingForKey(const QString &key) const = 0;
    // Hands the document to the library's exchange-rate service.
    virtual void updateExchangeRateForDocument(DocumentEntity *document) { Q_UNUSED(document) }
    // The identifier of the sidebar node whose documents the window lists ("filter/recent"); empty when none.
    virtual QString currentTreeObjectUID() const { return {}; }
    // Whether this library is the first document of the application's document controller.
    virtual bool isFrontLibrary() const { return true; }

    using Lookup = std::function<EntityLibrary *(const QVManagedObjectContext *context)>;
    // Installed by the library document controller; an empty lookup removes it. Any thread.
    static void setLookup(Lookup lookup);
    // The library of the context, or null.
    static EntityLibrary *libraryOfContext(const QVManagedObjectContext *context);
};
