// vat --library L [--uids U1,U2 ...] --out FILE.steuerimport: the VAT return of those documents (every document of
// the library without --uids) written as the tax-return application reads it; prints the year, period, figures
// and the documents named in the warnings as JSON. Status 2 when no document has a date.
#include "BankingToolSupport.h"

#include "model/VatReturn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kVatUsage = QStringLiteral("vat --library LIB.ordalo [--uids UID[,UID...]] --out FILE.steuerimport");

int runVat(const QStringList &args)
{
    const banking::Arguments arguments = banking::parse(args, {QStringLiteral("--library"), QStringLiteral("--out")});
    const QString library = arguments.values.value(QStringLiteral("--library"));
    const QString out = arguments.values.value(QStringLiteral("--out"));
    // The parse must succeed, and both --library and --out must be non-empty; otherwise the usage
    // is printed.
    if (!arguments.valid || library.isEmpty() || out.isEmpty())
        return tool::usageError(kVatUsage);
    return tool::withDocuments(
        library, [&](QVManagedObjectContext &, const QList<DocumentEntity *> &all, const QString &) {
            QList<DocumentEntity *> documents;
            // Without --uids, every document of the library goes into the return. A failed pick of
            // the given uids ends the command with status 1.
            if (arguments.uids.isEmpty())
                documents = all;
            else if (!banking::pick(all, arguments.uids, &documents))
                return 1;
            QVError error;
            // A return that cannot be made gives status 2, which keeps it apart from the 1 of a
            // failed pick or write.
            const auto vat = VatReturn::make(documents, &error);
            if (!vat) {
                tool::err(error.localizedDescription());
                return 2;
            }
            // The file is written before any summary is built, so a failed write prints its error
            // and no JSON.
            if (!vat->write(out, &error)) {
                tool::err(error.localizedDescription());
                return 1;
            }
            QJsonObject figures;
            // Each figure is copied key by key, so its key becomes a member name of the JSON
            // "figures" object.
            for (auto it = vat->figures().cbegin(); it != vat->figures().cend(); ++it)
                figures.insert(it.key(), it.value());
            const VatReturn::Warnings &warnings = vat->warnings();
            // Each warning list becomes a JSON array of strings, and the unmarked-as-expenses
            // count becomes a number.
            const QJsonObject summary{
                {QStringLiteral("file"), out},
                {QStringLiteral("year"), vat->year()},
                {QStringLiteral("period"), vat->period()},
                {QStringLiteral("figures"), figures},
                {QStringLiteral("converted"), QJsonArray::fromStringList(warnings.converted)},
                {QStringLiteral("leftOut"), QJsonArray::fromStringList(warnings.leftOut)},
                {QStringLiteral("unreportedTax"), QJsonArray::fromStringList(warnings.unreportedTax)},
                {QStringLiteral("withoutDate"), QJsonArray::fromStringList(warnings.withoutDate)},
                {QStringLiteral("invalidTax"), QJsonArray::fromStringList(warnings.invalidTax)},
                {QStringLiteral("unmarkedAsExpenses"), qint64(warnings.unmarkedAsExpenses)},
                {QStringLiteral("warningText"), vat->warningText()},
            };
            // Trimming drops the trailing newline that the indented JSON ends with.
            tool::out(QString::fromUtf8(QJsonDocument(summary).toJson(QJsonDocument::Indented)).trimmed());
            return 0;
        });
}
} // namespace

ORDALO_TOOL_COMMAND("vat", "vat --library LIB.ordalo [--uids UID[,UID...]] --out FILE.steuerimport", ToolApp::Core,
                    runVat);
