// mail: reads a mail message file (.eml or .emlx) and prints what the mail import takes from it.

#include "ToolCommand.h"

#include "platform/mail/MailMessage.h"

// Exactly one path is accepted; zero arguments or more than one print the usage instead.
ORDALO_TOOL_COMMAND("mail", "mail FILE.eml|FILE.emlx", ToolApp::Core, [](const QStringList &args) {
    if (args.size() != 1)
        return tool::usageError(QStringLiteral("mail FILE.eml|FILE.emlx"));
    QVError error;
    // An empty optional means the file could not be read as a message; error then carries the text
    // that is printed with a "mail: " prefix and exit status 1.
    const std::optional<MailMessage> message = MailMessage::fromFile(args[0], &error);
    if (!message) {
        tool::err(QStringLiteral("mail: ") + error.localizedDescription());
        return 1;
    }
    tool::out(QStringLiteral("identifier: ") + message->messageId());
    tool::out(QStringLiteral("date: ") +
              (message->date().isValid() ? message->date().toString(Qt::ISODate) : QStringLiteral("(none)")));
    tool::out(QStringLiteral("subject: ") + message->subject());
    tool::out(QStringLiteral("html body: %1 characters").arg(message->htmlBody().size()));
    tool::out(QStringLiteral("plain body: %1 characters").arg(message->plainBodyLength()));
    tool::out(QStringLiteral("attachments: %1").arg(message->attachments().size()));
    // Each attachment prints as, e.g., "  a.pdf (application/pdf, 2048 bytes)": the first arg call
    // fills %1 and %2, and the second fills %3 with the content's byte count.
    for (const MailAttachment &attachment : message->attachments()) {
        tool::out(QStringLiteral("  %1 (%2, %3 bytes)")
                      .arg(attachment.fileName(), attachment.contentType())
                      .arg(attachment.content().size()));
    }
    return 0;
});
