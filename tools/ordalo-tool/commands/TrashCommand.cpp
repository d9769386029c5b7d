// trash: moves each file or folder to the freedesktop Trash of its volume and prints where it went.

#include "ToolCommand.h"
#include "platform/trash/QVTrash.h"

namespace {
int trashCommand(const QStringList &args)
{
    if (args.isEmpty())
        return tool::usageError(QStringLiteral("trash FILE..."));
    int status = 0;
    for (const QString &path : args) {
        QVError error;
        const QString trashed = QVTrash::trashItem(path, &error);
        if (trashed.isEmpty()) {
            tool::err(QStringLiteral("%1: %2").arg(path, error.localizedDescription()));
            status = 1;
            continue;
        }
        tool::out(QStringLiteral("%1 -> %2").arg(path, trashed));
    }
    return status;
}
} // namespace

ORDALO_TOOL_COMMAND("trash", "trash FILE...", ToolApp::Core, trashCommand);
