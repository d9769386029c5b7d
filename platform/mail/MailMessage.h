#pragma once
// A parsed mail message with what the mail import reads of it: identifier, sender's date, subject, the HTML and
// plain bodies and the attachments in message order. Reads .eml files and Apple Mail's .emlx files.
// A message and its attachments are used by one thread at a time.

#include "kit/QVError.h"
#include "platform/mail/MailAttachment.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct MailPart;

class MailMessage {
public:
    // Parts inside parts (and forwarded messages) read at most; a message nested deeper is refused with an error
    // that says so (each level is a step of recursion).
    static constexpr int kMaxNesting = 100;

    // What a message may set about its own size: the whole message, one line of its header and the whole header
    // (up to the first empty line). A message beyond one is refused before it is parsed, quickly: a 60 MB subject
    // line or two million header lines took the parser a minute and gigabytes, and the subject became a title.
    // The parts a message may have: those after the first `parts` are not read (the message says so in
    // limitReached()): the parser keeps every part with its own objects, and six million empty parts, 42 MB, took
    // 8 GB.
    struct Limits {
        qsizetype messageBytes = 64 * 1024 * 1024;
        qsizetype headerLineBytes = 256 * 1024;
        qsizetype headerBytes = 512 * 1024;
        qsizetype parts = 10000;
        // The plain body kept as text, in bytes of UTF-8: the rest is only counted (plainBodyLength()), so that a
        // plain mail of 60 MB, printed up to a cut, is neither copied nor converted whole.
        qsizetype plainTextBytes = 1024 * 1024;
    };
    static Limits limits();
    // For tests, which lower them to show each refusal with a small message.
    static void setLimits(const Limits &limits);
    // True when the message's bytes are within the limits; else false with the error naming the limit. Reads at
    // most the header's limit of the bytes.
    static bool isWithinLimits(const QByteArray &bytes, QVError *error = nullptr);

    // Parses a whole message. Fails with an error when the bytes are no mail message or are nested too deeply.
    static std::optional<MailMessage> fromBytes(const QByteArray &bytes, QVError *error = nullptr);
    // The same for a message held as text whose characters are its bytes (decoded as ISO Latin 1).
    static std::optional<MailMessage> fromText(const QString &text, QVError *error = nullptr);
    // Reads a message file; an ".emlx" file has its byte-count line and trailing property list taken off first.
    static std::optional<MailMessage> fromFile(const QString &path, QVError *error = nullptr);

    // The message inside an .emlx file: the number on the first line counts the bytes that follow it.
    static std::optional<QByteArray> emlxMessageBytes(const QByteArray &emlx, QVError *error = nullptr);

    // Message-ID without angle brackets; empty when the message has none.
    const QString &messageId() const { return m_messageId; }
    // The sender's date in the sender's zone offset; invalid when the message has none.
    const QDateTime &date() const { return m_date; }
    const QString &subject() const { return m_subject; }
    // The first HTML and plain-text parts that are not attachments, decoded from their character sets, their line
    // ends as "\n"; the plain body up to Limits::plainTextBytes, and the whole plain body's length in UTF-16 units.
    const QString &htmlBody() const { return m_htmlBody; }
    const QString &plainBody() const { return m_plainBody; }
    qsizetype plainBodyLength() const { return m_plainBodyLength; }
    const QList<MailAttachment> &attachments() const { return m_attachments; }
    // Why the message was read only in part (a limit reached, Limits); empty when whole.
    const QString &limitReached() const { return m_limitReached; }

private:
    MailMessage() = default;
    // False when the part is nested deeper than kMaxNesting.
    bool readPart(const std::shared_ptr<MailPart> &part, int depth = 0);

    std::shared_ptr<MailPart> m_message;
    QString m_messageId;
    QDateTime m_date;
    QString m_subject;
    QString m_htmlBody;
    QString m_plainBody;
    qsizetype m_plainBodyLength = 0;
    bool m_hasHtmlBody = false;
    bool m_hasPlainBody = false;
    QList<MailAttachment> m_attachments;
    QString m_limitReached;
};
