#pragma once
// Shared by the hand-off commands (vat, sepa, pay-url, bank-pane): their arguments read as "--name value" pairs
// and the documents of a library picked by uid.

#include "ToolCommand.h"

#include "model/DocumentEntity.h"
#include "model/ManagedObjectKit.h"
#include "model/PaymentReason.h"
#include "model/PaymentRequest.h"
#include "model/QVOrdaloLibrary.h"

#include <QHash>
#include <QSet>

namespace banking {

struct Arguments {
    QHash<QString, QString> values; // "--name" -> value
    QStringList uids;               // every value after --uid or --uids (comma-separated or one per argument)
    QSet<QString> flags;            // switches without a value
    bool valid = true;
};

// Options in `valued` take a value; --uid and --uids take one or more; those in `switches` none.
inline Arguments parse(const QStringList &args, const QStringList &valued, const QStringList &switches = {})
{
    Arguments result;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--uid") || arg == QLatin1String("--uids")) {
            while (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--")))
                for (const QString &uid : args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts))
                    result.uids.append(uid.trimmed());
        } else if (valued.contains(arg) && i + 1 < args.size()) {
            result.values.insert(arg, args[++i]);
        } else if (switches.contains(arg)) {
            result.flags.insert(arg);
        } else {
            result.valid = false;
        }
    }
    return result;
}

// The documents with those uids, in the order asked, each once (a uid given twice counted its document twice in
// the VAT return); false (naming the missing uid on stderr) when one is missing.
inline bool pick(const QList<DocumentEntity *> &documents, const QStringList &uids, QList<DocumentEntity *> *picked)
{
    QHash<QString, DocumentEntity *> byUID;
    for (DocumentEntity *document : documents)
        byUID.insert(document->uid(), document);
    QSet<QString> taken;
    for (const QString &uid : uids) {
        DocumentEntity *document = byUID.value(uid);
        if (!document) {
            tool::err(QStringLiteral("no document with uid %1").arg(uid));
            return false;
        }
        if (!taken.contains(uid)) {
            taken.insert(uid);
            picked->append(document);
        }
    }
    return true;
}

// Opens the library headless and runs `work` on the document of the uid; status 2 (and `work` not run) when it
// is no expense with an amount above 0.
inline int withPayableDocument(const QString &library, const QString &uid,
                               const std::function<int(QVOrdaloLibrary &, const DocumentEntity &)> &work)
{
    return tool::withLibrary(library, [&](QVOrdaloLibrary &lib) {
        const auto all = qv::fetchWithMOC<DocumentEntity>(*lib.moc());
        QList<DocumentEntity *> picked;
        if (!all || !pick(*all, {uid}, &picked))
            return 1;
        if (!PaymentRequest::isPayable(*picked.first())) {
            tool::err(QStringLiteral("only an expense with an amount above 0 can be paid"));
            return 2;
        }
        return work(lib, *picked.first());
    });
}

// The reason of --reason when given, else the library's reason template for the document, cleaned to the
// characters banks take as the program cleans every reason it hands on; empty when nothing is left.
inline QString reasonOf(const Arguments &arguments, const DocumentEntity &document)
{
    const QString reason = arguments.values.contains(QStringLiteral("--reason"))
                               ? arguments.values.value(QStringLiteral("--reason"))
                               : PaymentRequest::reasonForDocument(document);
    return PaymentReason::normalizeReason(reason).value_or(QString());
}

} // namespace banking
