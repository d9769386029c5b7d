#pragma once
// A library store in a temporary folder for the entity tests, with a stand-in library that answers the
// settings, counts exchange-rate requests and names the shown sidebar node; and a capture of error log lines.

#include "model/EntityLibrary.h"
#include "model/OrdaloModel.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/store/QVManagedObjectContext.h"
#include "platform/store/QVPersistentStoreCoordinator.h"

#include "kit/Log.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace entitytest {

class FakeLibrary : public EntityLibrary {
public:
    QVariantMap settings{{QStringLiteral("QVDefaultCurrency"), QStringLiteral("EUR")}};
    int exchangeRateRequests = 0;
    QString treeObjectUID;

    QVariant settingForKey(const QString &key) const override { return settings.value(key); }
    void updateExchangeRateForDocument(DocumentEntity *) override { ++exchangeRateRequests; }
    QString currentTreeObjectUID() const override { return treeObjectUID; }
};

class TestStore {
public:
    explicit TestStore(bool withLibrary = true)
    {
        open();
        if (withLibrary)
            EntityLibrary::setLookup([this](const QVManagedObjectContext *) { return &library; });
    }
    // Puts back the lookup the model side's start-up installed.
    ~TestStore() { EntityLibrary::setLookup(QVOrdaloLibrary::findLibraryOfContext); }

    // Saves, closes and opens the store again with a fresh context: what was written comes back from the file.
    void reopen()
    {
        save();
        moc.reset();
        coordinator->close();
        coordinator.reset();
        open();
    }
    void save()
    {
        QVError error;
        ASSERT_TRUE(moc->save(&error)) << error.toString().toStdString();
    }
    QString path() const { return dir.path(); }

    QTemporaryDir dir;
    FakeLibrary library;
    std::shared_ptr<QVPersistentStoreCoordinator> coordinator;
    std::unique_ptr<QVManagedObjectContext> moc;

private:
    void open()
    {
        QVError error;
        coordinator = QVPersistentStoreCoordinator::open(dir.filePath(QStringLiteral("Data.db")),
                                                         OrdaloModel::sharedModel(), &error);
        ASSERT_TRUE(coordinator) << error.toString().toStdString();
        moc = std::make_unique<QVManagedObjectContext>(coordinator);
        moc->setSavesAtEndOfTurn(false);
    }
};

// Error lines logged while it lives.
class ErrorLog {
public:
    ErrorLog()
    {
        lines().clear();
        qv::log::setSink([](qv::log::Level level, const char *, const QString &message) {
            if (level == qv::log::Level::Error)
                lines().append(message);
        });
    }
    ~ErrorLog() { qv::log::setSink(nullptr); }
    static QStringList &lines()
    {
        static QStringList s_lines;
        return s_lines;
    }
};

} // namespace entitytest
