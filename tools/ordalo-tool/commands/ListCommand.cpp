// list LIB.ordalo [--node UID] [--search TEXT] [--filter PREDICATE] [--sort FIELD:asc|desc] [--count]: the uids
// of the documents the window's list shows for a sidebar node, a search text and a filter, in the list's order.
// The query runs on the list's own lane, as in the window.
// list-window LIB.ordalo [the same options but --filter and --count] [--view-mode list|table] [--select all|first|none]
// --screenshot OUT.png: that list (or its table mode) with its filter bar and right-hand pane, drawn offscreen once its
// query has answered.
#include "ToolCommand.h"

#include "window/list/DocumentListModel.h"
#include "window/list/DocumentListQuery.h"
#include "window/list/QVDocumentListViewController.h"
#include "window/list/QVDocumentTableViewController.h"
#include "window/list/QVFilterViewController.h"
#include "window/sidebar/ListNodeResolver.h"

#include "model/DocumentEntity.h"
#include "model/QVOrdaloLibrary.h"

#include "gui/widgets/QVView.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QSplitter>
#include <QTimer>

namespace {
const QString kListUsage = QStringLiteral(
    "list LIB.ordalo [--node UID] [--search TEXT] [--filter PREDICATE] [--sort FIELD:asc|desc] [--count]");
const QString kListWindowUsage = QStringLiteral(
    "list-window LIB.ordalo [--node UID] [--search TEXT] [--sort FIELD:asc|desc] [--view-mode list|table] "
    "[--select all|first|none] --screenshot OUT.png");

// The defaults give the "all" node, date descending, list view mode and no selection.
struct ListOptions {
    QString path;
    QString node = QStringLiteral("all");
    QString search;
    std::optional<QVPredicate> filter;
    QString sortField = QStringLiteral("date");
    bool ascending = false;
    bool countOnly = false;
    QString viewMode = QStringLiteral("list");
    QString select = QStringLiteral("none");
    QString screenshot;
};

// The options of both commands; nullopt (with the reason printed) when they do not parse. The filter is parsed
// into a predicate whose values the store binds, never pasted into SQL.
std::optional<ListOptions> parseOptions(const QStringList &args, bool window, int *status)
{
    ListOptions options;
    const QString &usage = window ? kListWindowUsage : kListUsage;
    QString sortText, filterText;
    *status = 2;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        // The string that an option taking a value writes to; it stays null for --count and for
        // the package path.
        QString *target = nullptr;
        if (arg == QLatin1String("--node"))
            target = &options.node;
        else if (arg == QLatin1String("--search"))
            target = &options.search;
        else if (!window && arg == QLatin1String("--filter"))
            target = &filterText;
        else if (arg == QLatin1String("--sort"))
            target = &sortText;
        else if (window && arg == QLatin1String("--view-mode"))
            target = &options.viewMode;
        else if (window && arg == QLatin1String("--select"))
            target = &options.select;
        else if (window && arg == QLatin1String("--screenshot"))
            target = &options.screenshot;
        // An option is taken with its value only when a value follows; --count is accepted only by
        // list.
        if (target && hasValue) {
            *target = args.at(++i);
        } else if (!window && arg == QLatin1String("--count")) {
            options.countOnly = true;
        } else if (target || arg.startsWith(QLatin1String("--")) || !options.path.isEmpty()) {
            *status = tool::usageError(usage);
            return std::nullopt;
        } else {
            options.path = arg;
        }
    }
    // The view mode is checked for both commands; list always passes, since it keeps the default
    // "list".
    if (options.path.isEmpty() || (window && options.screenshot.isEmpty()) ||
        !QStringList{QStringLiteral("list"), QStringLiteral("table")}.contains(options.viewMode)) {
        *status = tool::usageError(usage);
        return std::nullopt;
    }
    if (!sortText.isEmpty()) {
        // Splits at the first colon: "date:asc" gives field "date" and direction "asc", while
        // "date" alone gives an empty direction, which fails below.
        options.sortField = sortText.section(u':', 0, 0);
        const QString direction = sortText.section(u':', 1);
        if (!DocumentListQuery::sortFields().contains(options.sortField) ||
            (direction != QLatin1String("asc") && direction != QLatin1String("desc"))) {
            tool::err(QStringLiteral("--sort takes FIELD:asc or FIELD:desc with FIELD one of: %1")
                          .arg(DocumentListQuery::sortFields().join(QStringLiteral(", "))));
            return std::nullopt;
        }
        options.ascending = direction == QLatin1String("asc");
    }
    if (!filterText.isEmpty()) {
        QVError error;
        // Parsed with no arguments to bind.
        options.filter = QVPredicate::parse(filterText, {}, &error);
        if (!options.filter) {
            tool::err(QStringLiteral("--filter: %1").arg(error.localizedDescription()));
            return std::nullopt;
        }
    }
    return options;
}

// Opens the library and finds the node of the options; 2 when there is no such node.
int withNode(const ListOptions &options, const std::function<int(QVOrdaloLibrary &, const ListNode &)> &work)
{
    return tool::withLibrary(options.path, [&](QVOrdaloLibrary &library) {
        QString why;
        // Fills why with the message printed when no node matches the uid.
        const auto node = ListNodeResolver::nodeForUID(library, options.node, &why);
        if (!node) {
            tool::err(why);
            return 2;
        }
        return work(library, *node);
    });
}

int runList(const QStringList &args)
{
    int status = 0;
    const auto options = parseOptions(args, false, &status);
    if (!options)
        return status;
    return withNode(*options, [&](QVOrdaloLibrary &library, const ListNode &node) {
        DocumentListModel model(library.moc());
        model.setRequest(DocumentListQuery::fetchRequest(
            DocumentListQuery::listPredicate(node.predicate, options->search, options->filter),
            DocumentListQuery::listSortDescriptor(options->sortField, options->ascending)));
        // Blocks until the query has answered, so count and documentAt read the finished result.
        model.waitForQuery();
        if (options->countOnly) {
            tool::out(QString::number(model.count()));
            return 0;
        }
        // Rows whose document is null are skipped, so fewer uids can print than --count would
        // report.
        for (qsizetype row = 0; row < model.count(); ++row)
            if (const DocumentEntity *document = model.documentAt(row))
                tool::out(document->uid());
        return 0;
    });
}

int runListWindow(const QStringList &args)
{
    int status = 0;
    const auto options = parseOptions(args, true, &status);
    if (!options)
        return status;
    return withNode(*options, [&](QVOrdaloLibrary &library, const ListNode &node) {
        const bool table = options->viewMode == QLatin1String("table");
        // Both modes are driven through the list controller's interface.
        std::unique_ptr<QVDocumentListViewController> list =
            table ? qv::make<QVDocumentTableViewController>() : qv::make<QVDocumentListViewController>();
        QWidget window;
        window.resize(table ? QSize(1280, 640) : QSize(980, 640));
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *splitter = new QSplitter(&window);
        layout->addWidget(splitter);
        splitter->addWidget(list->view());
        auto *pane = new QVView(splitter);
        splitter->addWidget(pane);
        splitter->setSizes(table ? QList<int>{1000, 280} : QList<int>{420, 560});
        // The right-hand pane the list uses as its destination view.
        list->setDestinationView(pane);
        // Sort field and direction are set only in list mode; in table mode --sort has no effect
        // on this controller.
        if (!table) {
            list->setSortByField(options->sortField);
            list->setSortAscending(options->ascending);
        }
        list->setNode(node);
        if (!options->search.isEmpty()) {
            library.setSearchString(options->search);
            // The list asks once typing pauses: let that pause pass, so the query waited for is the search's.
            QEventLoop pause;
            // One millisecond past the search delay, so the list's own timer has fired before this
            // loop quits.
            QTimer::singleShot(QVDocumentListViewController::kSearchDelayMs + 1, &pause, &QEventLoop::quit);
            pause.exec();
        }
        // Waited for only after the node and search are set, so the picture shows their result.
        list->model()->waitForQuery();
        // With "none", or any other value, nothing is selected.
        if (options->select == QLatin1String("all"))
            list->tableView()->selectAll();
        else if (options->select == QLatin1String("first"))
            list->arrayController()->setSelectionIndexes({0});
        window.show();
        // Lets the window lay out and paint before it is grabbed.
        QApplication::processEvents();
        // A grab that cannot be saved exits with 1, as the window picture was not written.
        if (!window.grab().save(options->screenshot)) {
            tool::err(QStringLiteral("cannot write %1").arg(options->screenshot));
            return 1;
        }
        tool::out(options->screenshot);
        return 0;
    });
}
} // namespace

ORDALO_TOOL_COMMAND("list",
                    "list LIB.ordalo [--node UID] [--search TEXT] [--filter PREDICATE] [--sort FIELD:asc|desc] "
                    "[--count]",
                    ToolApp::Gui, runList);
ORDALO_TOOL_COMMAND("list-window",
                    "list-window LIB.ordalo [--node UID] [--search TEXT] [--sort FIELD:asc|desc] [--view-mode "
                    "list|table] [--select all|first|none] --screenshot OUT.png",
                    ToolApp::Widgets, runListWindow);
