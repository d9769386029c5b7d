// dashboard-json --library LIB.ordalo [--uids UID...] [--title TEXT]: the dashboard's object for the documents of
// the uids, else for every document the list shows under "all", as indented JSON.
// dashboard-pdf --library LIB.ordalo --out OUT.pdf [--uids UID...] [--title TEXT]: the dashboard's page for the
// same documents, drawn by the program's page and saved as the pane's "Save as PDF" saves it.
// dashboard-window --library LIB.ordalo [--uids UID...] [--dark] [--for SECONDS]: the document list of "all" with
// the dashboard beside it in a window on screen (for looking at it under Xvfb; a picture of the page cannot be
// taken offscreen), the uids selected, on a dark desktop palette with --dark; it closes after SECONDS (default 30)
// or when closed.
// Uids may be given as several words or joined by commas; an unknown uid is an error.
#include "ToolCommand.h"

#include "window/dashboard/DashboardCalculator.h"
#include "window/dashboard/DashboardSnapshot.h"
#include "window/dashboard/DashboardViewController.h"

#include "window/list/DocumentListModel.h"
#include "window/list/DocumentListQuery.h"
#include "window/list/QVDocumentListArrayController.h"

#include "model/DocumentEntity.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/html/QVProcessHTML.h"
#include "platform/notify/NotificationNames.h"
#include "platform/notify/QVNotificationCenter.h"

#include "window/list/QVDocumentListViewController.h"
#include "window/sidebar/ListNodeResolver.h"

#include "gui/widgets/QVView.h"
#include "gui/widgets/QVWindow.h"
#include "gui/widgets/WidgetPalette.h"

#include <QApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QSet>
#include <QSplitter>
#include <QTimer>
#include <QWidget>

namespace {
// The web engine must know before the application exists that it shares its graphics contexts.
[[maybe_unused]] const bool s_dashboardPrepared = (QVProcessHTML::prepareApplication(), true);

const QString kJsonUsage = QStringLiteral("dashboard-json --library LIB.ordalo [--uids UID...] [--title TEXT]");
const QString kPdfUsage =
    QStringLiteral("dashboard-pdf --library LIB.ordalo --out OUT.pdf [--uids UID...] [--title TEXT]");
// The page loads and draws within a second or two; this bounds a renderer that never answers.
constexpr int kPageTimeoutMs = 60000;

const QString kDashboardWindowUsage =
    QStringLiteral("dashboard-window --library LIB.ordalo [--uids UID...] [--dark] [--for SECONDS]");

struct Options {
    QString library;
    QString out;
    QString title;
    QStringList uids;
    bool byUids = false;
    bool dark = false;
    int seconds = 30;
};

enum class Kind { Json, Pdf, Window };

std::optional<Options> parse(const QStringList &args, Kind kind)
{
    const bool pdf = kind == Kind::Pdf;
    Options options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (kind == Kind::Window && arg == QLatin1String("--dark")) {
            options.dark = true;
        } else if (kind == Kind::Window && arg == QLatin1String("--for") && hasValue) {
            bool ok = false;
            options.seconds = args.at(++i).toInt(&ok);
            if (!ok || options.seconds < 1)
                return std::nullopt;
        } else if (arg == QLatin1String("--library") && hasValue) {
            options.library = args.at(++i);
        } else if (arg == QLatin1String("--title") && hasValue) {
            options.title = args.at(++i);
        } else if (pdf && arg == QLatin1String("--out") && hasValue) {
            options.out = args.at(++i);
        } else if (arg == QLatin1String("--uids")) {
            options.byUids = true;
            while (i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1String("--")))
                for (const QString &uid : args.at(++i).split(u',', Qt::SkipEmptyParts))
                    options.uids.append(uid.trimmed());
        } else {
            return std::nullopt;
        }
    }
    if (options.library.isEmpty() || (pdf && options.out.isEmpty()) || (options.byUids && options.uids.isEmpty()))
        return std::nullopt;
    return options;
}

// The documents of the options as the list holds them; false (with the reason printed) for an unknown uid.
bool listDocuments(QVOrdaloLibrary &library, const Options &options, DocumentListModel &model)
{
    std::optional<QVPredicate> predicate;
    if (options.byUids) {
        predicate = QVPredicate::parse(QStringLiteral("uid IN %@"), {QVariant(options.uids)});
    } else {
        QString why;
        const auto node = ListNodeResolver::nodeForUID(library, QStringLiteral("all"), &why);
        if (!node) {
            tool::err(why);
            return false;
        }
        predicate = node->predicate;
    }
    model.setRequest(
        DocumentListQuery::fetchRequest(predicate, DocumentListQuery::sortDescriptor(QStringLiteral("date"), false)));
    model.waitForQuery();
    if (!options.byUids)
        return true;
    QSet<QString> found;
    for (const DocumentEntity *document : model.allDocuments())
        found.insert(document->uid());
    for (const QString &uid : options.uids) {
        if (!found.contains(uid)) {
            tool::err(QStringLiteral("no document with the uid %1").arg(uid));
            return false;
        }
    }
    return true;
}

QString defaultCurrency(const QVOrdaloLibrary &library)
{
    return library.settingForKey(QStringLiteral("QVDefaultCurrency")).toString();
}

int runJson(const QStringList &args)
{
    const auto options = parse(args, Kind::Json);
    if (!options)
        return tool::usageError(kJsonUsage);
    return tool::withLibrary(options->library, [&](QVOrdaloLibrary &library) {
        DocumentListModel model(library.moc());
        if (!listDocuments(library, *options, model))
            return 2;
        const DashboardSnapshot snapshot =
            DashboardSnapshot::take(model.allDocuments(), options->title, defaultCurrency(library));
        const auto object = DashboardCalculator(DashboardTexts::current()).calculate(snapshot);
        tool::out(
            QString::fromUtf8(QJsonDocument(object.value_or(QJsonObject())).toJson(QJsonDocument::Indented)).trimmed());
        return 0;
    });
}

// Runs the event loop until `done` answers true or the time is up; false on timeout.
bool waitFor(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer poll, timeout;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(20);
    timeout.start(kPageTimeoutMs);
    if (!done())
        loop.exec();
    return done();
}

int runPdf(const QStringList &args)
{
    const auto options = parse(args, Kind::Pdf);
    if (!options)
        return tool::usageError(kPdfUsage);
    return tool::withLibrary(options->library, [&](QVOrdaloLibrary &library) {
        DocumentListModel model(library.moc());
        if (!listDocuments(library, *options, model))
            return 2;
        QVDocumentListArrayController controller(&model);
        controller.setTitle(options->title);
        auto dashboard = qv::make<DashboardViewController>();
        QWidget *view = dashboard->view();
        view->resize(900, 1100);
        view->show();
        dashboard->setRepresentedObject(QVariant::fromValue(static_cast<QObject *>(&controller)));
        if (!waitFor([&] { return dashboard->isSettled(); }) || !dashboard->isPageLoaded()) {
            tool::err(QStringLiteral("the dashboard's page did not load"));
            return 1;
        }
        std::optional<QString> error;
        dashboard->writePDF(options->out, [&](const QString &problem) { error = problem; });
        if (!waitFor([&] { return error.has_value(); })) {
            tool::err(QStringLiteral("the dashboard was not printed in time"));
            return 1;
        }
        if (!error->isEmpty()) {
            tool::err(QStringLiteral("cannot write %1: %2").arg(options->out, *error));
            return 1;
        }
        tool::out(options->out);
        return 0;
    });
}
int runWindow(const QStringList &args)
{
    const auto options = parse(args, Kind::Window);
    if (!options)
        return tool::usageError(kDashboardWindowUsage);
    if (options->dark)
        QApplication::setPalette(qv::darkDesktopPalette());
    return tool::withLibrary(options->library, [&](QVOrdaloLibrary &library) {
        QString why;
        const auto node = ListNodeResolver::nodeForUID(library, QStringLiteral("all"), &why);
        if (!node) {
            tool::err(why);
            return 2;
        }
        QVDocumentListArrayController::setDefaultPaneMaker(QVDocumentListArrayController::Pane::Dashboard, [] {
            return std::unique_ptr<QVViewController>(qv::make<DashboardViewController>());
        });
        auto list = qv::make<QVDocumentListViewController>();
        QVWindow window;
        window.setWindowTitle(QStringLiteral("Dashboard"));
        window.resize(1100, 760);
        auto *splitter = new QSplitter(&window);
        window.setCentralWidget(splitter);
        splitter->addWidget(list->view());
        auto *pane = new QVView(splitter);
        splitter->addWidget(pane);
        splitter->setSizes({380, 720});
        list->setDestinationView(pane);
        ListNode shown = *node;
        shown.title = QStringLiteral("All Documents");
        list->setNode(shown);
        list->model()->waitForQuery();
        if (options->byUids) {
            QList<qsizetype> rows;
            for (qsizetype row = 0; row < list->model()->count(); ++row)
                if (const DocumentEntity *document = list->model()->documentAt(row);
                    document && options->uids.contains(document->uid()))
                    rows.append(row);
            list->arrayController()->setSelectionIndexes(rows);
        }
        window.show();
        // The window's tick: a changed selection shows at the next second, as in the program.
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout,
                         [] { QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateDashboard); });
        tick.start(1000);
        QEventLoop loop;
        QTimer::singleShot(options->seconds * 1000, &loop, &QEventLoop::quit);
        QObject::connect(qApp, &QApplication::lastWindowClosed, &loop, &QEventLoop::quit);
        loop.exec();
        QVDocumentListArrayController::setDefaultPaneMaker(QVDocumentListArrayController::Pane::Dashboard, {});
        return 0;
    });
}
} // namespace

ORDALO_TOOL_COMMAND("dashboard-json", "dashboard-json --library LIB.ordalo [--uids UID...] [--title TEXT]",
                    ToolApp::Gui, runJson);
ORDALO_TOOL_COMMAND("dashboard-pdf", "dashboard-pdf --library LIB.ordalo --out OUT.pdf [--uids UID...] [--title TEXT]",
                    ToolApp::Widgets, runPdf);
ORDALO_TOOL_COMMAND("dashboard-window",
                    "dashboard-window --library LIB.ordalo [--uids UID...] [--dark] [--for SECONDS]", ToolApp::Widgets,
                    runWindow);
