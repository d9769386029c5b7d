#pragma once
// A handful of sample documents (senders, categories, tags, amounts in two currencies, stored PDF files,
// an archived one) for the developer tool and the tests, made in a store in a temporary package, with a
// stand-in library that answers the library currency and the export template.

#include "model/EntityLibrary.h"

#include "platform/store/QVManagedObjectContext.h"

#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

class DocumentEntity;

class SampleDocuments {
public:
    // The library a sample store answers with: settings only.
    class Library : public EntityLibrary {
    public:
        QVariantMap settings{{QStringLiteral("QVDefaultCurrency"), QStringLiteral("EUR")}};
        QVariant settingForKey(const QString &key) const override { return settings.value(key); }
    };

    // An empty store "Data.db" in a new temporary package folder, or in `packageFolder` when given, with the
    // library lookup installed for it. Invalid (see error()) when the store cannot be opened.
    explicit SampleDocuments(const QString &packageFolder = QString());
    ~SampleDocuments();
    SampleDocuments(const SampleDocuments &) = delete;
    SampleDocuments &operator=(const SampleDocuments &) = delete;

    bool isValid() const { return m_context != nullptr; }
    QString error() const { return m_error; }
    QString packageFolder() const { return m_folder; }
    QVManagedObjectContext &context() { return *m_context; }
    Library &library() { return m_library; }

    // Inserts the sample documents and saves.
    void fill();
    // Every document of the store, by title.
    QList<DocumentEntity *> documents();
    // Saves the main context; false with the reason in error().
    bool save();

private:
    std::unique_ptr<QTemporaryDir> m_temporary;
    QString m_folder;
    Library m_library;
    std::shared_ptr<QVPersistentStoreCoordinator> m_coordinator;
    std::unique_ptr<QVManagedObjectContext> m_context;
    QString m_error;
};
