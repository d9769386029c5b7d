/*
 * Decides whether one KeyValueSource satisfies a predicate tree. Compounds recurse and stop at the
 * first deciding subpredicate. A comparison first walks both of its expressions into operands. The
 * left operand's values are then tested one by one against the single right value, or for IN
 * against every candidate. A key path through a to-many relationship yields a collection, which
 * holds when any of its values matches. Every value test ends in matches, valuesEqual or
 * compareValues, where nil, mixed kinds and NaN give no match rather than an error.
 */
#include "platform/predicate/PredicateEvaluator.h"

#include "platform/predicate/KeyValueSource.h"
#include "platform/predicate/TextFolding.h"

#include "kit/Coercion.h"
#include "kit/QVDecimal.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Nil and the null object both mean "no value" to a predicate.
bool isNilValue(const QVariant &value)
{
    return !qv::isNotNull(value);
}

using Op = QVPredicate::Operator;

// The values of one side of a comparison on one object. A key path through a to-many relationship gives a
// collection; everything else gives exactly one value.
struct Operand {
    // This is true only when the key path passed a to-many relationship. `values` may then be
    // empty. Otherwise `values` holds exactly one entry.
    bool collection = false;
    QVariantList values;
};

// A null object gives nil, so an empty to-one relationship, or a null entry in a to-many, equals
// nil.
QVariant refOf(const KeyValueSource *object)
{
    return object ? QVariant::fromValue(object->objectRef()) : QVariant();
}

// Constants and SELF give one value. A key path starts from `object` alone and maps every current
// source through each component. At the last component the values are gathered; before it, related
// objects become the next sources. Attributes, unknown keys and null targets drop out of the walk,
// so "sender.name" with an empty sender reaches its last component with no sources.
Operand walk(const QVExpression &expression, const KeyValueSource &object)
{
    switch (expression.kind()) {
    case QVExpression::Kind::Constant:
        return {false, {expression.constantValue()}};
    case QVExpression::Kind::Self:
        return {false, {refOf(&object)}};
    case QVExpression::Kind::KeyPath:
        break;
    }
    const QStringList &components = expression.keyPathComponents();
    QList<const KeyValueSource *> sources{&object};
    bool collection = false;
    for (qsizetype i = 0; i < components.size(); ++i) {
        const QString &component = components.at(i);
        const bool last = i == components.size() - 1;
        // The count of the objects reached so far, which is meaningful only after a to-many.
        // "tags.@count" with three non-null tags gives 3, while "name.@count" gives nil because no
        // to-many was passed.
        if (component == QLatin1String("@count")) {
            return {false, {collection ? QVariant(qlonglong(sources.size())) : QVariant()}};
        }
        QList<const KeyValueSource *> next;
        QVariantList values;
        for (const KeyValueSource *source : std::as_const(sources)) {
            const KeyValueSource::Value value = source->valueForKey(component);
            switch (value.kind) {
            case KeyValueSource::Value::Kind::Attribute:
                // An attribute cannot be walked further, so before the last component its source
                // simply drops out.
                if (last) {
                    values << value.attribute;
                }
                break;
            case KeyValueSource::Value::Kind::ToOne:
                if (last) {
                    values << refOf(value.object);
                } else if (value.object) {
                    next << value.object;
                }
                break;
            case KeyValueSource::Value::Kind::ToMany:
                // The path is marked as a collection even when the relationship is empty. It then
                // has no values, and a comparison on it finds nothing to match.
                collection = true;
                for (const KeyValueSource *target : value.objects) {
                    if (last) {
                        values << refOf(target);
                    } else if (target) {
                        next << target;
                    }
                }
                break;
            case KeyValueSource::Value::Kind::Unknown:
                if (last) {
                    values << QVariant();
                }
                break;
            }
        }
        if (last) {
            // A non-collection path whose sources all dropped out still yields one nil. With an
            // empty sender, "sender.name == nil" therefore holds.
            if (!collection && values.isEmpty()) {
                values << QVariant();
            }
            return {collection, values};
        }
        // Only the objects collected for this component are walked by the next one.
        sources = next;
    }
    // This is reached only when the key path has no components.
    return {false, {QVariant()}};
}

bool isString(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

// UTF-16 code units in code point order (what SQLite's binary comparison of UTF-8 gives).
int compareCodePoints(const QString &a, const QString &b)
{
    const qsizetype length = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x == y) {
            continue;
        }
        // Both units are surrogates or at least 0xE000. Surrogates are shifted above the
        // 0xE000–0xFFFF range, and that range is shifted below them, so that a character above
        // U+FFFF sorts after U+E000. For example 0xD800 becomes 0xF800 and 0xE000 becomes 0xD800,
        // which gives 1.
        if (x >= 0xD800 && y >= 0xD800) {
            x = x >= 0xE000 ? char16_t(x - 0x800) : char16_t(x + 0x2000);
            y = y >= 0xE000 ? char16_t(y - 0x800) : char16_t(y + 0x2000);
        }
        return x < y ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter text sorts first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

double toDouble(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QVDecimal>()) {
        const QVDecimal decimal = value.value<QVDecimal>();
        // A decimal is converted through its text form. A NaN decimal stays NaN, so compareNumbers
        // reports no order.
        return decimal.isNaN() ? std::nan("") : decimal.toString().toDouble();
    }
    return value.toDouble();
}

QVDecimal toDecimal(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QVDecimal>()) {
        return value.value<QVDecimal>();
    }
    // Unsigned values go through toULongLong so that values above the qint64 maximum keep their
    // size in the decimal.
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        return QVDecimal(value.toULongLong());
    }
    return QVDecimal(value.toLongLong());
}

bool isUnsignedLarge(const QVariant &value)
{
    // Only unsigned values beyond the qint64 range need the decimal path; smaller ones compare
    // correctly as qlonglong.
    return (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) &&
           value.toULongLong() > static_cast<qulonglong>(std::numeric_limits<qint64>::max());
}

} // namespace

// Equality operators use valuesEqual, and IN is tested per candidate like ==. Order operators use
// compareValues. String operators apply only when both sides are QString, and both texts are
// folded with the same options first.
bool PredicateEvaluator::matches(const QVariant &a, const QVariant &b, Op op, int options)
{
    switch (op) {
    case Op::EqualTo:
    case Op::In:
        return PredicateEvaluator::valuesEqual(a, b, options);
    case Op::NotEqualTo:
        return !PredicateEvaluator::valuesEqual(a, b, options);
    case Op::LessThan:
    case Op::LessThanOrEqualTo:
    case Op::GreaterThan:
    case Op::GreaterThanOrEqualTo: {
        const auto order = PredicateEvaluator::compareValues(a, b, options);
        // With no order there is no match, so "nil < 5", "5 > nil" and "text < 3" are all false.
        if (!order) {
            return false;
        }
        switch (op) {
        case Op::LessThan:
            return *order < 0;
        case Op::LessThanOrEqualTo:
            return *order <= 0;
        case Op::GreaterThan:
            return *order > 0;
        default:
            return *order >= 0;
        }
    }
    case Op::BeginsWith:
    case Op::EndsWith:
    case Op::Contains:
    case Op::Like:
        break;
    }
    // A string operator with a non-string side is false; for example, the number 12 CONTAINS "1"
    // is false.
    if (!isString(a) || !isString(b)) {
        return false;
    }
    const QString text = TextFolding::fold(a.toString(), options);
    const QString pattern = TextFolding::fold(b.toString(), options);
    switch (op) {
    case Op::BeginsWith:
        return text.startsWith(pattern);
    case Op::EndsWith:
        return text.endsWith(pattern);
    case Op::Contains:
        return text.contains(pattern);
    default:
        return PredicateEvaluator::likeMatches(text, pattern);
    }
}

namespace {

bool atom(const QVariant &a, const QVariant &b, Op op, int options)
{
    return PredicateEvaluator::matches(a, b, op, options);
}

// An empty operand, i.e. a collection with no values, matches nothing.
bool anyMatches(const Operand &operand, const std::function<bool(const QVariant &)> &test)
{
    return std::any_of(operand.values.cbegin(), operand.values.cend(), test);
}

bool evaluateComparison(const QVPredicate &predicate, const KeyValueSource &object)
{
    const Operand left = walk(predicate.left(), object);
    const Operand right = walk(predicate.right(), object);
    const Op op = predicate.comparisonOperator();
    const int options = predicate.options();

    // IN compares like ==. Its candidates are the right collection's values, or the items of a
    // single list constant. Any other single right value is its own one candidate, so "x IN nil"
    // acts like "x == nil". "%@ IN tags" tests the object constant against each tag's reference.
    if (op == Op::In) {
        QVariantList candidates = right.values;
        if (!right.collection && right.values.first().typeId() == QMetaType::QVariantList) {
            candidates = right.values.first().toList();
        }
        const auto inCandidates = [&](const QVariant &value) {
            return std::any_of(candidates.cbegin(), candidates.cend(),
                               [&](const QVariant &candidate) { return atom(value, candidate, op, options); });
        };
        return anyMatches(left, inCandidates);
    }
    // Only IN takes a collection on the right.
    if (right.collection || right.values.first().typeId() == QMetaType::QVariantList) {
        return false;
    }
    // Safe to take first(): a non-collection operand always holds exactly one value.
    const QVariant &value = right.values.first();
    return anyMatches(left, [&](const QVariant &item) { return atom(item, value, op, options); });
}

} // namespace

bool PredicateEvaluator::evaluate(const QVPredicate &predicate, const KeyValueSource &object)
{
    switch (predicate.kind()) {
    case QVPredicate::Kind::True:
        return true;
    case QVPredicate::Kind::False:
        return false;
    case QVPredicate::Kind::Not:
        // NOT reads only its first subpredicate.
        return !evaluate(predicate.subpredicates().first(), object);
    case QVPredicate::Kind::And:
        // The first false operand ends the loop, and an And with no operands is true.
        for (const QVPredicate &sub : predicate.subpredicates()) {
            if (!evaluate(sub, object)) {
                return false;
            }
        }
        return true;
    case QVPredicate::Kind::Or:
        // The first true operand ends the loop, and an Or with no operands is false.
        for (const QVPredicate &sub : predicate.subpredicates()) {
            if (evaluate(sub, object)) {
                return true;
            }
        }
        return false;
    case QVPredicate::Kind::Comparison:
        return evaluateComparison(predicate, object);
    }
    return false;
}

std::optional<int> PredicateEvaluator::compareNumbers(const QVariant &a, const QVariant &b)
{
    // Float counts as double, so 1 compared with 1.5 compares as 1.0 against 1.5.
    const bool aDouble = a.typeId() == QMetaType::Double || a.typeId() == QMetaType::Float;
    const bool bDouble = b.typeId() == QMetaType::Double || b.typeId() == QMetaType::Float;
    if (aDouble || bDouble) {
        const double x = toDouble(a);
        const double y = toDouble(b);
        if (std::isnan(x) || std::isnan(y)) {
            return std::nullopt;
        }
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // A decimal such as 0.1 against the integer 0 compares as decimals. An unsigned value above
    // the qint64 maximum also takes this path, because it would not fit the 64-bit signed
    // comparison below.
    const bool decimal = a.metaType() == QMetaType::fromType<QVDecimal>() ||
                         b.metaType() == QMetaType::fromType<QVDecimal>() || isUnsignedLarge(a) || isUnsignedLarge(b);
    if (decimal) {
        return toDecimal(a).compare(toDecimal(b));
    }
    // What remains are booleans and integers that fit qint64, so true compares equal to 1.
    const qlonglong x = a.toLongLong();
    const qlonglong y = b.toLongLong();
    return x < y ? -1 : (x > y ? 1 : 0);
}

std::optional<int> PredicateEvaluator::compareValues(const QVariant &a, const QVariant &b, int options)
{
    if (isNilValue(a) || isNilValue(b)) {
        return std::nullopt;
    }
    // Numbers are checked first, so values of different numeric types still compare by value.
    if (qv::isNumber(a) && qv::isNumber(b)) {
        return compareNumbers(a, b);
    }
    if (isString(a) && isString(b)) {
        // Both texts are folded with the same options before the code-point comparison, so case or
        // diacritic options apply to ordering as well as to equality.
        const int order =
            compareCodePoints(TextFolding::fold(a.toString(), options), TextFolding::fold(b.toString(), options));
        return order;
    }
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime) {
        // The comparison uses milliseconds since the epoch, so two dates that name the same
        // instant in different time zones are equal.
        const qint64 x = a.toDateTime().toMSecsSinceEpoch();
        const qint64 y = b.toDateTime().toMSecsSinceEpoch();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Mixed kinds have no order; for example, the string "5" against the number 5 gives nullopt,
    // so == is false.
    return std::nullopt;
}

bool PredicateEvaluator::valuesEqual(const QVariant &a, const QVariant &b, int options)
{
    const bool aNil = isNilValue(a);
    const bool bNil = isNilValue(b);
    if (aNil || bNil) {
        return aNil && bNil;
    }
    // A reference equals only another reference with the same entity and key. A reference against
    // a number or text is false rather than converted.
    if (a.metaType() == QMetaType::fromType<ObjectRef>() || b.metaType() == QMetaType::fromType<ObjectRef>()) {
        return a.metaType() == b.metaType() && a.value<ObjectRef>() == b.value<ObjectRef>();
    }
    // Anything else is equal exactly when compareValues finds order 0, so different kinds and NaN
    // are never equal.
    const auto order = compareValues(a, b, options);
    return order && *order == 0;
}

bool PredicateEvaluator::likeMatches(const QString &text, const QString &pattern)
{
    enum class Kind { Literal, One, Run };
    struct Item {
        Kind kind;
        char32_t c;
    };
    const QList<uint> p = pattern.toUcs4();
    QList<Item> items;
    // The pattern is read by code point into items. A backslash turns the next code point into a
    // literal, and a backslash at the very end stays a literal backslash.
    for (qsizetype i = 0; i < p.size(); ++i) {
        if (p.at(i) == '\\' && i + 1 < p.size()) {
            items.append({Kind::Literal, p.at(++i)});
        } else if (p.at(i) == '*') {
            items.append({Kind::Run, 0});
        } else if (p.at(i) == '?') {
            items.append({Kind::One, 0});
        } else {
            items.append({Kind::Literal, p.at(i)});
        }
    }
    const QList<uint> t = text.toUcs4();
    // Greedy match that backtracks only to the last "*": linear for the usual patterns.
    qsizetype ti = 0;
    qsizetype pi = 0;
    qsizetype starItem = -1;
    qsizetype starText = 0;
    // For example, "a*b" against "axb" proceeds as follows. "a" matches. The star records item 1
    // and text position 1. "b" fails against "x", so the star takes "x" and the match resumes at
    // text position 2. "b" then matches and the pattern is used up.
    while (ti < t.size()) {
        if (pi < items.size() && items.at(pi).kind == Kind::Run) {
            starItem = pi++;
            starText = ti;
        } else if (pi < items.size() &&
                   (items.at(pi).kind == Kind::One || items.at(pi).c == static_cast<char32_t>(t.at(ti)))) {
            ++pi;
            ++ti;
        } else if (starItem >= 0) {
            pi = starItem + 1;
            ti = ++starText;
        } else {
            return false;
        }
    }
    // Once the text is used up, trailing stars match the empty rest. Any other item left over
    // means the text is too short.
    while (pi < items.size() && items.at(pi).kind == Kind::Run) {
        ++pi;
    }
    return pi == items.size();
}
