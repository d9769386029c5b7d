// list LIB.ordalo [--node UID] [--search TEXT] [--filter PREDICATE] [--sort FIELD:asc|desc]: the uids of the
// documents the window's list shows for a sidebar node, a search text and a filter, in the list's order. The
// query runs on the list's own lane, as in the window.
#include "ToolCommand.h"

#include "window/list/QVDocumentListModel.h"
#include "window/list/QVDocumentListQuery.h"
#include "window/list/QVListNodeResolver.h"

#include "model/DocumentEntity.h"
#include "model/QVOrdaloLibrary.h"

namespace {
const QString kUsage = QStringLiteral(
    "list LIB.ordalo [--node UID] [--search TEXT] [--filter PREDICATE] [--sort FIELD:asc|desc] [--count]");

int runList(const QStringList &args)
{
    QString path, nodeUID = QStringLiteral("all"), search, filterText, sortText = QStringLiteral("date:desc");
    bool countOnly = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--node") && hasValue)
            nodeUID = args.at(++i);
        else if (arg == QLatin1String("--search") && hasValue)
            search = args.at(++i);
        else if (arg == QLatin1String("--filter") && hasValue)
            filterText = args.at(++i);
        else if (arg == QLatin1String("--sort") && hasValue)
            sortText = args.at(++i);
        else if (arg == QLatin1String("--count"))
            countOnly = true;
        else if (arg.startsWith(QLatin1String("--")) || !path.isEmpty())
            return tool::usageError(kUsage);
        else
            path = arg;
    }
    if (path.isEmpty())
        return tool::usageError(kUsage);
    const QString field = sortText.section(u':', 0, 0);
    const QString direction = sortText.section(u':', 1);
    if (!QVDocumentListQuery::sortFields().contains(field) ||
        (direction != QLatin1String("asc") && direction != QLatin1String("desc"))) {
        tool::err(QStringLiteral("--sort takes FIELD:asc or FIELD:desc with FIELD one of: %1")
                      .arg(QVDocumentListQuery::sortFields().join(QStringLiteral(", "))));
        return 2;
    }
    std::optional<QVPredicate> filter;
    if (!filterText.isEmpty()) {
        QVError error;
        filter = QVPredicate::parse(filterText, {}, &error);
        if (!filter) {
            tool::err(QStringLiteral("--filter: %1").arg(error.localizedDescription()));
            return 2;
        }
    }
    return tool::withLibrary(path, [&](QVOrdaloLibrary &library) {
        QString why;
        const auto node = QVListNodeResolver::nodeForUID(*library.moc(), nodeUID, 1, &why);
        if (!node) {
            tool::err(why);
            return 2;
        }
        QVDocumentListModel model(library.moc());
        model.setRequest(QVDocumentListQuery::fetchRequest(
            QVDocumentListQuery::listPredicate(node->predicate, search, filter),
            QVDocumentListQuery::sortDescriptor(field, direction == QLatin1String("asc"))));
        model.waitForQuery();
        if (countOnly) {
            tool::out(QString::number(model.count()));
            return 0;
        }
        for (qsizetype row = 0; row < model.count(); ++row)
            if (const DocumentEntity *document = model.documentAt(row))
                tool::out(document->uid());
        return 0;
    });
}
} // namespace

ORDALO_TOOL_COMMAND("list",
                    "list LIB.ordalo [--node UID] [--search TEXT] [--filter PREDICATE] [--sort FIELD:asc|desc] "
                    "[--count]",
                    ToolApp::Gui, runList);
