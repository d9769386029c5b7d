// bank-pane --library L [--uid U[,U...]] [--dark] --screenshot OUT.png | --show: the inspector's bank pane for
// the documents (several: a multiple selection; none given: the first expense that can be paid), drawn offscreen
// at the inspector's width, or shown in a window to be used until it is closed; --dark in a dark desktop palette.
#include "BankingToolSupport.h"

#include "window/bank/QVInfoBank.h"
#include "window/inspector/InspectedDocuments.h"

#include "gui/widgets/DialogPresenter.h"
#include "gui/widgets/WidgetPalette.h"

#include "model/PaymentRequest.h"
#include "model/QVOrdaloLibrary.h"

#include <QApplication>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QWidget>

namespace {
const QString kBankPaneUsage =
    QStringLiteral("bank-pane --library LIB.ordalo [--uid UID[,UID...]] [--dark] --screenshot OUT.png | --show");

int runBankPane(const QStringList &args)
{
    const banking::Arguments arguments =
        banking::parse(args, {QStringLiteral("--library"), QStringLiteral("--screenshot")},
                       {QStringLiteral("--dark"), QStringLiteral("--show")});
    const QString library = arguments.values.value(QStringLiteral("--library"));
    const QString screenshot = arguments.values.value(QStringLiteral("--screenshot"));
    const bool show = arguments.flags.contains(QStringLiteral("--show"));
    if (!arguments.valid || library.isEmpty() || screenshot.isEmpty() == !show)
        return tool::usageError(kBankPaneUsage);
    if (arguments.flags.contains(QStringLiteral("--dark")))
        QApplication::setPalette(qv::darkDesktopPalette());
    QVInfoBank::registerClasses();
    return tool::withLibrary(library, [&](QVOrdaloLibrary &lib) {
        const auto all = qv::fetchWithMOC<DocumentEntity>(*lib.moc());
        QList<DocumentEntity *> picked;
        if (!all || (!arguments.uids.isEmpty() && !banking::pick(*all, arguments.uids, &picked)))
            return 1;
        if (picked.isEmpty())
            for (DocumentEntity *document : *all)
                if (PaymentRequest::isPayable(*document)) {
                    picked.append(document);
                    break;
                }
        if (picked.isEmpty()) {
            tool::err(QStringLiteral("no expense to pay in %1").arg(library));
            return 1;
        }
        QVInfoBank pane;
        pane.configure();
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pane.view());
        layout->addStretch();
        QList<QVManagedObjectID> ids;
        for (const DocumentEntity *document : std::as_const(picked))
            ids.append(document->objectID());
        InspectedDocuments shown(lib.moc(), ids);
        pane.setRepresentedObject(QVariant::fromValue<QObject *>(&shown));
        // The pane lets go of the documents before they go.
        const auto release = qScopeGuard([&pane] { pane.setRepresentedObject({}); });
        window.resize(300, pane.view()->sizeHint().height());
        if (show) {
            // The alerts as the program shows them.
            DialogPresenter presenter;
            LibraryPresenter::setCurrent(&presenter);
            window.setWindowTitle(QStringLiteral("Bank pane"));
            window.show();
            const int status = QApplication::exec();
            LibraryPresenter::setCurrent(nullptr);
            return status;
        }
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        return tool::writePicture(&window, screenshot);
    });
}
} // namespace

ORDALO_TOOL_COMMAND("bank-pane",
                    "bank-pane --library LIB.ordalo [--uid UID[,UID...]] [--dark] --screenshot OUT.png | --show",
                    ToolApp::Widgets, runBankPane);
