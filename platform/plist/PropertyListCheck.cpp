/*
 * Vets property-list bytes before libplist sees them, taking the binary path for a "bplist00"
 * prefix and the XML path otherwise. The binary path validates the trailer and offset table
 * through BinaryList, then walks the object graph from the top object with an explicit stack,
 * totalling per object its height, expanded value count and expanded byte cost once all its
 * children are done. The XML path streams tokens, counting values and array or dict depth and
 * checking the text of integer, real, date and data elements. Every refusal goes through fail(),
 * which sets an Ordinary QVError and returns false.
 */
#include "platform/plist/PropertyListCheck.h"

#include "kit/QVLocalize.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Unix seconds at the 2001 reference point of property-list dates; subtracting it turns Unix
// seconds into seconds since 2001.
const qint64 kEpoch2001 = 978307200;

QVError checkError(const QString &description)
{
    return QVError::make(QVError::Ordinary, description);
}

bool fail(QVError *error, const QString &description)
{
    if (error)
        *error = checkError(description);
    return false;
}

QString tooDeep()
{
    return QStringLiteral("The property list is nested too deeply.");
}

QString tooLarge()
{
    return QStringLiteral("The property list expands to more than %1 values.").arg(PropertyListCheck::kMaxNodes);
}

// Reported in whole MiB: 134217728 ÷ 1048576 gives "128 MB".
QString tooManyBytes()
{
    return QStringLiteral("The property list expands to more than %1 MB.")
        .arg(PropertyListCheck::kMaxExpandedBytes / (1024 * 1024));
}

// What a value costs once read, besides its text or bytes.
constexpr quint64 kNodeBytes = 16;

// Folds the bytes most significant first: {0x01, 0x02} gives 0x0102 = 258; a size of 8 fills all
// 64 bits.
quint64 bigEndian(const uchar *bytes, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Any size other than 4 is read as an 8-byte double; a 4-byte float is widened on return.
double bigEndianReal(const uchar *bytes, int size)
{
    if (size == 4) {
        const quint32 bits = quint32(bigEndian(bytes, 4));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    const quint64 bits = bigEndian(bytes, 8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The layout of a binary list: its trailer, offset table and, per object, where its references lie.
class BinaryList {
public:
    // Keeps only a pointer into `data`, so the QByteArray must outlive this object and stay
    // unmodified.
    explicit BinaryList(const QByteArray &data)
        : m_bytes(reinterpret_cast<const uchar *>(data.constData())), m_size(quint64(data.size()))
    {
    }

    bool readTrailer(QVError *error)
    {
        // Smallest possible list: the 8-byte header, at least one object byte and the 32-byte
        // trailer.
        if (m_size < 8 + 1 + 32)
            return fail(error, qv::localize(QStringLiteral("The binary property list is truncated.")));
        // In the trailer, bytes 6 and 7 give the width of table offsets and of object references,
        // followed by three 8-byte big-endian fields: object count, top object index and
        // offset-table position.
        const uchar *trailer = m_bytes + m_size - 32;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_count = bigEndian(trailer + 8, 8);
        m_top = bigEndian(trailer + 16, 8);
        m_table = bigEndian(trailer + 24, 8);
        const quint64 end = m_size - 32;
        // These bounds make every later read safe: the table starts after the header and has room
        // for m_count entries before the trailer, checked by division so count × width cannot
        // overflow. With end 100, table 90 and width 2, at most 5 objects pass.
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 || m_count == 0 ||
            m_top >= m_count || m_table < 8 || m_table > end || m_count > (end - m_table) / m_offsetSize)
            return fail(error, qv::localize(QStringLiteral("The binary property list has a broken trailer.")));
        return true;
    }

    quint64 count() const { return m_count; }
    quint64 top() const { return m_top; }

    // Reads the object's header: its references (for containers) and the checks of its value.
    bool readObject(quint64 index, quint64 *refsAt, quint64 *refCount, bool *isText, bool *isDict, quint64 *payload,
                    QVError *error) const
    {
        *refsAt = 0;
        *refCount = 0;
        *isText = false;
        *isDict = false;
        *payload = 0;
        // Callers pass index < m_count, so this read stays inside the table readTrailer bounded;
        // the offset itself must land between header and table.
        const quint64 offset = bigEndian(m_bytes + m_table + index * m_offsetSize, m_offsetSize);
        if (offset < 8 || offset >= m_table)
            return broken(error);
        // The high nibble is the kind and the low nibble its info: 0x54 is an ASCII text of 4
        // characters.
        const uchar marker = m_bytes[offset];
        const int kind = marker >> 4;
        const int info = marker & 0x0f;
        quint64 at = offset + 1;
        switch (kind) {
        case 0x0:
            // Null, false, true and fill are the only single-byte values accepted.
            return info == 0x0 || info == 0x8 || info == 0x9 || info == 0xf ? true : broken(error);
        case 0x1: {
            // An integer takes 1 << info bytes: info 0 to 3 gives 1, 2, 4 or 8 bytes, info 4 gives
            // 16.
            if (info > 4 || !fits(at, quint64(1) << info))
                return broken(error);
            if (info == 4) {
                // Sixteen bytes hold what a signed 64-bit integer cannot; libplist keeps only the low half.
                const quint64 high = bigEndian(m_bytes + at, 8);
                const quint64 low = bigEndian(m_bytes + at + 8, 8);
                // Passes only when the high half is the sign extension of the low half: high 0
                // with low 2^63 fails, high all ones with low 2^63 passes as INT64_MIN.
                const bool fitsSigned =
                    (high == 0 && low <= quint64(INT64_MAX)) || (high == ~quint64(0) && low > quint64(INT64_MAX));
                if (!fitsSigned)
                    return fail(error, qv::localize(QStringLiteral(
                                           "The property list holds an integer beyond the 64-bit signed range.")));
            }
            return true;
        }
        case 0x2:
            return (info == 2 || info == 3) && fits(at, quint64(1) << info) ? true : broken(error);
        case 0x3: {
            // A date is always an 8-byte double counting seconds since 2001.
            if (info != 3 || !fits(at, 8))
                return broken(error);
            if (!PropertyListCheck::isDateInRange(bigEndianReal(m_bytes + at, 8)))
                return fail(error, qv::localize(QStringLiteral(
                                       "The property list holds a date outside the range it can read.")));
            return true;
        }
        case 0x4: {
            quint64 length = 0;
            if (!readLength(info, &at, &length, error))
                return false;
            *payload = length;
            return fits(at, length) ? true : broken(error);
        }
        case 0x5:
        case 0x6: {
            quint64 length = 0;
            if (!readLength(info, &at, &length, error))
                return false;
            const int unit = kind == 0x5 ? 1 : 2;
            // The length counts units (1 byte for ASCII, 2 for UTF-16); the division keeps length
            // × unit from overflowing before fits() is asked.
            if (length > (m_size - at) / unit || !fits(at, length * unit))
                return broken(error);
            for (quint64 i = 0; i < length; ++i) {
                const bool nul =
                    unit == 1 ? m_bytes[at + i] == 0 : (m_bytes[at + 2 * i] == 0 && m_bytes[at + 2 * i + 1] == 0);
                if (nul)
                    return fail(error,
                                qv::localize(QStringLiteral("The property list holds a text with a NUL character.")));
            }
            *isText = true;
            // Read as UTF-16: two bytes a unit either way.
            *payload = 2 * length;
            return true;
        }
        case 0x8:
            // A UID takes info + 1 bytes.
            return fits(at, quint64(info) + 1) ? true : broken(error);
        case 0xa:
        case 0xc:
        case 0xd: {
            quint64 length = 0;
            if (!readLength(info, &at, &length, error))
                return false;
            // Kinds 0xa, 0xc and 0xd are array, set and dictionary; a dictionary's length counts
            // pairs, so it holds twice as many references, all keys first, then all values.
            const quint64 refs = kind == 0xd ? 2 * length : length;
            // The `length > m_size` test keeps 2 × length from overflowing; the division then
            // guards refs × m_refSize.
            if (length > m_size || refs > (m_size - at) / m_refSize || !fits(at, refs * m_refSize))
                return broken(error);
            *refsAt = at;
            *refCount = refs;
            *isDict = kind == 0xd;
            return true;
        }
        default:
            // Kinds 7, 9, 0xb, 0xe and 0xf end here.
            return fail(error, qv::localize(QStringLiteral("The property list holds a value of an unknown kind.")));
        }
    }

    // The object a reference of a container points to; false when it lies outside the list.
    bool reference(quint64 refsAt, quint64 i, quint64 *target, QVError *error) const
    {
        *target = bigEndian(m_bytes + refsAt + i * m_refSize, m_refSize);
        // Keeping the target below m_count keeps every objects[child] lookup in checkBinary inside
        // its vector.
        return *target < m_count ? true : broken(error);
    }

private:
    static bool broken(QVError *error)
    {
        return fail(error, qv::localize(QStringLiteral("The binary property list is damaged.")));
    }

    // The range [at, at + length) must end at or before the offset table; written with a
    // subtraction so a huge length cannot wrap around.
    bool fits(quint64 at, quint64 length) const { return at <= m_table && length <= m_table - at; }

    bool readLength(int info, quint64 *at, quint64 *length, QVError *error) const
    {
        // Info below 0xf is the length itself; 0xf means an integer object follows holding it.
        // With bytes 0x5f 0x10 0x20 the length is 32 and `at` moves on by 2.
        if (info != 0xf) {
            *length = quint64(info);
            return true;
        }
        if (!fits(*at, 1))
            return broken(error);
        const uchar marker = m_bytes[*at];
        const int sizeLog = marker & 0x0f;
        if ((marker >> 4) != 0x1 || sizeLog > 3 || !fits(*at + 1, quint64(1) << sizeLog))
            return broken(error);
        *length = bigEndian(m_bytes + *at + 1, 1 << sizeLog);
        *at += 1 + (quint64(1) << sizeLog);
        return true;
    }

    const uchar *m_bytes;
    quint64 m_size;
    // Filled by readTrailer; readObject and reference depend on it having succeeded first.
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_count = 0;
    quint64 m_top = 0;
    quint64 m_table = 0;
};

bool checkXmlNumber(const QString &element, const QString &text, QVError *error)
{
    const QString value = text.trimmed();
    bool ok = false;
    if (element == QLatin1String("integer")) {
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        // When the pattern fails, ok stays false. "9223372036854775808" matches the pattern yet
        // overflows toLongLong and is refused.
        if (digits.match(value).hasMatch())
            value.toLongLong(&ok);
        if (!ok)
            return fail(
                error, qv::localize(QStringLiteral("The property list holds the integer \"%1\", which it cannot read."))
                           .arg(value.left(40)));
        return true;
    }
    if (element == QLatin1String("real")) {
        static const QRegularExpression special(QStringLiteral("^[+-]?(nan|inf|infinity)$"),
                                                QRegularExpression::CaseInsensitiveOption);
        value.toDouble(&ok);
        if (!ok && !special.match(value).hasMatch())
            return fail(error,
                        qv::localize(QStringLiteral("The property list holds the real \"%1\", which it cannot read."))
                            .arg(value.left(40)));
        return true;
    }
    if (element == QLatin1String("date")) {
        // The one form libplist reads; anything else would come back as 1970.
        static const QRegularExpression form(
            QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$"));
        // Only the exact UTC form with seconds and a trailing Z passes; an offset such as +01:00
        // or fractional seconds is refused before parsing.
        const QDateTime date = form.match(value).hasMatch() ? QDateTime::fromString(value, Qt::ISODate) : QDateTime();
        if (!date.isValid())
            return fail(error,
                        qv::localize(QStringLiteral("The property list holds the date \"%1\", which it cannot read."))
                            .arg(value.left(40)));
        // Converted to seconds since 2001 so XML dates meet the same range as binary ones.
        if (!PropertyListCheck::isDateInRange(double(date.toSecsSinceEpoch() - kEpoch2001)))
            return fail(error,
                        qv::localize(QStringLiteral("The property list holds a date outside the range it can read.")));
        return true;
    }
    if (element == QLatin1String("data")) {
        QByteArray bytes = text.toUtf8();
        // Whitespace is stripped first because base64 text in XML may be wrapped; any other
        // invalid character then aborts decoding and fails.
        bytes.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
        if (!QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors))
            return fail(error, qv::localize(QStringLiteral("The property list holds bytes that are not base64.")));
        return true;
    }
    // Element names other than the four above are not checked here.
    return true;
}

} // namespace

bool PropertyListCheck::isDateInRange(double secondsSince2001)
{
    // The floored seconds must fit a signed 32-bit integer: 2147483647 passes, 2147483648 fails,
    // and NaN or infinities fail.
    return std::isfinite(secondsSince2001) && std::floor(secondsSince2001) >= double(INT32_MIN) &&
           std::floor(secondsSince2001) <= double(INT32_MAX);
}

bool PropertyListCheck::check(const QByteArray &data, QVError *error)
{
    // Only this exact prefix selects the binary path; any other bytes are checked as XML.
    return data.startsWith("bplist00") ? checkBinary(data, error) : checkXml(data, error);
}

bool PropertyListCheck::checkBinary(const QByteArray &data, QVError *error)
{
    BinaryList list(data);
    if (!list.readTrailer(error))
        return false;
    // Post-order walk with an explicit stack: each object's height and expanded size are known once its
    // references are; an object met again while on the stack is a cycle.
    enum : quint8 { Unseen, OnStack, Done };
    struct Info {
        quint64 refsAt = 0;
        quint64 refCount = 0;
        quint64 nodes = 0;
        quint64 bytes = 0;
        quint32 height = 0;
        quint8 state = Unseen;
        bool isDict = false;
        bool isText = false;
    };
    std::vector<Info> objects;
    try {
        // The count is already bounded by the file size, since each table entry takes at least one
        // byte, but the allocation may still fail and is reported as too large.
        objects.resize(size_t(list.count()));
    } catch (const std::bad_alloc &) {
        return fail(error, qv::localize(QStringLiteral("The property list is too large.")));
    }
    struct Frame {
        quint64 index;
        quint64 next;
    };
    std::vector<Frame> stack;
    // Reads the object's header into its Info, marks it OnStack and pushes a frame starting at its
    // first reference; a header failure ends the check.
    auto enter = [&](quint64 index) {
        Info &info = objects[size_t(index)];
        if (!list.readObject(index, &info.refsAt, &info.refCount, &info.isText, &info.isDict, &info.bytes, error))
            return false;
        info.state = OnStack;
        stack.push_back({index, 0});
        return true;
    };
    // Only objects reachable from the top object are read; others in the file are never visited.
    if (!enter(list.top()))
        return false;
    while (!stack.empty()) {
        Frame &frame = stack.back();
        Info &info = objects[size_t(frame.index)];
        if (frame.next < info.refCount) {
            // The frame's counter advances before enter() pushes, because push_back may reallocate
            // the stack and leave `frame` dangling; `info` stays valid because `objects` never
            // grows.
            const quint64 i = frame.next++;
            quint64 child = 0;
            if (!list.reference(info.refsAt, i, &child, error))
                return false;
            const quint8 state = objects[size_t(child)].state;
            // A child still on the stack is an ancestor, so the graph loops; a Done child is
            // shared and is not walked again, but its totals are added once more below.
            if (state == OnStack)
                return fail(error, qv::localize(QStringLiteral("The property list refers to itself.")));
            if (state == Unseen) {
                if (!enter(child))
                    return false;
                // The stack holds the top object plus every level below it, so more than kMaxDepth
                // + 1 frames means too deep; checking right after each push keeps the stack
                // bounded.
                if (stack.size() > size_t(kMaxDepth) + 1)
                    return fail(error, tooDeep());
            }
            // In a dictionary the first half of the references are its keys.
            if (info.isDict && i < info.refCount / 2 && !objects[size_t(child)].isText)
                return fail(error,
                            qv::localize(QStringLiteral("The property list holds a dictionary key that is no text.")));
            continue;
        }
        quint64 nodes = 1;
        // Shared references are copied on reading: a large text referred to many times costs its size each time.
        quint64 bytes = std::min(kMaxExpandedBytes + 1, info.bytes + kNodeBytes);
        quint32 height = 0;
        for (quint64 i = 0; i < info.refCount; ++i) {
            quint64 child = 0;
            // Each reference was validated on the way down, so the result is ignored here.
            list.reference(info.refsAt, i, &child, nullptr);
            const Info &done = objects[size_t(child)];
            nodes = std::min(kMaxNodes + 1, nodes + done.nodes);
            bytes = std::min(kMaxExpandedBytes + 1, bytes + done.bytes);
            height = std::max(height, done.height);
        }
        info.nodes = nodes;
        info.bytes = bytes;
        // Leaves and empty containers have height 0; a container with children is one above its
        // tallest child, so an array holding one empty array has height 1.
        info.height = height + (info.refCount > 0 ? 1 : 0);
        info.state = Done;
        if (info.height > quint32(kMaxDepth))
            return fail(error, tooDeep());
        if (info.nodes > kMaxNodes)
            return fail(error, tooLarge());
        if (info.bytes > kMaxExpandedBytes)
            return fail(error, tooManyBytes());
        // Popping hands control back to the parent's frame, which resumes at its next reference.
        stack.pop_back();
    }
    return true;
}

bool PropertyListCheck::checkXml(const QByteArray &data, QVError *error)
{
    // A streaming reader keeps memory and stack use flat however deep the XML nests.
    QXmlStreamReader reader(data);
    int depth = 0;
    quint64 nodes = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // Any entity declaration in the DTD refuses the list, so no entity is ever expanded.
        if (token == QXmlStreamReader::DTD && !reader.entityDeclarations().isEmpty())
            return fail(error, qv::localize(QStringLiteral("The property list declares entities.")));
        if (token == QXmlStreamReader::EndElement) {
            const QStringView name = reader.name();
            // Only array and dict ends lower the depth, matching the start elements that raised
            // it.
            if (name == QLatin1String("array") || name == QLatin1String("dict"))
                --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString name = reader.name().toString();
        // The root element counts neither as a value nor as a level.
        if (name == QLatin1String("plist"))
            continue;
        // Every other start element counts as one value, keys included.
        if (++nodes > kMaxNodes)
            return fail(error, tooLarge());
        if (name == QLatin1String("array") || name == QLatin1String("dict")) {
            if (++depth > kMaxDepth)
                return fail(error, tooDeep());
            continue;
        }
        if (name == QLatin1String("integer") || name == QLatin1String("real") || name == QLatin1String("date") ||
            name == QLatin1String("data")) {
            // A child element inside these four makes the reader fail; the loop then breaks and
            // the error is reported below with the reader's own message.
            const QString text = reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (reader.hasError())
                break;
            if (!checkXmlNumber(name, text, error))
                return false;
        }
    }
    if (reader.hasError())
        return fail(error,
                    qv::localize(QStringLiteral("The data is not a property list: %1")).arg(reader.errorString()));
    return true;
}
