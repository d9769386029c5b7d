#include "window/dashboard/DashboardSnapshot.h"

#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/DocumentFigures.h"
#include "model/SenderEntity.h"

#include "kit/Assert.h"
#include "kit/QVLocalize.h"

#include "platform/store/QVManagedObjectContext.h"

#include <QLocale>

DashboardTexts DashboardTexts::current()
{
    DashboardTexts texts;
    static const char *const kShortMonths[] = {"short-Jan", "short-Feb", "short-Mar", "short-Apr",
                                               "short-May", "short-Jun", "short-Jul", "short-Aug",
                                               "short-Sep", "short-Oct", "short-Nov", "short-Dec"};
    const QLocale locale;
    texts.monthNames.append(QString());
    for (int month = 1; month <= 12; ++month) {
        // The keys have no English text of their own: without a translation the locale names the month.
        const QString translated = qv::localizedString(QString::fromUtf8(kShortMonths[month - 1]));
        texts.monthNames.append(translated.isEmpty() ? locale.standaloneMonthName(month, QLocale::ShortFormat)
                                                     : translated);
    }
    texts.months = qv::localize(QStringLiteral("Months"));
    texts.years = qv::localize(QStringLiteral("Years"));
    texts.profit = qv::localize(QStringLiteral("Profit:"));
    texts.others = qv::localize(QStringLiteral("Others"));
    texts.unassigned = qv::localize(QStringLiteral("Unassigned"));
    texts.notInSums = qv::localize(QStringLiteral("Not in the sums, no exchange rate: %@"));
    // The page's keys, each labelled with its translation.
    for (const char *key : {QT_TRID_NOOP("Info"), QT_TRID_NOOP("Tax"), QT_TRID_NOOP("Contacts (Credit)"),
                            QT_TRID_NOOP("Contacts (Debit)"), QT_TRID_NOOP("Categories (Credit)"),
                            QT_TRID_NOOP("Categories (Debit)"), QT_TRID_NOOP("Total"), "Net", QT_TRID_NOOP("Credit"),
                            QT_TRID_NOOP("Debit"), QT_TRID_NOOP("Combined"), QT_TRID_NOOP("Unassigned")}) {
        const QString name = QString::fromLatin1(key);
        // "Net" is labelled with the word the rest of the program uses for it.
        texts.labels.append({name, qv::localize(name == QLatin1String("Net") ? QStringLiteral("Subtotal") : name)});
    }
    return texts;
}

DashboardSnapshot DashboardSnapshot::begin(const QString &title, const QString &defaultCurrency)
{
    DashboardSnapshot snapshot;
    snapshot.title = title;
    snapshot.defaultCurrency = defaultCurrency;
    snapshot.locale = QLocale().name();
    return snapshot;
}

DashboardSnapshot DashboardSnapshot::take(const QList<DocumentEntity *> &documents, const QString &title,
                                          const QString &defaultCurrency)
{
    DashboardSnapshot snapshot = begin(title, defaultCurrency);
    snapshot.documents.reserve(documents.size());
    for (const DocumentEntity *document : documents)
        if (document)
            snapshot.add(*document);
    return snapshot;
}

bool DashboardSnapshot::addFromStore(QVManagedObjectContext &parent, const QList<QVManagedObjectID> &ids,
                                     const std::function<bool()> &cancelled)
{
    constexpr qsizetype kChunk = 2000;
    documents.reserve(documents.size() + ids.size());
    for (qsizetype from = 0; from < ids.size(); from += kChunk) {
        if (cancelled())
            return false;
        const QList<QVManagedObjectID> chunk = ids.mid(from, kChunk);
        QVariantList refs;
        refs.reserve(chunk.size());
        for (const QVManagedObjectID &id : chunk)
            refs.append(QVariant::fromValue(ObjectRef(id.entityName(), id.pk())));
        QVManagedObjectContext reader(&parent);
        reader.setSavesAtEndOfTurn(false);
        const auto fetched = reader.fetch(QVFetchRequest(
            DocumentEntity::entityName(), QVPredicate::parse(QStringLiteral("SELF IN %@"), {QVariant(refs)})));
        if (!fetched)
            continue;
        QHash<qint64, const DocumentEntity *> byPk;
        byPk.reserve(fetched->size());
        for (const QVManagedObject *object : *fetched)
            if (const auto *document = dynamic_cast<const DocumentEntity *>(object))
                byPk.insert(object->objectID().pk(), document);
        // In the order of the ids; a document deleted meanwhile is simply no longer in view.
        for (const QVManagedObjectID &id : chunk)
            if (const DocumentEntity *document = byPk.value(id.pk()))
                addByKeys(*document);
    }
    return true;
}

void DashboardSnapshot::addByKeys(const DocumentEntity &document)
{
    DashboardDocument item = plainValues(document);
    // Related objects are keyed by their store key: the chunks' contexts make objects of their own.
    if (const SenderEntity *sender = document.sender()) {
        item.sender = quintptr(sender->objectID().pk());
        if (!senderTitles.contains(item.sender))
            senderTitles.insert(item.sender, sender->title());
    }
    if (const CategoryEntity *category = document.category()) {
        item.category = quintptr(category->objectID().pk());
        if (!categoryTitles.contains(item.category))
            categoryTitles.insert(item.category, category->title());
    }
    documents.append(std::move(item));
}

DashboardDocument DashboardSnapshot::plainValues(const DocumentEntity &document)
{
    DashboardDocument item;
    item.date = document.significantDate();
    const DocumentFigures figures = document.figures();
    if (figures.isInNoSum()) {
        // Without a rate only the amount in the default currency is missing; the net would still be counted at
        // face value, a sum of two currencies: the document is named instead.
        item.notConverted = figures.notInSumsName(document.title());
    } else {
        item.gross = figures.amountNormalized().value_or(QVDecimal());
        item.net = figures.netNormalized().value_or(QVDecimal());
    }
    // In its currency's minor units, as the page shows each figure: its sums add what a reader of the rows adds.
    item.tax = DocumentFigures::inMinorUnits(document.tax().value_or(QVDecimal()), document.currencyCode());
    item.currencyCode = document.currencyCode();
    item.credit = document.credit();
    return item;
}

void DashboardSnapshot::add(const DocumentEntity &document)
{
    QVAssertMainThread();
    DashboardDocument item = plainValues(document);
    if (const SenderEntity *sender = document.sender()) {
        item.sender = reinterpret_cast<quintptr>(sender);
        if (!senderTitles.contains(item.sender))
            senderTitles.insert(item.sender, sender->title());
    }
    if (const CategoryEntity *category = document.category()) {
        item.category = reinterpret_cast<quintptr>(category);
        if (!categoryTitles.contains(item.category))
            categoryTitles.insert(item.category, category->title());
    }
    documents.append(std::move(item));
}
