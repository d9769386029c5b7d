#pragma once
// Shared by the hand-off commands (vat, sepa, pay-url, bank-pane): their arguments read as "--name value" pairs
// and the documents of a library picked by uid.

#include "ToolCommand.h"

#include "model/DocumentEntity.h"
#include "model/QVManagedObjectKit.h"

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

// The documents with those uids, in the order asked; false (naming the missing uid on stderr) when one is missing.
inline bool pick(const QList<DocumentEntity *> &documents, const QStringList &uids, QList<DocumentEntity *> *picked)
{
    QHash<QString, DocumentEntity *> byUID;
    for (DocumentEntity *document : documents)
        byUID.insert(document->uid(), document);
    for (const QString &uid : uids) {
        DocumentEntity *document = byUID.value(uid);
        if (!document) {
            tool::err(QStringLiteral("no document with uid %1").arg(uid));
            return false;
        }
        picked->append(document);
    }
    return true;
}

} // namespace banking
