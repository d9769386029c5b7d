// inspector --library L [--uid U[,U...]] [--debug] [--screenshot OUT.png [--dark]]: the inspector for the
// documents of those uids (several: a multiple selection; none: no selection) under the current user defaults
// (the program's registered ones beneath what the user set; --debug switches the developer panes on for the run).
// Prints one line per pane, "<class name>\t<height>", and with --screenshot writes its picture, drawn offscreen;
// --show keeps it on screen in a window of its own until that is closed (to use it by hand or with xdotool).
#include "ToolCommand.h"

#include "window/bank/QVInfoBank.h"
#include "window/inspector/QVInfoViewController.h"
#include "window/inspector/QVViewControllersListedView.h"

#include "app/QVAppDelegate.h"

#include "model/DocumentEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/predicate/QVPredicate.h"

#include "gui/widgets/WidgetPalette.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPalette>
#include <QStyleFactory>

namespace {
const QString kInspectorUsage =
    QStringLiteral("inspector --library L [--uid U[,U...]] [--debug] [--screenshot OUT.png [--dark]] [--show]");

int runInspector(const QStringList &args)
{
    QString library, screenshot;
    QStringList uids;
    bool dark = false;
    bool debug = false;
    bool interactive = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--library") && i + 1 < args.size())
            library = args[++i];
        else if (arg == QLatin1String("--uid") && i + 1 < args.size())
            uids += args[++i].split(u',', Qt::SkipEmptyParts);
        else if (arg == QLatin1String("--screenshot") && i + 1 < args.size())
            screenshot = args[++i];
        else if (arg == QLatin1String("--dark"))
            dark = true;
        else if (arg == QLatin1String("--debug"))
            debug = true;
        else if (arg == QLatin1String("--show"))
            interactive = true;
        else
            return tool::usageError(kInspectorUsage);
    }
    if (library.isEmpty())
        return tool::usageError(kInspectorUsage);
    QVUserDefaults &defaults = QVUserDefaults::standardUserDefaults();
    defaults.registerDefaults(QVAppDelegate::registeredDefaults(QCoreApplication::applicationVersion()));
    QVInfoViewController::registerClasses();
    QVInfoBank::registerClasses();
    if (dark) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(qv::darkDesktopPalette());
    }
    return tool::withLibrary(library, [&](QVOrdaloLibrary &lib) {
        QVManagedObjectContext *context = lib.moc();
        QList<QVManagedObjectID> ids;
        for (const QString &uid : std::as_const(uids)) {
            const auto found = qv::fetch(*context, DocumentEntity::entityName(),
                                         QVPredicate::parse(QStringLiteral("uid == %@"), {uid}));
            if (!found || found->isEmpty()) {
                tool::err(QStringLiteral("no document %1 in %2").arg(uid, library));
                return 2;
            }
            ids.append(found->first()->objectID());
        }
        const QVariant debugBefore = defaults.objectForKey(QStringLiteral("Debug"));
        if (debug)
            defaults.setBool(true, QStringLiteral("Debug"));
        QVInfoViewController inspector;
        inspector.configure();
        inspector.setManagedObjectContext(context);
        QWidget *view = inspector.view();
        view->setAttribute(Qt::WA_DontShowOnScreen, !interactive);
        view->setWindowTitle(QStringLiteral("Inspector"));
        view->resize(300, 900);
        view->show();
        inspector.setRepresentedObject(ids.isEmpty()     ? QVariant()
                                       : ids.size() == 1 ? QVariant::fromValue(ids.first())
                                                         : QVariant::fromValue(ids));
        QApplication::processEvents();
        QVViewControllersListedView *list = inspector.listViewController();
        const QStringList names = list->paneNames();
        const QList<int> heights = list->paneHeights();
        for (qsizetype i = 0; i < names.size(); ++i)
            tool::out(QStringLiteral("%1\t%2").arg(names.at(i)).arg(heights.value(i)));
        int status = 0;
        if (!screenshot.isEmpty()) {
            // The picture as tall as the panes need, so nothing is cut off.
            const int content = list->backgroundView()->sizeHint().height() + 60;
            view->resize(300, std::max(300, content));
            QApplication::processEvents();
            status = tool::writePicture(view, screenshot);
        }
        if (interactive) {
            view->setAttribute(Qt::WA_DeleteOnClose, false);
            QEventLoop shown;
            QObject::connect(qApp, &QApplication::lastWindowClosed, &shown, &QEventLoop::quit);
            shown.exec();
        }
        inspector.setRepresentedObject({});
        if (debug) {
            if (debugBefore.isValid())
                defaults.setObjectForKey(debugBefore, QStringLiteral("Debug"));
            else
                defaults.removeObjectForKey(QStringLiteral("Debug"));
        }
        return status;
    });
}
} // namespace

ORDALO_TOOL_COMMAND("inspector",
                    "inspector --library L [--uid U[,U...]] [--debug] [--screenshot OUT.png [--dark]] [--show]",
                    ToolApp::Widgets, runInspector);
