/*
 * Rebuilds a QVariant tree from a keyed archive. unarchive parses the property list, checks the
 * top-level layout and decodes the "$top" root reference. decodeIndex resolves each UID into
 * "$objects" and caches finished objects in m_done; m_inProgress catches cycles, and m_expanded
 * caps how large shared references can make the result. Objects go first to decodeBuiltIn and
 * otherwise to a registered decoder, which reads the current object's keys through decodeObject,
 * decodeInteger and decodeRect while m_current points at them. The first recorded error wins, and
 * once it is set every later decodeIndex returns nothing.
 */
#include "platform/plist/QVKeyedUnarchiver.h"

#include "kit/QVDecimal.h"
#include "kit/QVLocalize.h"
#include "platform/plist/ArchiveClassRegistry.h"
#include "platform/plist/QVPlistUID.h"
#include "platform/plist/QVPropertyList.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>
#include <cmath>

namespace {
// Milliseconds between the Unix epoch and the start of 2001 UTC, where "NS.time" is zero.
const qint64 kEpoch2001Ms = 978307200000LL;
constexpr int kMaxDepth = 256;
// Ceiling on the total number of values the result may expand to, with each reuse of a shared
// object counted at its full size.
constexpr quint64 kMaxNodes = 1000000;

QVError unarchiveError(const QString &description)
{
    return QVError::make(QVError::Ordinary, description);
}

bool isUid(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<QVPlistUID>();
}
} // namespace

QVariant QVKeyedUnarchiver::unarchivedObject(const QByteArray &data, QVError *error)
{
    // No allowed set: any built-in or registered class may be made.
    return unarchive(data, std::nullopt, error);
}

QVariant QVKeyedUnarchiver::unarchivedObject(const QByteArray &data, const QSet<QString> &allowedClasses,
                                             QVError *error)
{
    return unarchive(data, allowedClasses, error);
}

QVariant QVKeyedUnarchiver::unarchive(const QByteArray &data, const std::optional<QSet<QString>> &allowedClasses,
                                      QVError *error)
{
    auto fail = [error](const QString &description) {
        if (error)
            *error = unarchiveError(description);
        return QVariant();
    };
    QVError parseError;
    const QVariant archive = QVPropertyList::parse(data, &parseError);
    if (!archive.isValid()) {
        if (error)
            *error = parseError;
        return {};
    }
    const QVariantMap top = archive.toMap();
    // "$version" is not checked; only the archiver name and an "$objects" list are required.
    if (archive.metaType().id() != QMetaType::QVariantMap ||
        top.value(QStringLiteral("$archiver")).toString() != QStringLiteral("NSKeyedArchiver") ||
        top.value(QStringLiteral("$objects")).metaType().id() != QMetaType::QVariantList)
        return fail(qv::localize(QStringLiteral("The data is not a keyed archive.")));
    // A missing "$top" or "root" yields an invalid value, which fails the UID test below.
    const QVariant root = top.value(QStringLiteral("$top")).toMap().value(QStringLiteral("root"));
    if (!isUid(root))
        return fail(qv::localize(QStringLiteral("The keyed archive has no root object.")));

    QVKeyedUnarchiver unarchiver;
    unarchiver.m_allowedClasses = allowedClasses;
    unarchiver.m_objects = top.value(QStringLiteral("$objects")).toList();
    // The root is decoded at depth 0; each reference followed adds one.
    QVariant value = unarchiver.decodeReference(root, 0);
    if (unarchiver.m_error.isValid()) {
        if (error)
            *error = unarchiver.m_error;
        return {};
    }
    return value;
}

void QVKeyedUnarchiver::failWithError(const QVError &error)
{
    if (!m_error.isValid())
        m_error = error;
}

QVariant QVKeyedUnarchiver::decodeReference(const QVariant &reference, int depth)
{
    // Anything else where a reference is expected, such as an inline number, fails the whole
    // archive.
    if (!isUid(reference)) {
        failWithError(
            unarchiveError(qv::localize(QStringLiteral("The keyed archive holds a value where a reference belongs."))));
        return {};
    }
    return decodeIndex(reference.value<QVPlistUID>().value, depth);
}

QVariantList QVKeyedUnarchiver::decodeReferences(const QVariant &references, int depth)
{
    QVariantList items;
    // A missing key gives an invalid QVariant, which is not a list and so fails here too.
    if (references.metaType().id() != QMetaType::QVariantList) {
        failWithError(
            unarchiveError(qv::localize(QStringLiteral("The keyed archive holds a collection without its items."))));
        return items;
    }
    for (const QVariant &reference : references.toList()) {
        // Items sit one level deeper than the collection that holds them.
        QVariant item = decodeReference(reference, depth + 1);
        if (m_error.isValid())
            return {};
        // A collection never holds nil.
        if (!item.isValid()) {
            failWithError(
                unarchiveError(qv::localize(QStringLiteral("The keyed archive holds an empty collection member."))));
            return {};
        }
        items.append(item);
    }
    return items;
}

QVariant QVKeyedUnarchiver::decodeIndex(quint64 index, int depth)
{
    if (m_error.isValid())
        return {};
    // Index 0 is nil, whatever the table holds in that slot.
    if (index == 0)
        return {}; // "$null"
    if (index >= quint64(m_objects.size())) {
        failWithError(unarchiveError(qv::localize(QStringLiteral("The keyed archive refers to a missing object."))));
        return {};
    }
    // A finished object is reused, but its full size is added again. With each level pointing
    // twice to the next, sizes run 1, 3, 7, 15, …, 2^k - 1, so about twenty levels over one text
    // pass the limit.
    if (const auto it = m_done.constFind(index); it != m_done.cend()) {
        m_expanded += it.value().second;
        if (m_expanded > kMaxNodes) {
            failWithError(unarchiveError(
                qv::localize(QStringLiteral("The keyed archive expands to more than %1 values.")).arg(kMaxNodes)));
            return {};
        }
        return it.value().first;
    }
    // This is checked only after the cache: an object met again once it is finished counts as a
    // shared reference, while one still being decoded counts as a cycle.
    if (depth > kMaxDepth || m_inProgress.contains(index)) {
        failWithError(unarchiveError(
            qv::localize(QStringLiteral("The keyed archive is nested too deeply or refers to itself."))));
        return {};
    }
    QVariant stored = m_objects.at(qsizetype(index));
    // Plain values count as one node each.
    if (stored.metaType().id() != QMetaType::QVariantMap) {
        // A UID in this slot would be a reference to a reference, which the layout does not allow.
        if (isUid(stored)) {
            failWithError(unarchiveError(
                qv::localize(QStringLiteral("The keyed archive holds a reference in place of an object."))));
            return {};
        }
        m_done.insert(index, {stored, 1}); // texts, numbers, booleans, bytes, dates stand as themselves
        ++m_expanded;
        return stored;
    }
    const QVariantMap object = stored.toMap();
    const QVariant classRef = object.value(QStringLiteral("$class"));
    // The class reference must be a UID inside the table. A target that is no map gives an empty
    // name and fails just below.
    if (!isUid(classRef) || classRef.value<QVPlistUID>().value >= quint64(m_objects.size())) {
        failWithError(
            unarchiveError(qv::localize(QStringLiteral("The keyed archive holds an object without a class."))));
        return {};
    }
    const QVariantMap classInfo = m_objects.at(qsizetype(classRef.value<QVPlistUID>().value)).toMap();
    const QString className = classInfo.value(QStringLiteral("$classname")).toString();
    if (className.isEmpty()) {
        failWithError(
            unarchiveError(qv::localize(QStringLiteral("The keyed archive holds an object without a class."))));
        return {};
    }

    // Checked on the class name alone, before any of the object's keys are read.
    if (m_allowedClasses && !m_allowedClasses->contains(className)) {
        failWithError(unarchiveError(
            qv::localize(QStringLiteral("The keyed archive holds an object of the class \"%1\", not allowed here."))
                .arg(className)));
        return {};
    }

    m_inProgress.insert(index);
    // Marks where this object's expansion starts: its size is everything added while it decodes,
    // plus one for itself.
    const quint64 expandedBefore = m_expanded;
    bool handled = false;
    QVariant value = decodeBuiltIn(className, object, depth, &handled);
    if (!handled) {
        const ArchiveClassRegistry::Decoder decoder = ArchiveClassRegistry::decoder(className);
        // A decoder is used only when the name is also reported as registered.
        if (!decoder || !ArchiveClassRegistry::isRegistered(className)) {
            failWithError(unarchiveError(
                qv::localize(QStringLiteral("The keyed archive holds an object of the unknown class \"%1\"."))
                    .arg(className)));
        } else {
            // Save the outer decoder's state, because this decoder's own decodeObject calls
            // reenter decodeIndex and switch m_current to the nested objects.
            const QVariantMap *outer = m_current;
            const QString outerClass = m_currentClass;
            const int outerDepth = m_depth;
            m_current = &object;
            m_currentClass = className;
            m_depth = depth;
            value = decoder(*this);
            m_current = outer;
            m_currentClass = outerClass;
            m_depth = outerDepth;
            // A decoder signals failure by returning an invalid value; if it already called
            // failWithError, that earlier message is kept.
            if (!value.isValid())
                failWithError(unarchiveError(
                    qv::localize(QStringLiteral("An object of class \"%1\" could not be read.")).arg(className)));
        }
    }
    // Removed on failure too; once m_error is set, every later decodeIndex returns before
    // consulting the set.
    m_inProgress.remove(index);
    if (m_error.isValid())
        return {};
    // A failed object is never cached.
    m_done.insert(index, {value, m_expanded - expandedBefore + 1});
    ++m_expanded;
    return value;
}

QVariant QVKeyedUnarchiver::decodeBuiltIn(const QString &className, const QVariantMap &object, int depth, bool *handled)
{
    *handled = true;
    if (className == QLatin1String("NSDictionary") || className == QLatin1String("NSMutableDictionary")) {
        // Both lists are decoded before either is checked, and a nil entry in either fails the
        // archive.
        const QVariantList keys = decodeReferences(object.value(QStringLiteral("NS.keys")), depth);
        const QVariantList values = decodeReferences(object.value(QStringLiteral("NS.objects")), depth);
        if (m_error.isValid())
            return {};
        if (keys.size() != values.size()) {
            failWithError(unarchiveError(
                qv::localize(QStringLiteral("The keyed archive holds a dictionary with unpaired keys."))));
            return {};
        }
        QVariantMap map;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const int keyType = keys.at(i).metaType().id();
            // Any other key is turned into text, so the number 5 becomes "5"; keys with equal
            // texts collapse, and the later value wins.
            if (keyType == QMetaType::QVariantMap || keyType == QMetaType::QVariantList) {
                failWithError(unarchiveError(
                    qv::localize(QStringLiteral("The keyed archive holds a dictionary key that is no text."))));
                return {};
            }
            map.insert(keys.at(i).toString(), values.at(i));
        }
        return map;
    }
    if (className == QLatin1String("NSArray") || className == QLatin1String("NSMutableArray") ||
        className == QLatin1String("NSSet") || className == QLatin1String("NSMutableSet")) {
        // Sets become lists in their stored order.
        const QVariantList items = decodeReferences(object.value(QStringLiteral("NS.objects")), depth);
        return m_error.isValid() ? QVariant() : QVariant(items);
    }
    if (className == QLatin1String("NSString") || className == QLatin1String("NSMutableString")) {
        // The text may be stored inline; otherwise it is followed as a reference and the result
        // converted with toString.
        QVariant text = object.value(QStringLiteral("NS.string"));
        if (text.metaType().id() == QMetaType::QString)
            return text;
        return decodeReference(text, depth + 1).toString();
    }
    if (className == QLatin1String("NSData") || className == QLatin1String("NSMutableData")) {
        QVariant bytes = object.value(QStringLiteral("NS.data"));
        if (bytes.metaType().id() == QMetaType::QByteArray)
            return bytes;
        return decodeReference(bytes, depth + 1).toByteArray();
    }
    if (className == QLatin1String("NSDate")) {
        const double seconds = object.value(QStringLiteral("NS.time")).toDouble();
        // The bound keeps seconds * 1000 well inside 64 bits: 1e13 seconds is 1e16 ms.
        if (!std::isfinite(seconds) || std::abs(seconds) > 1e13) {
            failWithError(unarchiveError(qv::localize(QStringLiteral("The keyed archive holds a date out of range."))));
            return {};
        }
        // 1.5 seconds gives 978307201500 ms since the Unix epoch, which is 2001-01-01T00:00:01.5Z.
        return QDateTime::fromMSecsSinceEpoch(kEpoch2001Ms + qint64(std::llround(seconds * 1000.0)), QTimeZone::utc());
    }
    if (className == QLatin1String("NSNull"))
        return QVariant::fromValue(nullptr);
    if (className == QLatin1String("NSURL")) {
        const QString relative = decodeReference(object.value(QStringLiteral("NS.relative")), depth + 1).toString();
        const QVariant baseRef = object.value(QStringLiteral("NS.base"));
        // A base that is no UID is skipped; one written as "$null" decodes to nil and leaves the
        // URL relative.
        const QVariant base = isUid(baseRef) ? decodeReference(baseRef, depth + 1) : QVariant();
        if (m_error.isValid())
            return {};
        QUrl url(relative);
        // Only a base that decoded to a QUrl is resolved against.
        if (base.metaType().id() == QMetaType::QUrl)
            url = base.toUrl().resolved(url);
        return url;
    }
    // The platform writes its decimals under the placeholder class name as well.
    if (className == QLatin1String("NSDecimalNumber") || className == QLatin1String("NSDecimalNumberPlaceholder")) {
        const QByteArray words = object.value(QStringLiteral("NS.mantissa")).toByteArray();
        const qint64 length = object.value(QStringLiteral("NS.length")).toLongLong();
        const bool negative = object.value(QStringLiteral("NS.negative")).toBool();
        const qint64 exponent = object.value(QStringLiteral("NS.exponent")).toLongLong();
        // Byte order 0 means big-endian words, and a missing key also reads as 0; any other value
        // means little-endian.
        const bool bigEndian = object.value(QStringLiteral("NS.mantissa.bo")).toLongLong() == 0;
        // Up to eight 16-bit words fit the 128-bit mantissa, and the exponent must fit a signed
        // byte.
        if (length < 0 || length > 8 || words.size() < 2 * length || exponent < -128 || exponent > 127) {
            failWithError(
                unarchiveError(qv::localize(QStringLiteral("The keyed archive holds a broken decimal number."))));
            return {};
        }
        // With no words, the negative flag means NaN; otherwise the result is a
        // default-constructed decimal.
        if (length == 0)
            return QVariant::fromValue(negative ? QVDecimal::notANumber() : QVDecimal());
        unsigned __int128 mantissa = 0;
        // Words are folded from the highest down: bytes 70 11 01 00 with length 2, little-endian,
        // give 0x0001 and then 0x1170, so 0x11170 = 70000.
        for (qint64 i = length - 1; i >= 0; --i) {
            const quint8 lo = quint8(words.at(qsizetype(2 * i)));
            const quint8 hi = quint8(words.at(qsizetype(2 * i + 1)));
            const quint16 word = bigEndian ? quint16((lo << 8) | hi) : quint16((hi << 8) | lo);
            mantissa = (mantissa << 16) | word;
        }
        return QVariant::fromValue(QVDecimal::fromParts(negative, mantissa, int(exponent)));
    }
    *handled = false;
    return {};
}

bool QVKeyedUnarchiver::containsValue(const QString &key) const
{
    // False outside a decoder call.
    return m_current && m_current->contains(key);
}

QVariant QVKeyedUnarchiver::decodeObject(const QString &key)
{
    if (!m_current || !m_current->contains(key))
        return {};
    // Keep the map alive: decoding may reenter and change m_current.
    const QVariant reference = m_current->value(key);
    // Decoded one level below the object being read.
    return decodeReference(reference, m_depth + 1);
}

qint64 QVKeyedUnarchiver::decodeInteger(const QString &key)
{
    if (!m_current)
        return 0;
    // A missing key reads as 0 through toLongLong, without an error.
    const QVariant value = m_current->value(key);
    if (value.metaType().id() == QMetaType::Double) {
        // Converting NaN or a real beyond the range is undefined; 2^63 itself is one past the end.
        const double real = value.toDouble();
        if (!std::isfinite(real) || real < -9223372036854775808.0 || real >= 9223372036854775808.0) {
            failWithError(unarchiveError(
                qv::localize(QStringLiteral("The keyed archive holds %1 where an integer belongs (\"%2\")."))
                    .arg(real)
                    .arg(key)));
            return 0;
        }
        // Inside the range the cast cuts toward zero, so 2.9 gives 2 and -2.9 gives -2.
        return qint64(real);
    }
    return value.toLongLong();
}

QRectF QVKeyedUnarchiver::decodeRect(const QString &key) const
{
    if (!m_current)
        return {};
    // "{{x, y}, {w, h}}": four numbers between braces and commas.
    QString text = m_current->value(key).toString();
    // "{{0, 0}, {10.5, 20}}" becomes "0, 0, 10.5, 20".
    text.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    const QStringList parts = text.split(QLatin1Char(','));
    // A malformed text gives a null rectangle and records no error.
    if (parts.size() != 4)
        return {};
    double numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).trimmed().toDouble(&ok);
        if (!ok)
            return {};
    }
    return QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
}
