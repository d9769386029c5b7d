// sidebar LIBRARY [--set KEY=VALUE]...: builds the library window's sidebar of the library as the window's render
// lane does, counts its badges as the badge lane does, and prints the tree: one line per node, indented by depth,
// with its identifier, title and badge. --set overrides one user default (ShowUnconfirmed, showPayment,
// showSender, showCategory, showTags, PaymentDateSignificant) or library setting (JournalViewPerYear,
// ShowArchived, recentImportDate) for this run only; nothing is written.
#include "ToolCommand.h"

#include "window/sidebar/QVTreeFactory.h"

#include "app/QVAppDelegate.h"

#include "model/QVOrdaloLibrary.h"

#include "platform/defaults/QVUserDefaults.h"

#include <QCoreApplication>

namespace {
const QString kSidebarUsage = QStringLiteral("sidebar LIBRARY [--set KEY=VALUE]...");

void print(const QVTreeNodes &nodes, int depth)
{
    for (const QVTreeObjectPtr &node : nodes) {
        tool::out(QStringLiteral("%1%2\t%3\t%4")
                      .arg(QString(depth * 2, QLatin1Char(' ')), node->uid(), node->title(), node->badge()));
        print(node->children(), depth + 1);
    }
}

int runSidebar(const QStringList &args)
{
    QString path;
    QList<QPair<QString, QString>> sets;
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--set") && i + 1 < args.size()) {
            const QString &pair = args.at(++i);
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            if (eq < 1)
                return tool::usageError(kSidebarUsage);
            sets.append({pair.left(eq), pair.mid(eq + 1)});
        } else if (path.isEmpty() && !args.at(i).startsWith(QLatin1String("--"))) {
            path = args.at(i);
        } else {
            return tool::usageError(kSidebarUsage);
        }
    }
    if (path.isEmpty())
        return tool::usageError(kSidebarUsage);
    QVUserDefaults::standardUserDefaults().registerDefaults(
        QVAppDelegate::registeredDefaults(QCoreApplication::applicationVersion()));
    return tool::withLibrary(path, [&](QVOrdaloLibrary &library) {
        QVTreeFactory::Options options = QVTreeFactory::optionsFor(&library);
        for (const auto &[key, value] : sets) {
            if (!options.set(key, value)) {
                tool::err(QStringLiteral("No sidebar option \"%1\"").arg(key));
                return 2;
            }
        }
        QVTreeFactory factory;
        const QVTreeNodes nodes = QVTreeFactory::generateContentOnWorkerThread(*library.moc(), options);
        factory.updateBadgeCounts(
            QVTreeFactory::countBadgesOnWorkerThread(QVTreeFactory::badgeRequests(nodes), *library.moc()));
        factory.updateBadgesForNodes(nodes);
        print(nodes, 0);
        return 0;
    });
}
} // namespace

ORDALO_TOOL_COMMAND("sidebar", "sidebar LIBRARY [--set KEY=VALUE]...", ToolApp::Gui, runSidebar);
