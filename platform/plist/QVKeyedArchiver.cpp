/*
 * Flattens a QVariant tree into the keyed archive's object table and writes the table as a binary
 * property list. archivedData seeds index 0 with "$null", then encodeValue walks the value and
 * returns each object's index, and the finished table is wrapped in the top-level dictionary.
 * Collections, dates, URLs, null and decimals are built here; any other type goes to an
 * ArchiveClassRegistry encoder. That encoder writes keys into the map m_current points at, through
 * encodeObject, encodeInteger and encodeRect. The first error recorded by failWithError stops
 * every later encodeValue call, and each such call then yields 0.
 */
#include "platform/plist/QVKeyedArchiver.h"

#include "kit/QVDecimal.h"
#include "kit/QVLocalize.h"
#include "platform/plist/ArchiveClassRegistry.h"
#include "platform/plist/QVPlistUID.h"
#include "platform/plist/QVPropertyList.h"

#include <QDateTime>
#include <QUrl>

namespace {
// Milliseconds from the Unix epoch to the start of 2001 UTC, the zero that "NS.time" counts from.
const qint64 kEpoch2001Ms = 978307200000LL;
// Deepest nesting encodeValue accepts; a deeper graph fails instead of recursing further.
constexpr int kMaxDepth = 256;

QVariant uid(quint64 index)
{
    return QVariant::fromValue(QVPlistUID{index});
}

QVError archiveError(const QString &description)
{
    return QVError::make(QVError::Ordinary, description);
}

// Shortest text that reads back to the same double: 10.5 gives "10.5" and 20 gives "20".
QString rectText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}
} // namespace

QByteArray QVKeyedArchiver::archivedData(const QVariant &rootObject, QVError *error)
{
    QVKeyedArchiver archiver;
    archiver.m_objects.append(QStringLiteral("$null"));
    // An invalid root yields reference 0, so "$top" then points at "$null".
    const quint64 root = archiver.encodeValue(rootObject, 0);
    if (archiver.m_error.isValid()) {
        if (error)
            *error = archiver.m_error;
        return {};
    }
    const QVariantMap archive{{QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
                              {QStringLiteral("$version"), 100000},
                              {QStringLiteral("$top"), QVariantMap{{QStringLiteral("root"), uid(root)}}},
                              {QStringLiteral("$objects"), archiver.m_objects}};
    return QVPropertyList::serialize(archive, QVPropertyList::Format::Binary, error);
}

quint64 QVKeyedArchiver::reserve()
{
    // Claims the slot before the children are encoded, so a container always sits at a lower index
    // than what it holds; finish fills the slot in afterwards.
    m_objects.append(QVariant());
    return quint64(m_objects.size() - 1);
}

quint64 QVKeyedArchiver::classReference(const QString &className, const QStringList &chain)
{
    // One class dictionary per name: the chain of the first request is kept, and later requests
    // reuse its index.
    if (const auto it = m_classes.constFind(className); it != m_classes.cend())
        return it.value();
    const quint64 index = quint64(m_objects.size());
    m_objects.append(QVariantMap{{QStringLiteral("$classname"), className}, {QStringLiteral("$classes"), chain}});
    m_classes.insert(className, index);
    return index;
}

quint64 QVKeyedArchiver::encodeValue(const QVariant &value, int depth)
{
    // After the first failure every call returns 0 without touching the table.
    if (m_error.isValid())
        return 0;
    if (depth > kMaxDepth) {
        failWithError(archiveError(qv::localize(QStringLiteral("The object graph is nested too deeply to archive."))));
        return 0;
    }
    if (!value.isValid())
        return 0; // the "$null" reference
    const QMetaType type = value.metaType();
    const int id = type.id();

    if (id == QMetaType::QString) {
        const QString text = value.toString();
        // Equal texts share one entry, so a key used by many dictionaries is stored once.
        if (const auto it = m_strings.constFind(text); it != m_strings.cend())
            return it.value();
        const quint64 index = quint64(m_objects.size());
        m_objects.append(text);
        m_strings.insert(text, index);
        return index;
    }
    if (id == QMetaType::Bool || id == QMetaType::Int || id == QMetaType::UInt || id == QMetaType::LongLong ||
        id == QMetaType::ULongLong || id == QMetaType::Double || id == QMetaType::Float || id == QMetaType::Long ||
        id == QMetaType::ULong || id == QMetaType::Short || id == QMetaType::UShort || id == QMetaType::QByteArray) {
        // Numbers, booleans and bytes are not shared: each occurrence gets its own slot.
        m_objects.append(value);
        return quint64(m_objects.size() - 1);
    }

    const quint64 index = reserve();
    QVariantMap object;
    // Stores the object map, with its "$class" reference, into the reserved slot once all children
    // exist.
    auto finish = [&](const QString &className, const QStringList &chain) {
        object.insert(QStringLiteral("$class"), uid(classReference(className, chain)));
        m_objects[qsizetype(index)] = object;
        return index;
    };
    auto references = [&](const QVariantList &items) {
        QVariantList refs;
        refs.reserve(items.size());
        for (const QVariant &item : items) {
            // An empty value inside a list or map fails the archive; the partial list is returned
            // only to end the loop, and the recorded error makes the result unused.
            if (!item.isValid()) {
                failWithError(
                    archiveError(qv::localize(QStringLiteral("A collection to archive holds an empty value."))));
                return refs;
            }
            refs.append(uid(encodeValue(item, depth + 1)));
        }
        return refs;
    };

    if (id == QMetaType::QVariantMap || id == QMetaType::QVariantHash) {
        // A hash is turned into a map, so keys come out sorted. Keys and values are walked in the
        // same order, so position i of "NS.keys" pairs with position i of "NS.objects".
        const QVariantMap map = value.toMap();
        QVariantList keys;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            keys.append(it.key());
        object.insert(QStringLiteral("NS.keys"), references(keys));
        object.insert(QStringLiteral("NS.objects"), references(map.values()));
        return finish(QStringLiteral("NSDictionary"), {QStringLiteral("NSDictionary"), QStringLiteral("NSObject")});
    }
    if (id == QMetaType::QVariantList || id == QMetaType::QStringList) {
        object.insert(QStringLiteral("NS.objects"), references(value.toList()));
        return finish(QStringLiteral("NSArray"), {QStringLiteral("NSArray"), QStringLiteral("NSObject")});
    }
    if (id == QMetaType::QDateTime) {
        const QDateTime date = value.toDateTime();
        if (!date.isValid()) {
            failWithError(archiveError(qv::localize(QStringLiteral("An invalid date cannot be archived."))));
            return 0;
        }
        // 2001-01-01T00:00:01.5Z is 978307201500 ms since the Unix epoch, which gives 1500 ms and
        // so 1.5 seconds.
        object.insert(QStringLiteral("NS.time"), double(date.toMSecsSinceEpoch() - kEpoch2001Ms) / 1000.0);
        return finish(QStringLiteral("NSDate"), {QStringLiteral("NSDate"), QStringLiteral("NSObject")});
    }
    if (id == QMetaType::QUrl) {
        // The base is always "$null"; the full URL text goes in "NS.relative".
        object.insert(QStringLiteral("NS.base"), uid(0));
        object.insert(QStringLiteral("NS.relative"), uid(encodeValue(value.toUrl().toString(), depth + 1)));
        return finish(QStringLiteral("NSURL"), {QStringLiteral("NSURL"), QStringLiteral("NSObject")});
    }
    if (type == QMetaType::fromType<std::nullptr_t>())
        return finish(QStringLiteral("NSNull"), {QStringLiteral("NSNull"), QStringLiteral("NSObject")});
    if (type == QMetaType::fromType<QVDecimal>()) {
        // The platform's decimal: up to eight 16-bit mantissa words, little-endian, a base-10 exponent.
        const QVDecimal decimal = value.value<QVDecimal>();
        // Coefficient 70000 (0x11170) gives words 0x1170 and 0x0001, bytes 70 11 01 00, and length
        // 2, one past the highest nonzero word.
        unsigned __int128 mantissa = decimal.coefficient();
        QByteArray words(16, '\0');
        int length = 0;
        for (int i = 0; i < 8; ++i) {
            const quint16 word = quint16(mantissa & 0xFFFF);
            words[2 * i] = char(word & 0xFF);
            words[2 * i + 1] = char(word >> 8);
            mantissa >>= 16;
            if (word)
                length = i + 1;
        }
        // NaN is written with exponent 0 and the negative flag set; the unarchiver reads a zero
        // length with that flag as NaN.
        object.insert(QStringLiteral("NS.exponent"), decimal.isNaN() ? 0 : decimal.exponent());
        object.insert(QStringLiteral("NS.length"), length);
        object.insert(QStringLiteral("NS.negative"), decimal.isNaN() || decimal.isNegative());
        object.insert(QStringLiteral("NS.compact"), true);
        // 1 marks little-endian words; the unarchiver takes only 0 as big-endian.
        object.insert(QStringLiteral("NS.mantissa.bo"), 1);
        object.insert(QStringLiteral("NS.mantissa"), words);
        return finish(QStringLiteral("NSDecimalNumber"), {QStringLiteral("NSDecimalNumber"), QStringLiteral("NSNumber"),
                                                          QStringLiteral("NSValue"), QStringLiteral("NSObject")});
    }

    const ArchiveClassRegistry::Encoder encoder = ArchiveClassRegistry::encoder(type);
    if (!encoder) {
        failWithError(archiveError(qv::localize(QStringLiteral("A value of type %1 cannot be archived."))
                                       .arg(QString::fromLatin1(value.typeName()))));
        return 0;
    }
    // The outer encoder's map and depth are saved and restored around the call, because this
    // encoder's own encodeObject calls reenter encodeValue and switch m_current to their maps.
    QVariantMap *outer = m_current;
    const int outerDepth = m_depth;
    m_current = &object;
    m_depth = depth;
    const QString className = encoder(value, *this);
    m_current = outer;
    m_depth = outerDepth;
    // An error raised inside the encoder discards this object, and its reserved slot stays an
    // empty QVariant.
    if (m_error.isValid())
        return 0;
    // The returned class must be registered, since its chain comes from the registry.
    if (className.isEmpty() || !ArchiveClassRegistry::isRegistered(className)) {
        failWithError(archiveError(
            qv::localize(QStringLiteral("The class \"%1\" is not registered for archiving.")).arg(className)));
        return 0;
    }
    return finish(className, ArchiveClassRegistry::classChain(className));
}

void QVKeyedArchiver::encodeObject(const QVariant &value, const QString &key)
{
    // Outside an encoder call there is no map to write to, so the value is dropped.
    if (!m_current)
        return;
    // Encoding may add objects; the current map is written back by the caller, so insert after.
    const quint64 ref = encodeValue(value, m_depth + 1);
    m_current->insert(key, uid(ref));
}

void QVKeyedArchiver::encodeInteger(qint64 value, const QString &key)
{
    if (m_current)
        m_current->insert(key, value);
}

void QVKeyedArchiver::encodeRect(const QRectF &rect, const QString &key)
{
    if (m_current)
        m_current->insert(
            key, QStringLiteral("{{%1, %2}, {%3, %4}}")
                     .arg(rectText(rect.x()), rectText(rect.y()), rectText(rect.width()), rectText(rect.height())));
}

void QVKeyedArchiver::failWithError(const QVError &error)
{
    // Only the first error is kept; later failures do not overwrite it.
    if (!m_error.isValid())
        m_error = error;
}
