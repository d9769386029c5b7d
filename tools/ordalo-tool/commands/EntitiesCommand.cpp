// entities [--currency CODE]: makes a library store in a temporary folder with a few sample documents
// (an expense with two tax lines, an income, a document in a foreign currency), saves it, fetches the documents
// again and prints them with their stored and derived values as JSON.
#include "ToolCommand.h"

#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/EntityLibrary.h"
#include "model/OrdaloModel.h"
#include "model/SenderEntity.h"
#include "model/TagEntity.h"
#include "model/TaxValueEntity.h"

#include "platform/store/QVPersistentStoreCoordinator.h"

#include "kit/QVJSON.h"

#include <QTemporaryDir>

namespace {

// Shown for any argument other than a "--currency CODE" pair, including "--currency" given without
// a code.
const QString kEntitiesUsage = QStringLiteral("entities [--currency CODE]");

// The library setting the entities read; nothing else of a library is needed here.
class ToolLibrary : public EntityLibrary {
public:
    // Answers only the QVDefaultCurrency key, with the code given on the command line; every other
    // key gets an invalid QVariant.
    explicit ToolLibrary(QString currency) : m_currency(std::move(currency)) {}
    QVariant settingForKey(const QString &key) const override
    {
        return key == QLatin1String("QVDefaultCurrency") ? QVariant(m_currency) : QVariant();
    }

private:
    QString m_currency;
};

// Turns a Latin-1 literal into a QVDecimal, so the sample amounts below are written as exact
// decimal text.
QVDecimal dec(const char *text)
{
    return QVDecimal::fromString(QString::fromLatin1(text));
}

// Creates a sender, a category, a tag and three documents in the context without saving them; the
// caller saves them and checks the error.
void makeSamples(QVManagedObjectContext &moc)
{
    auto *acme = qv::makeWithMOC<SenderEntity>(moc);
    acme->setTitle(QStringLiteral("Acme Office Supplies"));
    auto *office = CategoryEntity::make(moc, QStringLiteral("Office"), false, QStringLiteral("Paper and toner"));
    auto *tag = qv::makeWithMOC<TagEntity>(moc);
    tag->setTitle(QStringLiteral("office"));

    auto *expense = qv::makeWithMOC<DocumentEntity>(moc);
    expense->setTitle(QStringLiteral("Toner"));
    expense->setName(QStringLiteral("RE-00042"));
    expense->setDayDate(QDateTime(QDate(2024, 5, 20), QTime(12, 0)));
    // Two setTaxForRate calls at different rates (19 and 7) leave two tax lines, which
    // documentForm later prints under taxValues.
    expense->setGross(dec("126.00"));
    expense->setTaxForRate(dec("15.97"), dec("19"));
    expense->setTaxForRate(dec("0.70"), dec("7"));
    expense->setSender(acme);
    expense->setCategory(office);
    expense->addTag(tag);

    auto *income = qv::makeWithMOC<DocumentEntity>(moc);
    income->setTitle(QStringLiteral("Consulting"));
    income->setName(QStringLiteral("2024-007b"));
    income->setDayDate(QDateTime(QDate(2024, 6, 3), QTime(9, 0)));
    // Marks this document as a credit, unlike the expense, so the signed values printed later can
    // be compared between the two.
    income->setCredit(true);
    income->setGross(dec("595"));
    income->setTaxForRate(dec("95"), dec("19"));

    // Gets its currency code, gross, tax, exchange rate and amount set directly, with no sender,
    // category or tag.
    auto *foreign = qv::makeWithMOC<DocumentEntity>(moc);
    foreign->setTitle(QStringLiteral("Hotel"));
    foreign->setDayDate(QDateTime(QDate(2024, 7, 1), QTime(18, 0)));
    foreign->setCurrencyCode(QStringLiteral("us$"));
    foreign->setGross(dec("110"));
    foreign->setTax(dec("10"));
    foreign->setExchangeRate(dec("0.9123"));
    foreign->setAmount(dec("100.35"));
}

// Reads each key path from the document, with dotted paths such as sender.title going through the
// relation. An invalid result becomes a JSON null, so every document prints the same set of keys.
QVariantMap documentForm(const DocumentEntity *document)
{
    // Built once on the first call; the QVariantMap sorts its keys by itself, so this list fixes
    // which keys appear, not their order.
    static const QStringList s_keys{
        QStringLiteral("uid"),
        QStringLiteral("title"),
        QStringLiteral("name"),
        QStringLiteral("referenceNumber"),
        QStringLiteral("date"),
        QStringLiteral("sender.title"),
        QStringLiteral("category.title"),
        QStringLiteral("tagsString"),
        QStringLiteral("credit"),
        QStringLiteral("currencyCode"),
        QStringLiteral("defaultCurrency"),
        QStringLiteral("gross"),
        QStringLiteral("tax"),
        QStringLiteral("net"),
        QStringLiteral("amount"),
        QStringLiteral("exchangeRateNormalized"),
        QStringLiteral("amountNormalized"),
        QStringLiteral("netNormalized"),
        QStringLiteral("taxNormalized"),
        QStringLiteral("signedGross"),
        QStringLiteral("signedNetNormalized"),
        QStringLiteral("grossWithAllCurrenciesString"),
    };
    QVariantMap form;
    for (const auto &key : s_keys) {
        const QVariant value = document->valueForKeyPath(key);
        form.insert(key, value.isValid() ? value : QVariant::fromValue(nullptr));
    }
    QVariantMap rates;
    // Keyed by the percent as text, with a line that has no percent falling back to a default
    // QVDecimal. Two lines with the same percent share one key, so the later line replaces the
    // earlier one.
    for (const auto *line : document->taxValues())
        rates.insert(line->percent().value_or(QVDecimal()).toString(), BaseEntity::decimalVariant(line->amount()));
    form.insert(QStringLiteral("taxValues"), rates);
    return form;
}

} // namespace

ORDALO_TOOL_COMMAND("entities", "entities [--currency CODE]", ToolApp::Core, [](const QStringList &args) {
    // EUR unless --currency is given; the code is upper-cased, so "usd" becomes "USD".
    QString currency = QStringLiteral("EUR");
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--currency") && i + 1 < args.size())
            currency = args[++i].toUpper();
        else
            return tool::usageError(kEntitiesUsage);
    }
    // The database lives in this folder, which is removed when the lambda returns.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        tool::err(QStringLiteral("No temporary folder: %1").arg(folder.errorString()));
        return 1;
    }
    ToolLibrary library(currency);
    // Every context now resolves to this stack object, so each return after this line first clears
    // the lookup with setLookup({}) before the library is destroyed.
    EntityLibrary::setLookup([&library](const QVManagedObjectContext *) { return &library; });
    int status = 0;
    {
        QVError error;
        auto coordinator = QVPersistentStoreCoordinator::open(folder.filePath(QStringLiteral("Database.sqlite")),
                                                              OrdaloModel::sharedModel(), &error);
        if (!coordinator) {
            tool::err(error.toString());
            EntityLibrary::setLookup({});
            return 1;
        }
        QVManagedObjectContext moc(coordinator);
        // Turned off so that the only save is the explicit one below, whose error is checked.
        moc.setSavesAtEndOfTurn(false);
        makeSamples(moc);
        if (!moc.save(&error)) {
            tool::err(error.toString());
            status = 1;
        } else {
            QVFetchRequest request(DocumentEntity::entityName());
            // Sorted by date, so the documents print in the order expense (May), income (June),
            // foreign (July).
            request.sortDescriptors = {QVSortDescriptor::by(QStringLiteral("date"))};
            const auto objects = moc.fetch(request, &error);
            // A failed fetch still prints an empty JSON array, but the status becomes 1.
            if (!objects) {
                tool::err(error.toString());
                status = 1;
            }
            QVariantList documents;
            // Fetched objects that are not DocumentEntity are skipped by the dynamic_cast.
            for (auto *object : objects.value_or(QList<QVManagedObject *>{}))
                if (auto *document = dynamic_cast<DocumentEntity *>(object))
                    documents.append(documentForm(document));
            const auto text = qv::toJSONPretty(qv::jsonObject(documents));
            if (!text) {
                tool::err(QStringLiteral("The documents could not be written as JSON."));
                status = 1;
            }
            tool::out(text.value_or(QString()));
        }
    }
    EntityLibrary::setLookup({});
    return status;
});
