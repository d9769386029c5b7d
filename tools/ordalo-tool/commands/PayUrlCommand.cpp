// pay-url --app ID --library L --uid U [--reason TEXT] [--launch]: the address that hands the transfer of one
// document to the banking application of that desktop id (its own form for the iFinance ids, the banking form
// otherwise), the reason from the option or else the library's reason template; --launch also starts the
// application with it. Status 2 when the document cannot be paid or the application did not start.
#include "BankingToolSupport.h"

#include "model/PaymentRequest.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/apps/DesktopApps.h"

namespace {
const QString kPayUrlUsage =
    QStringLiteral("pay-url --app ID --library LIB.ordalo --uid UID [--reason TEXT] [--launch]");

int runPayUrl(const QStringList &args)
{
    const banking::Arguments arguments =
        banking::parse(args, {QStringLiteral("--app"), QStringLiteral("--library"), QStringLiteral("--reason")},
                       {QStringLiteral("--launch")});
    const QString app = arguments.values.value(QStringLiteral("--app"));
    const QString library = arguments.values.value(QStringLiteral("--library"));
    if (!arguments.valid || app.isEmpty() || library.isEmpty() || arguments.uids.size() != 1)
        return tool::usageError(kPayUrlUsage);
    if (app.startsWith(PaymentRequest::kBankXId)) {
        tool::err(QStringLiteral("%1 takes a script, which cannot run on this system").arg(app));
        return 2;
    }
    return banking::withPayableDocument(library, arguments.uids.first(),
                                        [&](QVOrdaloLibrary &, const DocumentEntity &document) {
                                            const QString reason = banking::reasonOf(arguments, document);
                                            const QUrl url = PaymentRequest::urlForApplication(app, document, reason);
                                            tool::out(url.toString(QUrl::FullyEncoded));
                                            if (!arguments.flags.contains(QStringLiteral("--launch")))
                                                return 0;
                                            QVError error;
                                            if (!DesktopApps::launch(app, {url}, &error)) {
                                                tool::err(error.localizedDescription());
                                                return 2;
                                            }
                                            return 0;
                                        });
}
} // namespace

ORDALO_TOOL_COMMAND("pay-url", "pay-url --app ID --library LIB.ordalo --uid UID [--reason TEXT] [--launch]",
                    ToolApp::Core, runPayUrl);
