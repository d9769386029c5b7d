// support-bundle: writes the support form's ZIP bundle without the form, with the chosen attachments, and lists
// its entries.

#include "ToolCommand.h"
#include "app/SupportRequest.h"

namespace {
// The first argument is the output path and may not look like an option. Options after it set
// request fields, and a repeated field keeps its last value. Preferences and log are attached in
// the order given, while document paths are only collected and attached after the loop, so they
// follow the other attachments.
int supportBundleCommand(const QStringList &args)
{
    const QString usage = QStringLiteral("support-bundle OUT.zip [--feature] [--name N] [--mail M] [--text T] "
                                         "[--preferences] [--log] [--document FILE]...");
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
        return tool::usageError(usage);
    SupportRequest request;
    QStringList documents;
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--feature"))
            request.subject = SupportRequest::Subject::FeatureRequest;
        else if (arg == QLatin1String("--name") && hasValue)
            request.name = args.at(++i);
        else if (arg == QLatin1String("--mail") && hasValue)
            request.mail = args.at(++i);
        else if (arg == QLatin1String("--text") && hasValue)
            request.text = args.at(++i);
        else if (arg == QLatin1String("--preferences"))
            request.attach(SupportRequest::preferencesAttachment());
        else if (arg == QLatin1String("--log"))
            request.attach(SupportRequest::logAttachment());
        else if (arg == QLatin1String("--document") && hasValue)
            documents.append(args.at(++i));
        else
            return tool::usageError(usage);
    }
    // All documents are attached in one call, after every option has been read.
    request.attach(SupportRequest::documentAttachments(documents));
    QVError error;
    // On failure, the bundle path and the reason are printed, with status 1.
    if (!request.writeBundle(args.first(), &error)) {
        tool::err(QStringLiteral("%1: %2").arg(args.first(), error.localizedDescription()));
        return 1;
    }
    // The listing is built from the request, not read back from the ZIP. Request.json comes first,
    // then each attachment name in request order, each prefixed with the bundle path.
    tool::out(QStringLiteral("%1: Request.json").arg(args.first()));
    for (const SupportRequest::Attachment &attachment : request.attachments)
        tool::out(QStringLiteral("%1: %2").arg(args.first(), attachment.name));
    return 0;
}
} // namespace

ORDALO_TOOL_COMMAND("support-bundle",
                    "support-bundle OUT.zip [--feature] [--name N] [--mail M] [--text T] [--preferences] [--log] "
                    "[--document FILE]...",
                    ToolApp::Core, supportBundleCommand);
