/*
 * Builds a throwaway document store and fills it with a fixed set of sample documents. The
 * constructor opens the store Data.db in a temporary or given folder. It makes a main context that
 * saves only when save() is called, and points the entity library lookup at this object's own
 * Library. fill() turns each Sample row into a document with amounts, dates, assignments and a
 * small stored file, then saves once, and documents() reads them back sorted by title. The
 * destructor removes the lookup and the cache before releasing the context and the store.
 */
#include "model/SampleDocuments.h"

#include "model/DocumentAssignment.h"
#include "model/DocumentEntity.h"
#include "model/DocumentInfo.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/OrdaloModel.h"
#include "model/QVStorage.h"
#include "model/TaxValueEntity.h"

#include "platform/store/QVPersistentStoreCoordinator.h"

#include "kit/Digest.h"

#include <QDir>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {
// One sample row as plain C strings. A null category is not assigned, a null paid date becomes an
// invalid QDateTime, and the rate is read only when tax is set.
struct Sample {
    const char *title;
    const char *sender;
    const char *category;
    QStringList tags;
    const char *content;
    const char *gross;
    const char *tax;
    const char *rate;
    const char *currency;
    const char *date; // ISO day
    const char *paid; // ISO day or null
    bool archived;
};

// Gives noon UTC on the ISO day, so any local time within twelve hours of UTC still falls on the
// same calendar day. For "2024-03-05" the result is 2024-03-05 12:00 UTC, and a null pointer gives
// an invalid QDateTime.
QDateTime day(const char *iso)
{
    return iso ? QDateTime(QDate::fromString(QString::fromLatin1(iso), Qt::ISODate), QTime(12, 0), QTimeZone::utc())
               : QDateTime();
}

// Writes the bytes under the new storage object's uid into the package's documents folder, which
// is made if missing, then records size and MD5 and links a file object as documentFile. If the
// write fails it returns early: the storage object stays in the context without size or hash, and
// the document gets no file.
void storeFile(DocumentEntity &document, const QByteArray &bytes)
{
    QVManagedObjectContext &moc = *document.managedObjectContext();
    FileStorageEntity *storage = FileStorageEntity::make(moc);
    if (!QVStorage::folderOf(document.basePath(), QVStorage::kDocumentsFolderName, PackageFolder::Make::IfMissing)
             .writeFile(storage->uid(), bytes))
        return;
    storage->setSize(bytes.size());
    storage->setMd5(qv::md5HexString(bytes));
    auto *file = qv::makeWithMOC<FileEntity>(moc);
    file->setStorage(storage);
    document.setToOne(QStringLiteral("documentFile"), file);
}
} // namespace

// An empty argument makes a QTemporaryDir that lives as long as this object; otherwise the given
// folder is created together with any missing parents.
SampleDocuments::SampleDocuments(const QString &packageFolder)
{
    if (packageFolder.isEmpty()) {
        m_temporary = std::make_unique<QTemporaryDir>();
        m_folder = m_temporary->path();
    } else {
        m_folder = packageFolder;
        QDir().mkpath(m_folder);
    }
    QVError error;
    m_coordinator = QVPersistentStoreCoordinator::open(QDir(m_folder).filePath(QStringLiteral("Data.db")),
                                                       OrdaloModel::sharedModel(), &error);
    // On failure only m_error is set and m_context stays null, which is what isValid() reports.
    // fill(), documents() and save() dereference the context, so callers check isValid() first.
    if (!m_coordinator) {
        m_error = error.toString();
        return;
    }
    m_context = std::make_unique<QVManagedObjectContext>(m_coordinator);
    // Writing is left to save() alone, so nothing is stored at the end of a turn without an
    // explicit call.
    m_context->setSavesAtEndOfTurn(false);
    // The lookup ignores the context it is asked about and answers this object's Library for every
    // context, until the destructor clears it.
    EntityLibrary::setLookup([this](const QVManagedObjectContext *) { return &m_library; });
}

SampleDocuments::~SampleDocuments()
{
    EntityLibrary::setLookup({});
    // The database URL is read from the context, so the cache is cleared while the context still
    // exists.
    if (m_context)
        DocumentInfo::clearCache(qv::databaseURLString(*m_context));
    // The context is released before the store coordinator is closed.
    m_context.reset();
    if (m_coordinator)
        m_coordinator->close();
}

void SampleDocuments::fill()
{
    const QList<Sample> samples{
        {"Amazon order 302-114",
         "Amazon EU S.a.r.l.",
         "Office",
         {u"office"_s, u"hardware"_s},
         "Amazon EU Rechnung Monitor 27 Zoll",
         "249.99",
         "39.91",
         "19",
         "EUR",
         "2024-03-05",
         "2024-03-06",
         false},
        {"Amazon Marketplace",
         "Amazon EU S.a.r.l.",
         nullptr,
         {u"home"_s},
         "amazon.de Bestellung Kabel",
         "12.30",
         "1.96",
         "19",
         "EUR",
         "2024-03-30",
         nullptr,
         false},
        {"Office rent March",
         "Müller Immobilien",
         "Rent",
         {u"office"_s, u"rent"_s},
         "Miete Büro März",
         "1190",
         "190",
         "19",
         "EUR",
         "2024-03-01",
         "2024-03-03",
         false},
        {"Hotel Zürich",
         "Café Zürich AG",
         "Travel",
         {u"travel"_s},
         "Übernachtung mit Frühstück",
         "320.50",
         "24.43",
         "8.1",
         "CHF",
         "2024-10-27",
         "2024-11-02",
         false},
        {"Old Amazon receipt",
         "Amazon EU S.a.r.l.",
         "Office",
         {u"office"_s},
         "Amazon Druckerpapier",
         "9.99",
         "1.60",
         "19",
         "EUR",
         "2023-12-31",
         nullptr,
         true},
        {"Flight NYC",
         "Lufthansa",
         "Travel",
         {u"travel"_s, u"officetrip"_s},
         "Flug Frankfurt New York",
         "899",
         nullptr,
         nullptr,
         "USD",
         "2024-11-03",
         "2024-11-03",
         false},
    };
    // n restarts at 0 on each call, so the names restart at RE-00001 each time fill() runs.
    int n = 0;
    for (const Sample &s : samples) {
        auto *document = qv::makeWithMOC<DocumentEntity>(*m_context);
        document->setTitle(QString::fromUtf8(s.title));
        document->setValue(QStringLiteral("content"), QString::fromUtf8(s.content));
        // ++n numbers from 1, padded to five digits: the third sample is named RE-00003.
        document->setName(QStringLiteral("RE-%1").arg(++n, 5, 10, QLatin1Char('0')));
        document->setCurrencyCode(QString::fromLatin1(s.currency));
        document->setGross(QVDecimal::fromString(QString::fromLatin1(s.gross)));
        // A row without tax sets neither tax nor rate; the last row has neither.
        if (s.tax)
            document->setTaxForRate(QVDecimal::fromString(QString::fromLatin1(s.tax)),
                                    QVDecimal::fromString(QString::fromLatin1(s.rate)));
        // For a document not in the default currency, the amount is the gross times a fixed rate
        // of 0.9: the CHF row gives 320.50 × 0.9 = 288.45, and the USD row gives 899 × 0.9 =
        // 809.1.
        if (!document->isDefaultCurrency()) {
            document->setExchangeRate(QVDecimal::fromString(QStringLiteral("0.9")));
            document->setAmount(*document->gross() * QVDecimal::fromString(QStringLiteral("0.9")));
        }
        document->setDayDate(day(s.date));
        document->setPaymentDate(day(s.paid));
        // Documents with an even n are confirmed and the others are not, so the samples hold both
        // states.
        document->setValue(QStringLiteral("confirmed"), n % 2 == 0);
        DocumentAssignment::setSenderWithTitle(*document, QString::fromUtf8(s.sender));
        // Only rows that name a category get one; the second row has none.
        if (s.category)
            DocumentAssignment::setCategoryWithTitle(*document, QString::fromUtf8(s.category));
        DocumentAssignment::useTags(*document, s.tags);
        // The bytes are a PDF header line, a comment holding the title, and the end marker, so
        // each sample's file and MD5 differ.
        storeFile(*document, QByteArrayLiteral("%PDF-1.4\n% sample ") + QByteArray(s.title) + "\n%%EOF\n");
        document->setArchived(s.archived);
    }
    // One save covers all rows; a failure shows only through error().
    save();
}

QList<DocumentEntity *> SampleDocuments::documents()
{
    // A failed fetch gives an empty list rather than an error. The sort compares titles by QString
    // code units, so it is case-sensitive.
    auto documents = qv::fetchWithMOC<DocumentEntity>(*m_context).value_or(QList<DocumentEntity *>());
    std::sort(documents.begin(), documents.end(),
              [](const DocumentEntity *a, const DocumentEntity *b) { return a->title() < b->title(); });
    return documents;
}

bool SampleDocuments::save()
{
    QVError error;
    if (m_context->save(&error))
        return true;
    // The reason replaces any earlier error text.
    m_error = error.toString();
    return false;
}
