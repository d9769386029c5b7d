// pdf-detail --library L [--uid U] [--width W] [--height H] [--screenshot OUT.png [--dark]] [--show]: the
// right-hand pane of one selected document as the library window shows it, the PDF preview with its found values
// and the inspector beside it, for the document of that uid (the first of the library without one). With
// --screenshot it writes its picture, drawn offscreen once the visible pages are rendered; --show keeps it on
// screen in a window of its own until that is closed (to use it by hand or with xdotool).
#include "ToolCommand.h"

#include "window/inspector/QVInfoViewController.h"
#include "window/pdfview/QVPDFDetailViewController.h"

#include "app/QVAppDelegate.h"

#include "model/DocumentEntity.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/predicate/QVPredicate.h"

#include "gui/widgets/WidgetPalette.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStyleFactory>

namespace {
const QString kPdfDetailUsage = QStringLiteral("pdf-detail --library L [--uid U] [--width W] [--height H] "
                                               "[--screenshot OUT.png [--dark]] [--show]");

int runPdfDetail(const QStringList &args)
{
    QString library, uid, screenshot;
    int width = 900, height = 700;
    bool dark = false;
    bool interactive = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--library") && hasValue)
            library = args[++i];
        else if (arg == QLatin1String("--uid") && hasValue)
            uid = args[++i];
        else if (arg == QLatin1String("--width") && hasValue)
            width = args[++i].toInt();
        else if (arg == QLatin1String("--height") && hasValue)
            height = args[++i].toInt();
        else if (arg == QLatin1String("--screenshot") && hasValue)
            screenshot = args[++i];
        else if (arg == QLatin1String("--dark"))
            dark = true;
        else if (arg == QLatin1String("--show"))
            interactive = true;
        else
            return tool::usageError(kPdfDetailUsage);
    }
    if (library.isEmpty() || width < 100 || height < 100 || (screenshot.isEmpty() && !interactive))
        return tool::usageError(kPdfDetailUsage);
    QVUserDefaults::standardUserDefaults().registerDefaults(
        QVAppDelegate::registeredDefaults(QCoreApplication::applicationVersion()));
    QVInfoViewController::registerClasses();
    if (dark) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(qv::darkDesktopPalette());
    }
    return tool::withLibrary(library, [&](QVOrdaloLibrary &lib) {
        const auto found = uid.isEmpty() ? qv::fetchAll(*lib.moc(), DocumentEntity::entityName())
                                         : qv::fetch(*lib.moc(), DocumentEntity::entityName(),
                                                     QVPredicate::parse(QStringLiteral("uid == %@"), {uid}));
        if (!found || found->isEmpty()) {
            tool::err(uid.isEmpty() ? QStringLiteral("no document in %1").arg(library)
                                    : QStringLiteral("no document %1 in %2").arg(uid, library));
            return 2;
        }
        QVPDFDetailViewController detail;
        detail.configure();
        QWidget *view = detail.view();
        view->setAttribute(Qt::WA_DontShowOnScreen, !interactive);
        view->setWindowTitle(QStringLiteral("PDF detail"));
        view->resize(width, height);
        view->show();
        detail.setRepresentedObject(QVariant::fromValue(found->first()->objectID()));
        QVPDFView *pdf = detail.pdfController()->pdfView();
        QElapsedTimer waited;
        waited.start();
        while (!pdf->isIdle() && waited.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();
        int status = screenshot.isEmpty() ? 0 : tool::writePicture(view, screenshot);
        if (interactive) {
            view->setAttribute(Qt::WA_DeleteOnClose, false);
            QEventLoop shown;
            QObject::connect(qApp, &QApplication::lastWindowClosed, &shown, &QEventLoop::quit);
            shown.exec();
        }
        detail.setRepresentedObject({});
        return status;
    });
}
} // namespace

ORDALO_TOOL_COMMAND("pdf-detail",
                    "pdf-detail --library L [--uid U] [--width W] [--height H] [--screenshot OUT.png [--dark]] "
                    "[--show]",
                    ToolApp::Widgets, runPdfDetail);
