#pragma once
// One attachment of a mail message: any leaf part with a file name or an attachment disposition. Its content is
// decoded only when asked for.

#include <QByteArray>
#include <QString>
#include <memory>

struct MailPart;

class MailAttachment {
public:
    MailAttachment() = default;
    MailAttachment(std::shared_ptr<MailPart> part, QString contentType, QString fileName);

    // Lower-case "type/subtype", as declared by the message.
    const QString &contentType() const { return m_contentType; }
    // Decoded file name; may be empty for a part that is only marked as attachment.
    const QString &fileName() const { return m_fileName; }
    // The full content with its transfer encoding undone.
    QByteArray content() const;

private:
    std::shared_ptr<MailPart> m_part;
    QString m_contentType;
    QString m_fileName;
};
