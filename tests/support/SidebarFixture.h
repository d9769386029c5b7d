#pragma once
// A generated library for the sidebar's tests and benchmark: documents with a spread of dates (some without),
// payment dates, confirmation, stars, trash, busy marks, files, import groups, contacts, categories and tags
// (some archived), made through the library's own model in its main context. Deterministic for a seed.

#include "model/QVOrdaloLibrary.h"

#include "platform/store/QVManagedObjectContext.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace sidebarfixture {

struct Counts {
    int documents = 200;
    int senders = 12;
    int categories = 8;
    int tags = 6;
    quint32 seed = 7;
};

// Fills the library and saves it; answers the made documents' number.
inline int fill(QVOrdaloLibrary &library, const Counts &counts = {})
{
    QVManagedObjectContext &moc = *library.moc();
    QRandomGenerator random(counts.seed);
    auto make = [&](const QString &entity, int n, const char *prefix) {
        QList<QVManagedObject *> list;
        for (int i = 0; i < n; ++i) {
            QVManagedObject *object = moc.insertObject(entity);
            object->setValue(QStringLiteral("title"),
                             QStringLiteral("%1 %2").arg(QLatin1String(prefix)).arg(i, 3, 10, QLatin1Char('0')));
            // Every fifth one is archived: listed dimmed, or hidden with ShowArchived.
            if (i % 5 == 4)
                object->setValue(QStringLiteral("archived"), true);
            list.append(object);
        }
        return list;
    };
    const auto senders = make(QStringLiteral("SenderEntity"), counts.senders, "Contact");
    const auto categories = make(QStringLiteral("CategoryEntity"), counts.categories, "Category");
    const auto tags = make(QStringLiteral("TagEntity"), counts.tags, "Tag");
    const QDateTime base(QDate(2019, 1, 1), QTime(0, 0));
    for (int i = 0; i < counts.documents; ++i) {
        QVManagedObject *doc = moc.insertObject(QStringLiteral("DocumentEntity"));
        doc->setValue(QStringLiteral("title"), QStringLiteral("Document %1").arg(i));
        // Days over five years; one in twelve without a date.
        if (random.bounded(12) != 0)
            doc->setValue(QStringLiteral("date"), base.addDays(random.bounded(5 * 365)));
        if (random.bounded(3) != 0)
            doc->setValue(QStringLiteral("paymentDate"), base.addDays(random.bounded(5 * 365)));
        const int confirmed = random.bounded(3);
        if (confirmed < 2)
            doc->setValue(QStringLiteral("confirmed"), confirmed == 1);
        if (random.bounded(7) == 0)
            doc->setValue(QStringLiteral("inbox"), true);
        if (random.bounded(15) == 0)
            doc->setValue(QStringLiteral("archived"), random.bounded(2) == 0);
        if (random.bounded(40) == 0)
            doc->setValue(QStringLiteral("busy"), true);
        if (random.bounded(4) != 0) {
            QVManagedObject *file = moc.insertObject(QStringLiteral("FileEntity"));
            doc->setToOne(QStringLiteral("documentFile"), file);
        }
        doc->setValue(QStringLiteral("importGroupDate"), base.addDays(i / 50));
        if (!senders.isEmpty() && random.bounded(6) != 0)
            doc->setToOne(QStringLiteral("sender"), senders.at(random.bounded(int(senders.size()))));
        if (!categories.isEmpty() && random.bounded(5) != 0)
            doc->setToOne(QStringLiteral("category"), categories.at(random.bounded(int(categories.size()))));
        if (!tags.isEmpty()) {
            const int n = random.bounded(3);
            for (int t = 0; t < n; ++t)
                doc->addToMany(QStringLiteral("tags"), tags.at(random.bounded(int(tags.size()))));
        }
    }
    moc.save();
    library.handleDocumentsCount();
    return counts.documents;
}

} // namespace sidebarfixture
