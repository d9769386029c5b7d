// bank-pane --library L [--uid U] [--dark] --screenshot OUT.png | --show: the inspector's bank pane for one
// document (the first expense that can be paid without --uid), drawn offscreen at the inspector's width, or shown
// in a window to be used until it is closed; --dark in a dark desktop palette.
#include "BankingToolSupport.h"

#include "window/bank/QVInfoBank.h"

#include "kit/widgets/QVDialogPresenter.h"
#include "kit/widgets/QVWidgetPalette.h"

#include "model/PaymentRequest.h"
#include "model/QVOrdaloLibrary.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

namespace {
const QString kUsage =
    QStringLiteral("bank-pane --library LIB.ordalo [--uid UID] [--dark] --screenshot OUT.png | --show");

int run(const QStringList &args)
{
    const banking::Arguments arguments =
        banking::parse(args, {QStringLiteral("--library"), QStringLiteral("--screenshot")},
                       {QStringLiteral("--dark"), QStringLiteral("--show")});
    const QString library = arguments.values.value(QStringLiteral("--library"));
    const QString screenshot = arguments.values.value(QStringLiteral("--screenshot"));
    const bool show = arguments.flags.contains(QStringLiteral("--show"));
    if (!arguments.valid || library.isEmpty() || screenshot.isEmpty() == !show || arguments.uids.size() > 1)
        return tool::usageError(kUsage);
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
        pane.setRepresentedObject(QVariant::fromValue(picked.first()->objectID()));
        window.resize(300, pane.view()->sizeHint().height());
        if (show) {
            // The alerts as the program shows them.
            QVDialogPresenter presenter;
            QVLibraryPresenter::setCurrent(&presenter);
            window.setWindowTitle(QStringLiteral("Bank pane"));
            window.show();
            const int status = QApplication::exec();
            QVLibraryPresenter::setCurrent(nullptr);
            return status;
        }
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        return tool::writePicture(&window, screenshot);
    });
}
} // namespace

ORDALO_TOOL_COMMAND("bank-pane", "bank-pane --library LIB.ordalo [--uid UID] [--dark] --screenshot OUT.png | --show",
                    ToolApp::Widgets, run);
