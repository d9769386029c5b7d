/*
 * Keeps one attachment's shared part, content type and file name, and decodes the part into a
 * memory stream only when content() is called. A leaf part gives its content, while an attached
 * message gives the whole message written out.
 */
#include "platform/mail/MailAttachment.h"

#include "platform/mail/MailPart_p.h"

MailAttachment::MailAttachment(std::shared_ptr<MailPart> part, QString contentType, QString fileName)
    : m_part(std::move(part)), m_contentType(std::move(contentType)), m_fileName(std::move(fileName))
{
}

QByteArray MailAttachment::content() const
{
    // A default-constructed attachment has no part and gives empty content.
    if (!m_part)
        return {};
    GMimeStream *stream = g_mime_stream_mem_new();
    if (GMIME_IS_PART(m_part->object)) {
        GMimeDataWrapper *wrapper = g_mime_part_get_content(GMIME_PART(m_part->object));
        if (wrapper)
            g_mime_data_wrapper_write_to_stream(wrapper, stream);
    } else if (GMIME_IS_MESSAGE_PART(m_part->object)) {
        // An attached message is handed over as the message file it is.
        GMimeMessage *message = g_mime_message_part_get_message(GMIME_MESSAGE_PART(m_part->object));
        if (message)
            g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, stream);
    }
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    // The QByteArray copies the stream's buffer, which the unref below releases.
    QByteArray content(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
    g_object_unref(stream);
    return content;
}
