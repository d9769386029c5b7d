// guess --library L --uid U: what recognition found for the document next to what it holds now, as the guess
// pane shows it (amounts as the user's locale writes them): one line per field, "<field>\t<value>\t<mark>" with
// the mark green (agrees), red (differs) or "-" (nothing to compare).
#include "ToolCommand.h"

#include "window/inspector/GuessFields.h"

#include "model/DocumentEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/predicate/QVPredicate.h"

namespace {
const QString kGuessUsage = QStringLiteral("guess --library L --uid U");

int runGuess(const QStringList &args)
{
    QString library, uid;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--library") && i + 1 < args.size())
            library = args[++i];
        else if (args[i] == QLatin1String("--uid") && i + 1 < args.size())
            uid = args[++i];
        else
            return tool::usageError(kGuessUsage);
    }
    if (library.isEmpty() || uid.isEmpty())
        return tool::usageError(kGuessUsage);
    return tool::withLibrary(library, [&](QVOrdaloLibrary &lib) {
        const auto found =
            qv::fetch(*lib.moc(), DocumentEntity::entityName(), QVPredicate::parse(QStringLiteral("uid == %@"), {uid}));
        if (!found || found->isEmpty()) {
            tool::err(QStringLiteral("no document %1 in %2").arg(uid, library));
            return 2;
        }
        for (const GuessField &field : GuessFields::of(*static_cast<DocumentEntity *>(found->first())))
            tool::out(QStringLiteral("%1\t%2\t%3").arg(field.name, field.value, GuessField::markName(field.mark)));
        return 0;
    });
}
} // namespace

ORDALO_TOOL_COMMAND("guess", "guess --library L --uid U", ToolApp::Core, runGuess);
