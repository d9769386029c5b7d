#pragma once
// What the exchange-rate service needs of a library, over the library's main context and settings: the
// default currency (any thread) and the documents by uid (main thread), copied into and out of the service's
// snapshots. Also the snapshot adapters that the service's callers use on a document's own context thread.

#include "recognition/ExchangeRateDocument.h"

#include <QMutex>
#include <QPointer>
#include <QSet>

class DocumentEntity;
class QVManagedObjectContext;
class QVOrdaloSettings;

class ExchangeRateStore : public ExchangeRateLibrary {
public:
    ExchangeRateStore(QVManagedObjectContext *mainContext, QVOrdaloSettings *settings);

    // Forgets the context and the settings (the library closes): no currency, no documents from then on.
    void detach();
    QVManagedObjectContext *mainContext() const;

    // The values the service reads, taken on the document's context thread.
    static ExchangeRateDocument snapshotOfDocument(const DocumentEntity &document);
    // Writes the three converted values into the document, on its context thread; saving is the caller's.
    static void applySnapshot(const ExchangeRateDocument &snapshot, DocumentEntity &document);

    // ExchangeRateLibrary.
    QString defaultCurrencyCode() const override;
    std::optional<ExchangeRateDocument> exchangeRateDocumentWithUid(const QString &uid) override;
    // Main thread: writes the values into the main context's document, saves the context and tracks the
    // usage event "data_exchange_rate"; drops them (false) when a rate was typed by hand for the document since
    // its conversion began.
    bool saveExchangeRateDocument(const ExchangeRateDocument &document) override;

    // The user typed the document's rate: the answer to a fetch begun before is dropped. Any thread.
    void rateSetByHand(const QString &uid);
    // A conversion of the document begins: its answer counts again. Any thread.
    void conversionBegins(const QString &uid);

private:
    DocumentEntity *documentWithUid(const QString &uid);

    // Guards both pointers and the set: the currency is asked from import threads while the library may close.
    mutable QMutex m_lock;
    QPointer<QVManagedObjectContext> m_mainContext;
    QPointer<QVOrdaloSettings> m_settings;
    QSet<QString> m_setByHand;
};
