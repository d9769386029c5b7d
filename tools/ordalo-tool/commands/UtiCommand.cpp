// uti: prints the type identifier of each file or folder.

#include "ToolCommand.h"
#include "platform/types/QVTypeIdentifier.h"

namespace {
int utiCommand(const QStringList &args)
{
    if (args.isEmpty())
        return tool::usageError(QStringLiteral("uti FILE..."));
    int status = 0;
    for (const QString &path : args) {
        QVError error;
        const QString type = QVTypeIdentifier::typeOfFile(path, &error);
        // An empty type marks a failure for this path alone. The status becomes 1, but the
        // remaining paths are still typed.
        if (type.isEmpty()) {
            tool::err(error.localizedDescription());
            status = 1;
            continue;
        }
        // Tab-separated with the type first, one line per path.
        tool::out(QStringLiteral("%1\t%2").arg(type, path));
    }
    return status;
}
} // namespace

ORDALO_TOOL_COMMAND("uti", "uti FILE...", ToolApp::Core, utiCommand);
