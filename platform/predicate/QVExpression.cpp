/*
 * Holds one side of a predicate comparison and turns it into text: factory functions build a
 * constant, key-path or SELF expression, and constants pass through normalisation first, so each
 * value has one type per kind of value. toString prints the expression through constantText and
 * quoted, and it marks reserved key components with "#". Equality compares kind, components and
 * constant value; constantsEqual handles the value, comparing dates as instants and lists element
 * by element. normalizedConstant is also public, so the parser can reject unsupported argument
 * types (nullopt) before it builds an expression.
 */
#include "platform/predicate/QVExpression.h"

#include "platform/predicate/ObjectRef.h"

#include "kit/QVDecimal.h"

#include <QDateTime>
#include <QSet>

#include <cmath>

namespace {

// Words the parser reads as keywords: a key with such a name is written with a leading "#".
const QSet<QString> &reservedWords()
{
    // Built once, on the first call. Entries are upper case because isReservedWord upper-cases its
    // word before looking it up.
    static const QSet<QString> s_words{QStringLiteral("AND"),           QStringLiteral("OR"),
                                       QStringLiteral("NOT"),           QStringLiteral("ANY"),
                                       QStringLiteral("SOME"),          QStringLiteral("ALL"),
                                       QStringLiteral("NONE"),          QStringLiteral("IN"),
                                       QStringLiteral("LIKE"),          QStringLiteral("BEGINSWITH"),
                                       QStringLiteral("ENDSWITH"),      QStringLiteral("CONTAINS"),
                                       QStringLiteral("MATCHES"),       QStringLiteral("BETWEEN"),
                                       QStringLiteral("TRUEPREDICATE"), QStringLiteral("FALSEPREDICATE"),
                                       QStringLiteral("NIL"),           QStringLiteral("NULL"),
                                       QStringLiteral("TRUE"),          QStringLiteral("FALSE"),
                                       QStringLiteral("YES"),           QStringLiteral("NO"),
                                       QStringLiteral("SELF"),          QStringLiteral("SUBQUERY"),
                                       QStringLiteral("FUNCTION"),      QStringLiteral("FIRST"),
                                       QStringLiteral("LAST"),          QStringLiteral("SIZE")};
    return s_words;
}

QString quoted(const QString &text)
{
    QString result;
    result.reserve(text.size() + 2);
    result += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            result += QStringLiteral("\\\"");
            break;
        case '\\':
            result += QStringLiteral("\\\\");
            break;
        case '\n':
            result += QStringLiteral("\\n");
            break;
        case '\r':
            result += QStringLiteral("\\r");
            break;
        case '\t':
            result += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20) {
                result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                result += c;
            }
        }
    }
    result += QLatin1Char('"');
    return result;
}

// Prints a normalised constant. Both an invalid QVariant and a type not handled below print as
// nil, so an unsupported value reads back as nil.
QString constantText(const QVariant &value)
{
    if (!value.isValid()) {
        return QStringLiteral("nil");
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double: {
        // Prints the fewest digits that give back the same double, so 0.1 prints "0.1" rather than
        // the full binary expansion.
        QString text = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        return text;
    }
    case QMetaType::QString:
        return quoted(value.toString());
    case QMetaType::QDateTime:
        // Dates print as their UTC instant with milliseconds, so the same instant in two time
        // zones prints the same.
        return QStringLiteral("DATE(%1)").arg(quoted(value.toDateTime().toUTC().toString(Qt::ISODateWithMs)));
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant &item : value.toList()) {
            items << constantText(item);
        }
        // Elements are printed recursively and joined, for example {1, "a", nil}.
        return QLatin1Char('{') + items.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<QVDecimal>()) {
        return value.value<QVDecimal>().toString();
    }
    if (value.metaType() == QMetaType::fromType<ObjectRef>()) {
        const auto ref = value.value<ObjectRef>();
        return QStringLiteral("OBJECT(%1, %2)").arg(quoted(ref.entity())).arg(ref.key());
    }
    return QStringLiteral("nil");
}

// Checks the first character for a letter, "_" or "$", and later characters also allow digits. So
// "a1" and "$x" pass, "1a" fails, and an empty component fails.
bool isIdentifier(const QString &component)
{
    if (component.isEmpty()) {
        return false;
    }
    for (qsizetype i = 0; i < component.size(); ++i) {
        const QChar c = component.at(i);
        const bool letter = c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$');
        if (!letter && !(i > 0 && c.isDigit())) {
            return false;
        }
    }
    return true;
}

// Nil equals only nil. Types must match exactly, so qlonglong 1 and double 1.0 are unequal here.
// Lists compare element by element, and dates compare by epoch milliseconds rather than by time
// zone.
bool constantsEqual(const QVariant &a, const QVariant &b)
{
    if (a.isValid() != b.isValid()) {
        return false;
    }
    if (!a.isValid()) {
        return true;
    }
    if (a.metaType() != b.metaType()) {
        return false;
    }
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList la = a.toList();
        const QVariantList lb = b.toList();
        if (la.size() != lb.size()) {
            return false;
        }
        for (qsizetype i = 0; i < la.size(); ++i) {
            if (!constantsEqual(la.at(i), lb.at(i))) {
                return false;
            }
        }
        return true;
    }
    if (a.metaType() == QMetaType::fromType<QVDecimal>()) {
        return a.value<QVDecimal>() == b.value<QVDecimal>();
    }
    if (a.metaType() == QMetaType::fromType<ObjectRef>()) {
        return a.value<ObjectRef>() == b.value<ObjectRef>();
    }
    if (a.typeId() == QMetaType::QDateTime) {
        return a.toDateTime().toMSecsSinceEpoch() == b.toDateTime().toMSecsSinceEpoch();
    }
    return a == b;
}

// Maps one non-list value to its canonical type. nullopt means the type is unsupported, which is
// distinct from a valid result of nil.
std::optional<QVariant> normalizedScalar(const QVariant &value)
{
    if (!value.isValid() || value.metaType() == QMetaType::fromType<std::nullptr_t>()) {
        return QVariant();
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QVariant(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // Every signed integer width becomes qlonglong, so a short 5 and a long long 5 compare
        // equal afterwards.
        return QVariant(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        // An unsigned value above the qint64 maximum, such as 9223372036854775808, cannot be a
        // qlonglong and becomes a QVDecimal instead.
        if (number <= static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
            return QVariant(static_cast<qlonglong>(number));
        }
        return QVariant::fromValue(QVDecimal(number));
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        const double number = value.toDouble();
        // SQLite stores NaN as NULL, so NaN is nil on both sides.
        return std::isnan(number) ? QVariant() : QVariant(number);
    }
    case QMetaType::QString:
        return QVariant(value.toString());
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid()) {
            return QVariant();
        }
        // An invalid date becomes nil. A valid one is rebuilt in UTC from its epoch milliseconds,
        // which drops the time zone but keeps the instant.
        return QVariant(QDateTime::fromMSecsSinceEpoch(date.toMSecsSinceEpoch(), Qt::UTC));
    }
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<QVDecimal>()) {
        const QVDecimal decimal = value.value<QVDecimal>();
        // Whole decimals that fit 64 bits are integers, so 1000 reads back the same after the text form.
        if (!decimal.isNaN() && decimal.exponent() >= 0 && decimal.exponent() <= 18) {
            bool ok = false;
            // Parses the decimal's own text, so the conversion succeeds only when that text is a
            // plain qlonglong. Otherwise the decimal is kept as it is.
            const qlonglong whole = decimal.toString().toLongLong(&ok);
            if (ok) {
                return QVariant(whole);
            }
        }
        return value;
    }
    if (value.metaType() == QMetaType::fromType<ObjectRef>()) {
        return value;
    }
    // Other types that Qt can convert to ObjectRef are converted. A failed conversion falls
    // through to nullopt.
    if (QMetaType::canConvert(value.metaType(), QMetaType::fromType<ObjectRef>())) {
        QVariant converted = value;
        if (converted.convert(QMetaType::fromType<ObjectRef>())) {
            // A null object pointer converts to an empty reference: nil, as "sender == %@" with no sender means.
            return converted.value<ObjectRef>().isValid() ? converted : QVariant();
        }
    }
    return std::nullopt;
}

} // namespace

// An unsupported type does not fail here: value_or turns the nullopt into the constant nil.
QVExpression QVExpression::constant(const QVariant &value)
{
    QVExpression e;
    e.m_value = normalizedConstant(value).value_or(QVariant());
    return e;
}

QVExpression QVExpression::keyPath(const QString &path)
{
    QVExpression e;
    e.m_kind = Kind::KeyPath;
    // Nothing is validated: "a..b" gives an empty middle component, and an empty path gives one
    // empty component.
    e.m_components = path.split(QLatin1Char('.'));
    return e;
}

QVExpression QVExpression::self()
{
    QVExpression e;
    e.m_kind = Kind::Self;
    return e;
}

// Constants print through constantText. Key-path components get a "#" prefix when reserved in any
// letter case, so the path in.name prints as #in.name.
QString QVExpression::toString() const
{
    switch (m_kind) {
    case Kind::Constant:
        return constantText(m_value);
    case Kind::Self:
        return QStringLiteral("SELF");
    case Kind::KeyPath:
        break;
    }
    QStringList parts;
    for (const QString &component : m_components) {
        if (isReservedWord(component)) {
            parts << QLatin1Char('#') + component;
        } else {
            parts << component;
        }
    }
    return parts.join(QLatin1Char('.'));
}

bool operator==(const QVExpression &a, const QVExpression &b)
{
    // Key-path and SELF expressions keep an invalid value, which constantsEqual treats as equal.
    // Their equality therefore rests on kind and components.
    return a.m_kind == b.m_kind && a.m_components == b.m_components && constantsEqual(a.m_value, b.m_value);
}

bool QVExpression::isReservedWord(const QString &word)
{
    // The check ignores letter case, so "self", "Self" and "SELF" are all reserved.
    return reservedWords().contains(word.toUpper());
}

bool QVExpression::isValidKeyComponent(const QString &component)
{
    // "@count" must match exactly; any other component must pass isIdentifier.
    return component == QLatin1String("@count") || isIdentifier(component);
}

// A list or string list is normalised element by element. Nesting another list, or any element of
// an unsupported type, rejects the whole constant. An empty list stays an empty list.
std::optional<QVariant> QVExpression::normalizedConstant(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        QVariantList items;
        for (const QVariant &item : value.toList()) {
            if (item.typeId() == QMetaType::QVariantList || item.typeId() == QMetaType::QStringList) {
                return std::nullopt;
            }
            const auto normalized = normalizedScalar(item);
            if (!normalized) {
                return std::nullopt;
            }
            items << *normalized;
        }
        return QVariant(items);
    }
    return normalizedScalar(value);
}
