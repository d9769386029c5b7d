// sepa --library L --uid U [--debtor-name N] [--debtor-iban I] [--payee NAME] [--reason TEXT] --out FILE.xml: the
// SEPA transfer file of one expense (pain.001.001.09), the payer from the options or else the library's banking
// settings, the payee from the option or else the document's contact, the purpose from the option or else the
// library's reason template, cleaned as the program cleans it. Status 2 when the transfer is refused, and where the
// program asks the user: a document without a contact needs --payee, one that gives no purpose --reason.
#include "BankingToolSupport.h"

#include "model/PaymentRequest.h"
#include "model/QVOrdaloLibrary.h"
#include "model/QVOrdaloSettings.h"
#include "model/SepaCreditTransfer.h"

#include "kit/Coercion.h"

namespace {
const QString kSepaUsage =
    QStringLiteral("sepa --library LIB.ordalo --uid UID [--debtor-name NAME] [--debtor-iban IBAN] [--payee NAME] "
                   "[--reason TEXT] --out FILE.xml");

int runSepa(const QStringList &args)
{
    const banking::Arguments arguments =
        banking::parse(args, {QStringLiteral("--library"), QStringLiteral("--out"), QStringLiteral("--debtor-name"),
                              QStringLiteral("--debtor-iban"), QStringLiteral("--payee"), QStringLiteral("--reason")});
    const QString library = arguments.values.value(QStringLiteral("--library"));
    const QString out = arguments.values.value(QStringLiteral("--out"));
    if (!arguments.valid || library.isEmpty() || out.isEmpty() || arguments.uids.size() != 1)
        return tool::usageError(kSepaUsage);
    return banking::withPayableDocument(
        library, arguments.uids.first(), [&](QVOrdaloLibrary &lib, const DocumentEntity &document) {
            QVOrdaloSettings *settings = lib.settings();
            auto setting = [&](const char *option, const char *key) {
                const QString given = arguments.values.value(QString::fromLatin1(option));
                if (!given.isNull() || !settings)
                    return given;
                return qv::toString(settings->objectForKey(QString::fromLatin1(key)));
            };
            const QString reason = banking::reasonOf(arguments, document);
            const QString payee = arguments.values.contains(QStringLiteral("--payee"))
                                      ? arguments.values.value(QStringLiteral("--payee")).trimmed()
                                      : PaymentRequest::creditorName(document).trimmed();
            // What the program asks the user for, the tool is given or refuses without.
            if (payee.isEmpty()) {
                tool::err(QStringLiteral("the document names no contact: give the payee's name with --payee"));
                return 2;
            }
            if (reason.trimmed().isEmpty()) {
                tool::err(QStringLiteral("nothing gives the transfer a purpose: give one with --reason"));
                return 2;
            }
            SepaCreditTransfer::Transfer transfer =
                PaymentRequest::sepaTransfer(document, reason, setting("--debtor-name", "SepaDebitorName"),
                                             setting("--debtor-iban", "SepaDebitorIBAN"));
            transfer.creditorName = payee;
            QVError error;
            const QString xml = SepaCreditTransfer::xml(transfer, &error);
            if (xml.isEmpty()) {
                tool::err(error.localizedDescription());
                return 2;
            }
            if (!SepaCreditTransfer::write(xml, out, &error)) {
                tool::err(error.localizedDescription());
                return 1;
            }
            tool::out(out);
            return 0;
        });
}
} // namespace

ORDALO_TOOL_COMMAND("sepa",
                    "sepa --library LIB.ordalo --uid UID [--debtor-name NAME] [--debtor-iban IBAN] [--payee NAME] "
                    "[--reason TEXT] --out FILE.xml",
                    ToolApp::Core, runSepa);
