#include "platform/mail/MailMessage.h"

#include "platform/mail/MailPart_p.h"

#include "kit/String.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

void initGMime()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] { g_mime_init(); });
}

QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QString contentTypeOf(GMimeObject *object)
{
    GMimeContentType *type = g_mime_object_get_content_type(object);
    if (!type)
        return {};
    char *mimeType = g_mime_content_type_get_mime_type(type);
    QString result = fromUtf8(mimeType).toLower();
    g_free(mimeType);
    return result;
}

QString fileNameOf(GMimeObject *object)
{
    if (GMIME_IS_PART(object))
        return fromUtf8(g_mime_part_get_filename(GMIME_PART(object)));
    QString name = fromUtf8(g_mime_object_get_content_disposition_parameter(object, "filename"));
    if (name.isEmpty())
        name = fromUtf8(g_mime_object_get_content_type_parameter(object, "name"));
    return name;
}

bool isAttachmentDisposition(GMimeObject *object)
{
    const char *disposition = g_mime_object_get_disposition(object);
    return disposition && g_ascii_strcasecmp(disposition, GMIME_DISPOSITION_ATTACHMENT) == 0;
}

QString fromWindows1252(const QByteArray &bytes)
{
    // 0x80-0x9F differ from Latin 1; the five unassigned bytes keep their Latin 1 control characters.
    static constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = uchar(bytes.at(i));
        text[i] = QChar(byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : char16_t(byte));
    }
    return text;
}

// A text part's body, decoded from its transfer encoding and character set into UTF-8 with its line ends as "\n",
// read through GMime's filters a piece at a time: the first `keep` bytes are kept, the rest is only counted, so that a
// 60 MB body costs neither a copy of itself nor its conversion as a whole. A body without a declared character set is
// often 8-bit text all the same: UTF-8 when its bytes are valid UTF-8, else Windows-1252, the usual sender's default
// (a superset of Latin 1 for printable text). `characters`, when given, is set to the whole body's length in UTF-16
// units.
QString bodyText(GMimeObject *object, qsizetype keep, qsizetype *characters)
{
    qsizetype ignored = 0;
    if (!characters)
        characters = &ignored;
    *characters = 0;
    GMimeDataWrapper *content = g_mime_part_get_content(GMIME_PART(object));
    GMimeStream *raw = content ? g_mime_data_wrapper_get_stream(content) : nullptr;
    if (!raw)
        return QString();
    g_mime_stream_reset(raw);
    GMimeStream *filtered = g_mime_stream_filter_new(raw);
    const auto add = [filtered](GMimeFilter *filter) {
        if (!filter)
            return;
        g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered), filter);
        g_object_unref(filter);
    };
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(content);
    if (encoding == GMIME_CONTENT_ENCODING_BASE64 || encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
        encoding == GMIME_CONTENT_ENCODING_UUENCODE)
        add(g_mime_filter_basic_new(encoding, FALSE));
    const char *charset = g_mime_object_get_content_type_parameter(object, "charset");
    // US-ASCII with 8-bit bytes all the same is read as a body without a character set.
    const bool declared = charset != nullptr && g_ascii_strcasecmp(charset, "us-ascii") != 0;
    // UTF-8 needs no converter (an iconv pass from UTF-8 to UTF-8 was a third of a large mail's reading).
    if (declared && g_ascii_strcasecmp(charset, "utf-8") != 0 && g_ascii_strcasecmp(charset, "utf8") != 0)
        add(g_mime_filter_charset_new(charset, "UTF-8"));

    // Line ends are made "\n" in what is kept, and counted out of the rest: a filter over the whole was a fifth of a
    // large mail's reading.
    QByteArray kept;
    qsizetype bytes = 0;
    qsizetype utf16Units = 0; // as UTF-8: a unit for each byte that starts a character, two for a 4-byte one
    bool carriageReturn = false;
    char buffer[64 * 1024];
    for (;;) {
        const gssize read = g_mime_stream_read(filtered, buffer, sizeof buffer);
        if (read <= 0)
            break;
        // Each line end made "\n" frees a byte for the rest of the piece.
        for (qsizetype offset = 0; offset < read;) {
            const qsizetype take = std::min<qsizetype>(read - offset, keep - kept.size());
            if (take <= 0) {
                if (kept.endsWith('\r') && buffer[offset] == '\n')
                    kept.back() = '\n';
                break;
            }
            // From the byte before the piece, whose "\r" may end a line that the piece's "\n" ends.
            qsizetype to = std::max<qsizetype>(kept.size() - 1, 0);
            kept.append(buffer + offset, take);
            offset += take;
            char *data = kept.data();
            for (qsizetype at = to; at < kept.size(); ++at)
                if (data[at] != '\r' || at + 1 == kept.size() || data[at + 1] != '\n')
                    data[to++] = data[at];
            kept.truncate(to);
        }
        // Counts of a piece fit an int, which lets the compiler count many bytes at once.
        const auto *piece = reinterpret_cast<const uchar *>(buffer);
        int units = 0;
        int lineEnds = carriageReturn && piece[0] == '\n';
        for (gssize i = 0; i < read; ++i)
            units += int((piece[i] & 0xC0) != 0x80) + int(piece[i] >= 0xF0);
        for (gssize i = 1; i < read; ++i)
            lineEnds += int(piece[i] == '\n') & int(piece[i - 1] == '\r');
        carriageReturn = buffer[read - 1] == '\r';
        bytes += read - lineEnds;
        utf16Units += units - lineEnds;
    }
    g_object_unref(filtered);
    if (kept.size() < bytes) {
        // A character cut in the middle is no character.
        qsizetype lead = kept.size() - 1;
        while (lead > 0 && (uchar(kept.at(lead)) & 0xC0) == 0x80 && kept.size() - lead < 4)
            --lead;
        const auto first = uchar(lead >= 0 ? kept.at(lead) : 0);
        const qsizetype length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        if (kept.size() - lead < length)
            kept.truncate(lead);
    }
    if (!declared) {
        if (std::optional<QString> utf8 = qv::stringWithData(kept)) {
            *characters = kept.size() < bytes ? utf16Units : utf8->size();
            return *utf8;
        }
        *characters = bytes;
        return fromWindows1252(kept);
    }
    QString text = QString::fromUtf8(kept);
    *characters = kept.size() < bytes ? utf16Units : text.size();
    return text;
}

QVError parseError(const QString &description)
{
    return QVError::make(QVError::Ordinary, description);
}

std::atomic<qsizetype> s_messageBytes{MailMessage::Limits().messageBytes};
std::atomic<qsizetype> s_headerLineBytes{MailMessage::Limits().headerLineBytes};
std::atomic<qsizetype> s_headerBytes{MailMessage::Limits().headerBytes};
std::atomic<qsizetype> s_parts{MailMessage::Limits().parts};
std::atomic<qsizetype> s_plainTextBytes{MailMessage::Limits().plainTextBytes};

constexpr qsizetype kLongestBoundary = 200; // RFC 2046 allows 70

// The boundary a Content-Type field's value declares as the parser reads it (RFC 2231's pieces joined, its encoding
// undone), as far as a boundary line is compared; empty when it declares none.
QByteArray declaredBoundary(const QByteArray &value)
{
    GMimeContentType *type = g_mime_content_type_parse(nullptr, value.constData());
    if (!type)
        return {};
    const char *boundary = g_mime_content_type_get_parameter(type, "boundary");
    QByteArray result = boundary ? QByteArray(boundary).left(kLongestBoundary) : QByteArray();
    g_object_unref(type);
    return result;
}

// Where the message's part after the first `parts` begins, or -1 when it has no more parts: the start of the line
// that opens it, a line of "--" and a boundary declared before it (by a Content-Type field, read as the parser reads
// it, or "boundary=" anywhere, so that none the parser would take is missed), or of "--" and a text met on such a
// line before (a boundary declared in a way this scan does not read opens a part on each of its lines). Beyond the
// lines of "--" it remembers, each new one is taken to open a part: a sender who filled them first could otherwise
// pass the limit. One pass over the bytes, before the parser sees them.
qsizetype startOfPartBeyond(const QByteArray &bytes, qsizetype parts)
{
    static constexpr QByteArrayView kBoundary("boundary");
    static constexpr QByteArrayView kContentType("content-type");
    constexpr qsizetype kMostLinesKept = 100000;
    constexpr qsizetype kLongestField = 64 * 1024;
    QSet<QByteArray> boundaries;
    QSet<QByteArray> dashLines;
    qsizetype opened = 0;
    const char *const begin = bytes.constData();
    const char *const end = begin + bytes.size();
    // Each declared boundary is a part's: beyond the limit of them, the part whose header declares one is beyond it
    // too. False when `boundary` is such a one.
    const auto declare = [&](const QByteArray &boundary) {
        if (boundary.isEmpty() || boundaries.contains(boundary))
            return true;
        if (boundaries.size() >= parts)
            return false;
        boundaries.insert(boundary);
        return true;
    };
    const char *fieldStart = nullptr; // the Content-Type field being read, its folded lines joined in `field`
    QByteArray field;
    for (const char *line = begin; line < end;) {
        // A short line's end is found by hand: a call for each of 20 million lines of three bytes was a sixth of
        // such a message's reading.
        const char *lineEnd = line;
        const char *const near = std::min(end, line + 16);
        while (lineEnd < near && *lineEnd != '\n')
            ++lineEnd;
        if (lineEnd == near && near < end) {
            const auto *newline = static_cast<const char *>(std::memchr(near, '\n', size_t(end - near)));
            lineEnd = newline ? newline : end;
        }
        const char *textEnd = lineEnd > line && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
        if (fieldStart && (line[0] == ' ' || line[0] == '\t')) {
            field.append(line, std::min<qsizetype>(textEnd - line, kLongestField - field.size()));
        } else if (fieldStart) {
            if (!declare(declaredBoundary(field)))
                return fieldStart - begin;
            fieldStart = nullptr;
        }
        if (lineEnd - line > kContentType.size() &&
            qstrnicmp(line, kContentType.data(), size_t(kContentType.size())) == 0) {
            const char *colon = line + kContentType.size();
            while (colon < lineEnd && (*colon == ' ' || *colon == '\t'))
                ++colon;
            if (colon < lineEnd && *colon == ':') {
                fieldStart = line;
                field = QByteArray(colon + 1, std::min<qsizetype>(textEnd - colon - 1, kLongestField));
            }
        }
        if (lineEnd - line > 2 && line[0] == '-' && line[1] == '-') {
            const char *last = lineEnd;
            while (last > line + 2 && (last[-1] == ' ' || last[-1] == '\t' || last[-1] == '\r'))
                --last;
            const QByteArray text =
                QByteArray::fromRawData(line + 2, std::min<qsizetype>(last - line - 2, kLongestBoundary));
            if (!text.isEmpty()) {
                if (boundaries.contains(text) || dashLines.contains(text)) {
                    if (++opened > parts)
                        return line - begin;
                } else if (dashLines.size() < kMostLinesKept) {
                    dashLines.insert(QByteArray(text.constData(), text.size()));
                } else if (++opened > parts) {
                    return line - begin;
                }
            }
        }
        for (const char *at = line; lineEnd - at >= kBoundary.size(); ++at) {
            if ((*at | 0x20) != 'b' || qstrnicmp(at, kBoundary.data(), size_t(kBoundary.size())) != 0)
                continue;
            const char *value = at + kBoundary.size();
            // RFC 2231's "boundary*=" and "boundary*0=" name it too.
            while (value < lineEnd &&
                   (*value == ' ' || *value == '\t' || *value == '*' || (*value >= '0' && *value <= '9')))
                ++value;
            if (value == lineEnd || *value != '=')
                continue;
            ++value;
            while (value < lineEnd && (*value == ' ' || *value == '\t'))
                ++value;
            const bool quoted = value < lineEnd && *value == '"';
            if (quoted)
                ++value;
            const char *valueEnd = value;
            while (valueEnd < lineEnd && valueEnd - value < kLongestBoundary &&
                   (quoted ? *valueEnd != '"' : !std::strchr(" \t\r;", *valueEnd)))
                ++valueEnd;
            if (!declare(QByteArray(value, valueEnd - value)))
                return line - begin;
            at = valueEnd - 1;
        }
        line = lineEnd + 1;
    }
    if (fieldStart && !declare(declaredBoundary(field)))
        return fieldStart - begin;
    return -1;
}

// The message in `stream` from `start` to `end`, as the parser reads it; null when it is none.
GMimeMessage *parsedMessage(GMimeStream *stream, qsizetype start, qsizetype end)
{
    GMimeStream *bounded = g_mime_stream_substream(stream, start, end);
    GMimeParser *parser = g_mime_parser_new_with_stream(bounded);
    GMimeMessage *parsed = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(bounded);
    return parsed;
}

// A message whose body is one part, its header parsed and its body taken as the rest of the bytes, the part's end
// being the message's: the parser reads each line of a body to find its end, and 20 million lines of
// quoted-printable took it most of a second. Null when the message has parts, or when the parser's header does not
// end at the first empty line: it is then parsed whole.
GMimeMessage *singlePartMessage(const QByteArray &bytes, GMimeStream *stream)
{
    qsizetype line = 0;
    // As the parser takes it: blank lines before the header are no part of it.
    while (line < bytes.size() && std::strchr("\r\n \t", bytes.at(line)) && bytes.at(line) != '\0')
        ++line;
    qsizetype bodyStart = -1;
    while (line < bytes.size()) {
        const qsizetype lineEnd = bytes.indexOf('\n', line);
        if (lineEnd < 0)
            return nullptr;
        if (lineEnd == line || (lineEnd == line + 1 && bytes.at(line) == '\r')) {
            bodyStart = lineEnd + 1;
            break;
        }
        line = lineEnd + 1;
    }
    if (bodyStart < 0)
        return nullptr;
    GMimeMessage *header = parsedMessage(stream, 0, bodyStart);
    if (!header)
        return nullptr;
    GMimeObject *part = g_mime_message_get_mime_part(header);
    GMimeDataWrapper *content = part && GMIME_IS_PART(part) ? g_mime_part_get_content(GMIME_PART(part)) : nullptr;
    GMimeStream *empty = content ? g_mime_data_wrapper_get_stream(content) : nullptr;
    if (!empty || g_mime_stream_length(empty) != 0) {
        g_object_unref(header);
        return nullptr;
    }
    GMimeStream *body = g_mime_stream_substream(stream, bodyStart, bytes.size());
    GMimeDataWrapper *wrapper =
        g_mime_data_wrapper_new_with_stream(body, g_mime_part_get_content_encoding(GMIME_PART(part)));
    g_mime_part_set_content(GMIME_PART(part), wrapper);
    g_object_unref(wrapper);
    g_object_unref(body);
    return header;
}

// Whole kilobytes or megabytes, rounded up: a limit of 256 kB is never told as 0.
qint64 roundedUp(qint64 bytes, qint64 unit)
{
    return (bytes + unit - 1) / unit;
}

QString messageTooLarge(qint64 bytes, qsizetype limit)
{
    return QCoreApplication::translate("", "The mail message has %L1 MB; messages of at most %L2 MB are read.")
        .arg(roundedUp(bytes, 1024 * 1024))
        .arg(roundedUp(limit, 1024 * 1024));
}

constexpr qsizetype kEmlxListBytes = 64 * 1024;

} // namespace

MailMessage::Limits MailMessage::limits()
{
    return {s_messageBytes.load(), s_headerLineBytes.load(), s_headerBytes.load(), s_parts.load(),
            s_plainTextBytes.load()};
}

void MailMessage::setLimits(const Limits &limits)
{
    s_messageBytes = limits.messageBytes;
    s_headerLineBytes = limits.headerLineBytes;
    s_headerBytes = limits.headerBytes;
    s_parts = limits.parts;
    s_plainTextBytes = limits.plainTextBytes;
}

bool MailMessage::isWithinLimits(const QByteArray &bytes, QVError *error)
{
    const Limits limit = limits();
    const auto fail = [error](const QString &description) {
        if (error)
            *error = parseError(description);
        return false;
    };
    if (bytes.size() > limit.messageBytes)
        return fail(messageTooLarge(bytes.size(), limit.messageBytes));
    const char *const begin = bytes.constData();
    const char *const end = begin + bytes.size();
    const char *line = begin;
    // As the reader takes it: blank lines and an mbox "From " line before the header are no part of it.
    while (line < end && (*line == '\n' || *line == '\r' || *line == ' ' || *line == '\t'))
        ++line;
    qsizetype header = 0;
    while (line < end) {
        // At most one byte past the line limit is looked at: the search stops there.
        const qsizetype window = std::min<qsizetype>(end - line, limit.headerLineBytes + 2);
        const auto *newline = static_cast<const char *>(std::memchr(line, '\n', size_t(window)));
        const char *lineEnd = newline ? newline : line + window;
        qsizetype length = lineEnd - line;
        if (length > 0 && line[length - 1] == '\r')
            --length;
        if (length > limit.headerLineBytes)
            return fail(QCoreApplication::translate(
                            "", "The mail message has a header line longer than %L1 kB, the longest that is read.")
                            .arg(roundedUp(limit.headerLineBytes, 1024)));
        if (length == 0)
            break; // the empty line after the header
        header += length + 1;
        if (header > limit.headerBytes)
            return fail(QCoreApplication::translate(
                            "", "The mail message has a header longer than %L1 kB, the longest that is read.")
                            .arg(roundedUp(limit.headerBytes, 1024)));
        if (!newline)
            break;
        line = newline + 1;
    }
    return true;
}

std::optional<MailMessage> MailMessage::fromText(const QString &text, QVError *error)
{
    return fromBytes(text.toLatin1(), error);
}

std::optional<MailMessage> MailMessage::fromFile(const QString &path, QVError *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = parseError(QCoreApplication::translate("", "The mail message \"%1\" could not be read: %2")
                                    .arg(path, file.errorString()));
        return std::nullopt;
    }
    // An .emlx file is its message and a small property list: a file larger than both is not read.
    const qsizetype messageLimit = limits().messageBytes;
    if (file.size() > messageLimit + kEmlxListBytes) {
        if (error)
            *error = parseError(messageTooLarge(file.size(), messageLimit));
        return std::nullopt;
    }
    QByteArray bytes = file.read(messageLimit + kEmlxListBytes);
    if (QFileInfo(path).suffix().compare(QLatin1String("emlx"), Qt::CaseInsensitive) == 0) {
        std::optional<QByteArray> message = emlxMessageBytes(bytes, error);
        if (!message)
            return std::nullopt;
        bytes = *message;
    }
    return fromBytes(bytes, error);
}

std::optional<QByteArray> MailMessage::emlxMessageBytes(const QByteArray &emlx, QVError *error)
{
    const qsizetype lineEnd = emlx.indexOf('\n');
    bool ok = false;
    const qlonglong count = (lineEnd < 0 ? emlx : emlx.left(lineEnd)).trimmed().toLongLong(&ok);
    if (lineEnd < 0 || !ok || count < 0) {
        if (error)
            *error = parseError(QCoreApplication::translate("", "The mail file has no byte count on its first line."));
        return std::nullopt;
    }
    // A count beyond the file's end means a cut-off file: refuse it rather than parse a part of a message.
    if (count > emlx.size() - lineEnd - 1) {
        if (error)
            *error = parseError(QCoreApplication::translate("", "The mail file is shorter than its byte count says."));
        return std::nullopt;
    }
    return emlx.mid(lineEnd + 1, count);
}

std::optional<MailMessage> MailMessage::fromBytes(const QByteArray &bytes, QVError *error)
{
    if (!isWithinLimits(bytes, error))
        return std::nullopt;
    initGMime();
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
    GMimeMessage *parsed = singlePartMessage(bytes, stream);
    // A message of more parts than the limit is read up to the line that opens the first part beyond it.
    const qsizetype parts = s_parts.load();
    const qsizetype cut = parsed ? -1 : startOfPartBeyond(bytes, parts);
    if (!parsed)
        parsed = parsedMessage(stream, 0, cut >= 0 ? cut : bytes.size());
    g_object_unref(stream);
    if (!parsed) {
        if (error)
            *error = parseError(QCoreApplication::translate("", "The data is no mail message."));
        return std::nullopt;
    }

    MailMessage message;
    if (cut >= 0)
        message.m_limitReached =
            QCoreApplication::translate("", "The mail message has more than %L1 parts: those after the first %L1 were "
                                            "not read.")
                .arg(parts);
    message.m_message = std::make_shared<MailPart>(GMIME_OBJECT(parsed)); // takes the parser's reference
    message.m_messageId = fromUtf8(g_mime_message_get_message_id(parsed));
    message.m_subject = fromUtf8(g_mime_message_get_subject(parsed));
    if (GDateTime *date = g_mime_message_get_date(parsed)) {
        const int offsetSeconds = int(g_date_time_get_utc_offset(date) / G_TIME_SPAN_SECOND);
        message.m_date = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date), Qt::OffsetFromUTC, offsetSeconds);
    }
    if (GMimeObject *body = g_mime_message_get_mime_part(parsed)) {
        if (!message.readPart(retainPart(body))) {
            if (error)
                *error =
                    parseError(QCoreApplication::translate("", "The mail message is nested more than %1 levels deep.")
                                   .arg(kMaxNesting));
            return std::nullopt;
        }
    }
    return message;
}

bool MailMessage::readPart(const std::shared_ptr<MailPart> &part, int depth)
{
    if (depth > kMaxNesting)
        return false;
    GMimeObject *object = part->object;
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i) {
            if (GMimeObject *child = g_mime_multipart_get_part(multipart, i))
                if (!readPart(retainPart(child), depth + 1))
                    return false;
        }
        return true;
    }

    const QString fileName = fileNameOf(object);
    if (!fileName.isEmpty() || isAttachmentDisposition(object)) {
        m_attachments.append(MailAttachment(part, contentTypeOf(object), fileName));
        return true;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
        // A message forwarded inline: its bodies come after ours, its attachments count as the message's.
        GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (inner && g_mime_message_get_mime_part(inner))
            return readPart(retainPart(g_mime_message_get_mime_part(inner)), depth + 1);
        return true;
    }
    if (!GMIME_IS_TEXT_PART(object))
        return true;
    const QString type = contentTypeOf(object);
    const bool html = type == QLatin1String("text/html");
    const bool plain = type == QLatin1String("text/plain");
    if ((html && m_hasHtmlBody) || (plain && m_hasPlainBody) || (!html && !plain))
        return true;
    if (html)
        m_htmlBody = bodyText(object, limits().messageBytes, nullptr);
    else
        m_plainBody = bodyText(object, limits().plainTextBytes, &m_plainBodyLength);
    (html ? m_hasHtmlBody : m_hasPlainBody) = true;
    return true;
}
