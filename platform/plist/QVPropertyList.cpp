/*
 * Converts between QVariant trees and libplist nodes, and from there to and from binary or XML
 * bytes. toNode checks each value against what the chosen format can carry and builds the node
 * tree, which PlistPtr owns until it is handed over; fromNode walks a parsed tree back into
 * QVariants. Both stop beyond kMaxDepth and report the first failure through the error
 * out-parameter, signalled by a null node or an invalid QVariant. serialize, parse, writeFile and
 * readFile wrap the two with locale handling, size limits and file access, and canHold runs toNode
 * only to test a value.
 */
#include "platform/plist/QVPropertyList.h"

#include "kit/AtomicSaveFile.h"
#include "kit/CLocaleScope.h"
#include "kit/FileWrite.h"
#include "kit/QVDecimal.h"
#include "kit/QVLocalize.h"
#include "kit/RegularFile.h"
#include "platform/plist/PropertyListCheck.h"
#include "platform/plist/QVPlistUID.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <cstdlib>
#include <memory>
#include <plist/plist.h>

namespace {

// Property-list dates count seconds from 2001-01-01 UTC, held by libplist in 32 bits.
const qint64 kEpoch2001 = 978307200;
// Nesting beyond this is refused rather than risk the stack on hostile input.
constexpr int kMaxDepth = PropertyListCheck::kMaxDepth;

// Lets unique_ptr free a whole node tree, since plist_free releases a node together with its
// children.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

QVError plistError(const QString &description)
{
    return QVError::make(QVError::Ordinary, description);
}

// A text libplist would cut (NUL) or write raw into XML where other readers refuse it (other C0 controls,
// non-characters), or that would not survive the trip to UTF-8 (lone surrogates).
bool checkText(const QString &text, QVPropertyList::Format format, QVError *error)
{
    if (!text.isValidUtf16()) {
        *error = plistError(qv::localize(QStringLiteral("A property list cannot hold a text with a lone surrogate.")));
        return false;
    }
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0) {
            *error =
                plistError(qv::localize(QStringLiteral("A property list cannot hold a text with a NUL character.")));
            return false;
        }
        // Tab, newline and carriage return pass; the refused code point is shown as four hex
        // digits, as in U+0007.
        if (format == QVPropertyList::Format::Xml &&
            ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xfffe || u == 0xffff)) {
            *error =
                plistError(qv::localize(QStringLiteral("An XML property list cannot hold the control character U+%1."))
                               .arg(uint(u), 4, 16, QLatin1Char('0')));
            return false;
        }
    }
    return true;
}

plist_t toNode(const QVariant &value, QVPropertyList::Format format, int depth, QVError *error)
{
    if (depth > kMaxDepth) {
        *error = plistError(qv::localize(QStringLiteral("The property list is nested too deeply.")));
        return nullptr;
    }
    // An invalid QVariant, which keyed archives use for nil, has no property-list form.
    if (!value.isValid()) {
        *error = plistError(qv::localize(QStringLiteral("A property list cannot hold an empty value.")));
        return nullptr;
    }
    const int type = value.metaType().id();
    switch (type) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::Char:
        // -1 goes in as 0xFFFFFFFFFFFFFFFF, and fromNode reads it back as -1.
        return plist_new_uint(uint64_t(value.toLongLong())); // libplist keeps negatives as two's complement
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        // libplist reads every integer back as signed 64 bits: a larger one would come back negative.
        if (value.toULongLong() > quint64(INT64_MAX)) {
            *error = plistError(
                qv::localize(QStringLiteral("A property list cannot hold the integer %1.")).arg(value.toULongLong()));
            return nullptr;
        }
        return plist_new_uint(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QString: {
        const QString text = value.toString();
        if (!checkText(text, format, error))
            return nullptr;
        // Only texts that passed checkText reach here, so the NUL-terminated UTF-8 keeps every
        // character.
        return plist_new_string(text.toUtf8().constData());
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // Bytes need no check; any content is kept.
        return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
    }
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid()) {
            *error = plistError(qv::localize(QStringLiteral("A property list cannot hold an invalid date.")));
            return nullptr;
        }
        const qint64 ms = date.toMSecsSinceEpoch() - kEpoch2001 * 1000;
        // Seconds are rounded down, so the sub-second part is never negative: -1500 ms gives -2 s
        // and 500000 microseconds.
        const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        // Seconds outside 32 bits would be cut by libplist's field, so they are refused.
        if (seconds < INT32_MIN || seconds > INT32_MAX) {
            *error = plistError(qv::localize(QStringLiteral("The date %1 lies outside the range of a property list."))
                                    .arg(date.toString(Qt::ISODate)));
            return nullptr;
        }
        return plist_new_date(int32_t(seconds), int32_t((ms - seconds * 1000) * 1000));
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        // If a child fails, the array goes out of scope and frees the items already appended.
        PlistPtr array(plist_new_array());
        for (const QVariant &item : value.toList()) {
            plist_t node = toNode(item, format, depth + 1, error);
            if (!node)
                return nullptr;
            // The array takes ownership of the node.
            plist_array_append_item(array.get(), node);
        }
        return array.release();
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        PlistPtr dict(plist_new_dict());
        // A hash is converted to a map, so keys are written in sorted order.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!checkText(it.key(), format, error))
                return nullptr;
            plist_t node = toNode(it.value(), format, depth + 1, error);
            if (!node)
                return nullptr;
            plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), node);
        }
        return dict.release();
    }
    default:
        break;
    }
    // Archive references and decimals are the only types beyond the built-in ones accepted; a
    // decimal read back by parse is a text, not a decimal.
    if (value.metaType() == QMetaType::fromType<QVPlistUID>())
        return plist_new_uid(value.value<QVPlistUID>().value);
    // A property list has no decimal type, and a real would lose digits: a decimal is stored as its text.
    if (value.metaType() == QMetaType::fromType<QVDecimal>())
        return plist_new_string(value.value<QVDecimal>().toString().toUtf8().constData());
    if (value.metaType() == QMetaType::fromType<std::nullptr_t>())
        *error = plistError(qv::localize(QStringLiteral("A property list cannot hold the null object.")));
    else
        *error = plistError(qv::localize(QStringLiteral("A property list cannot hold a value of type %1."))
                                .arg(QString::fromLatin1(value.typeName())));
    return nullptr;
}

QVariant fromNode(plist_t node, int depth, QVError *error)
{
    if (depth > kMaxDepth) {
        *error = plistError(qv::localize(QStringLiteral("The property list is nested too deeply.")));
        return {};
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return bool(b);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // The 64-bit value is read as signed, so a stored integer above 2^63 - 1 comes back
        // negative.
        return qlonglong(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return v;
    }
    case PLIST_STRING: {
        // Not plist_get_string_val: it aborts the process on a text holding a NUL character.
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(node, &length);
        // A missing pointer gives an empty text; the length is passed so an embedded NUL does not
        // cut the text short.
        return QString::fromUtf8(text ? text : "", text ? qsizetype(length) : 0);
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *bytes = plist_get_data_ptr(node, &length);
        return QByteArray(bytes ? bytes : "", bytes ? qsizetype(length) : 0);
    }
    case PLIST_DATE: {
        int32_t seconds = 0, micro = 0;
        plist_get_date_val(node, &seconds, &micro);
        // Microseconds drop to whole milliseconds: -2 s and 500000 microseconds give 978307198500
        // ms, the -1500 ms relative to 2001 that toNode started from.
        return QDateTime::fromMSecsSinceEpoch((kEpoch2001 + seconds) * 1000 + micro / 1000, QTimeZone::utc());
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return QVariant::fromValue(QVPlistUID{v});
    }
    case PLIST_ARRAY: {
        // Walked with the iterator: indexed access counts from the first item each time.
        QVariantList list;
        list.reserve(plist_array_get_size(node));
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        for (;;) {
            plist_t child = nullptr;
            plist_array_next_item(node, it, &child);
            if (!child)
                break;
            QVariant item = fromNode(child, depth + 1, error);
            // Every path without an error yields a valid value, so an invalid child means failure;
            // the iterator is released before returning.
            if (!item.isValid()) {
                free(it);
                return {};
            }
            list.append(item);
        }
        free(it);
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char *key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            // The end is signalled by a null item, and any key handed out with it is still freed.
            if (!item) {
                free(key);
                break;
            }
            // The key is copied before the libplist buffer is freed.
            const QString name = QString::fromUtf8(key ? key : "");
            free(key);
            QVariant converted = fromNode(item, depth + 1, error);
            if (!converted.isValid()) {
                free(it);
                return {};
            }
            map.insert(name, converted);
        }
        free(it);
        return map;
    }
    default:
        *error = plistError(qv::localize(QStringLiteral("The property list holds a value of an unknown kind.")));
        return {};
    }
}

} // namespace

QByteArray QVPropertyList::serialize(const QVariant &value, Format format, QVError *error)
{
    QVError failure;
    // The tree is built and checked in full before any bytes are produced.
    PlistPtr root(toNode(value, format, 0, &failure));
    if (!root) {
        if (error)
            *error = failure;
        return {};
    }
    char *bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::Xml) {
        // libplist prints reals with the C library's printf: under a German locale 19.5 would be written "19,5".
        const CLocaleScope numbers;
        plist_to_xml(root.get(), &bytes, &length);
    } else {
        plist_to_bin(root.get(), &bytes, &length);
    }
    // Copied so the libplist buffer can be released with the free function that matches the
    // format.
    QByteArray data(bytes, qsizetype(length));
    if (format == Format::Xml)
        plist_to_xml_free(bytes);
    else
        plist_to_bin_free(bytes);
    // An empty output is reported as a failure; the returned array is empty either way.
    if (data.isEmpty() && error)
        *error = plistError(qv::localize(QStringLiteral("The property list could not be encoded.")));
    return data;
}

bool QVPropertyList::canHold(const QVariant &value, Format format, QVError *error)
{
    QVError failure;
    // The whole tree is built and then freed, so a check costs as much as a conversion.
    const PlistPtr root(toNode(value, format, 0, &failure));
    if (!root && error)
        *error = failure;
    return bool(root);
}

QVariant QVPropertyList::parse(const QByteArray &data, QVError *error, Format *format)
{
    // libplist takes a 32-bit length, so larger data cannot be passed in.
    if (data.isEmpty() || data.size() > qsizetype(UINT32_MAX)) {
        if (error)
            *error = plistError(data.isEmpty() ? qv::localize(QStringLiteral("The property list is empty."))
                                               : qv::localize(QStringLiteral("The property list is too large.")));
        return {};
    }
    QVError checkFailure;
    // PropertyListCheck must accept the bytes before libplist sees them.
    if (!PropertyListCheck::check(data, &checkFailure)) {
        if (error)
            *error = checkFailure;
        return {};
    }
    // The format is noted before parsing but reported only on success.
    const bool binary = plist_is_binary(data.constData(), uint32_t(data.size()));
    plist_t node = nullptr;
    {
        // libplist reads XML reals with strtod, which under a German locale stops at the point: -42.5 became -42.
        const CLocaleScope numbers;
        plist_from_memory(data.constData(), uint32_t(data.size()), &node);
    }
    // Owned from here on, so every return below frees the tree.
    PlistPtr root(node);
    if (!root) {
        if (error)
            *error = plistError(qv::localize(QStringLiteral("The data is not a property list.")));
        return {};
    }
    QVError failure;
    QVariant value = fromNode(root.get(), 0, &failure);
    if (!value.isValid()) {
        if (error)
            *error = failure;
        return {};
    }
    if (format)
        *format = binary ? Format::Binary : Format::Xml;
    return value;
}

bool QVPropertyList::writeFile(const QString &path, const QVariant &value, Format format, QVError *error)
{
    const QByteArray data = serialize(value, format, error);
    // serialize has already set the error.
    if (data.isEmpty())
        return false;
    AtomicSaveFile file(path);
    // The three steps stop at the first that fails, and the file's error text is appended to the
    // message.
    if (!file.open(QIODevice::WriteOnly) || !qv::writeAll(file, data) || !file.commit()) {
        if (error)
            *error = plistError(qv::localize(QStringLiteral("The property list could not be written to %1: %2"))
                                    .arg(path, file.errorString()));
        return false;
    }
    return true;
}

QVariant QVPropertyList::readFile(const QString &path, QVError *error, Format *format)
{
    // Lists come from packages and folders others can write: a FIFO or a device there must not hang the reader.
    QString why;
    // On failure, why holds the reason shown in the message.
    const auto bytes = qv::readRegularFile(path, kMaxFileBytes, qv::Links::Follow, &why);
    if (!bytes) {
        if (error)
            *error =
                plistError(qv::localize(QStringLiteral("The property list %1 could not be read: %2")).arg(path, why));
        return {};
    }
    return parse(*bytes, error, format);
}
