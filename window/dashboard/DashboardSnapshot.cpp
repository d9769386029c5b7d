#include "window/dashboard/DashboardSnapshot.h"

#include "model/CategoryEntity.h"
#include "model/DocumentEntity.h"
#include "model/SenderEntity.h"

#include "kit/QVAssert.h"
#include "kit/QVLocalize.h"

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
        const QString translated = qv::localizedString(QString::fromLatin1(kShortMonths[month - 1]));
        texts.monthNames.append(translated.isEmpty() ? locale.standaloneMonthName(month, QLocale::ShortFormat)
                                                     : translated);
    }
    texts.months = qv::localize(QStringLiteral("Months"));
    texts.years = qv::localize(QStringLiteral("Years"));
    texts.profit = qv::localize(QStringLiteral("Profit:"));
    texts.others = qv::localize(QStringLiteral("Others"));
    texts.unassigned = qv::localize(QStringLiteral("Unassigned"));
    for (const char *key : {"Info", "Tax", "Contacts (Credit)", "Contacts (Debit)", "Categories (Credit)",
                            "Categories (Debit)", "Total", "Net", "Credit", "Debit", "Combined", "Unassigned"}) {
        const QString name = QString::fromLatin1(key);
        // "Net" is labelled with the word the rest of the program uses for it.
        texts.labels.append({name, qv::localize(name == QLatin1String("Net") ? QStringLiteral("Subtotal") : name)});
    }
    return texts;
}

DashboardSnapshot DashboardSnapshot::take(const QList<DocumentEntity *> &documents, const QString &title,
                                          const QString &defaultCurrency)
{
    QVAssertMainThread();
    DashboardSnapshot snapshot;
    snapshot.title = title;
    snapshot.defaultCurrency = defaultCurrency;
    snapshot.locale = QLocale().name();
    snapshot.documents.reserve(documents.size());
    for (const DocumentEntity *document : documents) {
        if (!document)
            continue;
        DashboardDocument item;
        item.date = document->significantDate();
        item.gross = document->amountNormalized().value_or(QVDecimal());
        item.net = document->netNormalized().value_or(QVDecimal());
        item.tax = document->tax().value_or(QVDecimal());
        item.currencyCode = document->currencyCode();
        item.credit = document->credit();
        if (const SenderEntity *sender = document->sender()) {
            item.sender = reinterpret_cast<quintptr>(sender);
            if (!snapshot.senderTitles.contains(item.sender))
                snapshot.senderTitles.insert(item.sender, sender->title());
        }
        if (const CategoryEntity *category = document->category()) {
            item.category = reinterpret_cast<quintptr>(category);
            if (!snapshot.categoryTitles.contains(item.category))
                snapshot.categoryTitles.insert(item.category, category->title());
        }
        snapshot.documents.append(std::move(item));
    }
    return snapshot;
}
