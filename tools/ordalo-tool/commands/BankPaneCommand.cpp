// bank-pane --library L [--uid U] [--dark] --screenshot OUT.png: the inspector's bank pane for one document (the
// first expense that can be paid without --uid), drawn offscreen at the inspector's width; --dark in a dark
// desktop palette.
#include "BankingToolSupport.h"

#include "window/bank/QVInfoBank.h"

#include "model/PaymentRequest.h"
#include "model/QVOrdaloLibrary.h"

#include <QApplication>
#include <QPalette>
#include <QVBoxLayout>

namespace {
const QString kUsage = QStringLiteral("bank-pane --library LIB.ordalo [--uid UID] [--dark] --screenshot OUT.png");

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    palette.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
    palette.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6));
    palette.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x8a));
    return palette;
}

int run(const QStringList &args)
{
    const banking::Arguments arguments =
        banking::parse(args, {QStringLiteral("--library"), QStringLiteral("--screenshot")}, {QStringLiteral("--dark")});
    const QString library = arguments.values.value(QStringLiteral("--library"));
    const QString screenshot = arguments.values.value(QStringLiteral("--screenshot"));
    if (!arguments.valid || library.isEmpty() || screenshot.isEmpty() || arguments.uids.size() > 1)
        return tool::usageError(kUsage);
    if (arguments.flags.contains(QStringLiteral("--dark")))
        QApplication::setPalette(darkPalette());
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
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        return tool::writePicture(&window, screenshot);
    });
}
} // namespace

ORDALO_TOOL_COMMAND("bank-pane", "bank-pane --library LIB.ordalo [--uid UID] [--dark] --screenshot OUT.png",
                    ToolApp::Widgets, run);
