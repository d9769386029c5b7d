// search [--library PATH] [--check] TEXT: turns a search text into the document predicate, prints its text form
// and the titles of the matching documents (trash left out), on the library package at PATH (opened as the program
// opens it) or on a store of sample documents made for the run. With --check the predicate also runs in memory over
// every document and the command reports whether that agrees with the store's SQL answer.
#include "ToolCommand.h"

#include "model/DocumentEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVDataSearchPredicate.h"

#include <QSet>

namespace {
const QString kSearchUsage = QStringLiteral("search [--library PATH] [--check] TEXT");

QSet<QString> uids(const QList<DocumentEntity *> &documents)
{
    QSet<QString> set;
    for (const auto *document : documents)
        set.insert(document->uid());
    return set;
}
} // namespace

ORDALO_TOOL_COMMAND("search", "search [--library PATH] [--check] TEXT", ToolApp::Core, [](const QStringList &args) {
    QString library;
    QString text;
    bool check = false;
    bool haveText = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--check"))
            check = true;
        else if (args.at(i) == QLatin1String("--library") && i + 1 < args.size())
            library = args.at(++i);
        else if (!haveText) {
            text = args.at(i);
            haveText = true;
        } else
            return tool::usageError(kSearchUsage);
    }
    if (!haveText)
        return tool::usageError(kSearchUsage);
    return tool::withDocuments(library, [&](QVManagedObjectContext &context, const QList<DocumentEntity *> &documents,
                                            const QString &) {
        const auto search = QVDataSearchPredicate().predicateFromSearchString(text);
        tool::out(QStringLiteral("predicate: %1").arg(search ? search->toString() : QStringLiteral("nil (no search)")));
        QVPredicate predicate = *QVPredicate::parse(QStringLiteral("(archived == nil OR archived == false)"));
        if (search)
            predicate = QVPredicate::andPredicate({predicate, *search});

        QVError error;
        const auto fetched = context.fetch(QVFetchRequest(DocumentEntity::entityName(), predicate), &error);
        if (!fetched) {
            tool::err(QStringLiteral("The fetch failed: %1").arg(error.toString()));
            return 1;
        }
        QList<DocumentEntity *> found;
        for (auto *object : *fetched)
            if (auto *document = dynamic_cast<DocumentEntity *>(object))
                found.append(document);
        std::sort(found.begin(), found.end(),
                  [](const DocumentEntity *a, const DocumentEntity *b) { return a->title() < b->title(); });
        for (const auto *document : found)
            tool::out(QStringLiteral("  %1").arg(document->title()));
        tool::out(QStringLiteral("%1 matching documents").arg(found.size()));
        if (!check)
            return 0;

        // The store answered in SQL (nothing unsaved); now every document in memory.
        QList<DocumentEntity *> inMemory;
        for (auto *document : documents)
            if (predicate.evaluate(*document))
                inMemory.append(document);
        const QSet<QString> sql = uids(found);
        const QSet<QString> memory = uids(inMemory);
        if (sql == memory) {
            tool::out(QStringLiteral("check: SQL and memory agree (%1 documents)").arg(sql.size()));
            return 0;
        }
        tool::out(QStringLiteral("check: SQL and memory DISAGREE: SQL %1, memory %2 documents")
                      .arg(sql.size())
                      .arg(memory.size()));
        for (auto *document : documents)
            if (sql.contains(document->uid()) != memory.contains(document->uid()))
                tool::out(QStringLiteral("  only in %1: %2")
                              .arg(sql.contains(document->uid()) ? QStringLiteral("SQL") : QStringLiteral("memory"),
                                   document->title()));
        return 2;
    });
});
