/*
 * Gives the found elements their shared behaviour: the page-space distance between two boxes,
 * archiving to and from a QVariantMap, and JSON export, followed by the QVFoundNumber and
 * QVFoundDate overrides and the QVariant and rectangle helpers. Archiving works in pairs:
 * encodeWithCoder writes a map under fixed keys, and initWithCoder picks the subclass by class
 * name and lets its decode read the same keys back, each subclass calling the base first. JSON
 * export goes one way only, writes a different set of fields, and turns non-finite numbers into 0.
 */
#include "recognition/QVFoundElement.h"

#include "recognition/QVFoundDate.h"
#include "recognition/QVFoundNumber.h"
#include "recognition/QVFoundTerm.h"

#include "kit/Date.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

// Used wherever a double goes into JSON or the features map, so NaN and infinities are written as
// 0.
double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0;
}

} // namespace

QString QVFoundElement::description() const
{
    return QStringLiteral("<%1: %2>").arg(className(), string);
}

double QVFoundElement::normalizedDistanceToRect(const QRectF &r) const
{
    const QRectF &a = bbox;
    double gapX = 0, gapY = 0;
    // The comparisons are strict, so boxes that only touch do not intersect; their gap then comes
    // out as 0 from the subtractions below.
    const bool intersects = a.x() < r.x() + r.width() && r.x() < a.x() + a.width() && a.y() < r.y() + r.height() &&
                            r.y() < a.y() + a.height();
    if (!intersects) {
        // Equal left edges leave gapX at 0. Otherwise the gap runs from the right edge of the box
        // that starts further left to the left edge of the other, and it is clamped at 0 when the
        // two overlap horizontally.
        if (a.x() != r.x()) {
            const QRectF &left = a.x() < r.x() ? a : r;
            const QRectF &right = a.x() < r.x() ? r : a;
            gapX = std::max(0.0, right.x() - (left.x() + left.width()));
        }
        // The same along y. For example, boxes at y 500 (height 10) and y 502 give 502 − 510 = −8,
        // which is clamped to 0.
        if (a.y() != r.y()) {
            const QRectF &low = a.y() < r.y() ? a : r;
            const QRectF &high = a.y() < r.y() ? r : a;
            gapY = std::max(0.0, high.y() - (low.y() + low.height()));
        }
    }
    const auto overlap = [](double a0, double a1, double b0, double b1) {
        return std::min(a1, b1) - std::max(a0, b0) > 0;
    };
    // A zero gap is 0 whatever the page size. A gap on a page of zero extent counts as the full 1.
    // Any other gap becomes its share of the page, capped at 1.
    const auto relative = [](double gap, double extent) {
        if (gap == 0)
            return 0.0;
        if (extent == 0)
            return 1.0;
        return std::min(1.0, gap / extent);
    };
    // A shared line is tested first, so boxes that overlap both ways are measured along x.
    // Example: a at x 100 with width 50, r at x 300, both spanning y 502–510, page width 600; gapX
    // is 150 and the result is 150 / 600 = 0.25. Extents that only touch (overlap exactly 0) share
    // neither, which gives −1.
    if (overlap(a.y(), a.y() + a.height(), r.y(), r.y() + r.height()))
        return relative(gapX, pageBox.width());
    if (overlap(a.x(), a.x() + a.width(), r.x(), r.x() + r.width()))
        return relative(gapY, pageBox.height());
    return -1;
}

QVariantMap QVFoundElement::encodeWithCoder() const
{
    // Range, flags and font data are not archived, so a decoded element keeps their defaults.
    QVariantMap coder;
    coder.insert(QStringLiteral("page"), page);
    coder.insert(QStringLiteral("pageBox"), pageBox);
    coder.insert(QStringLiteral("bbox"), bbox);
    // Only a valid userInfo and a non-null string and key are stored. decode reads a missing key
    // as an invalid QVariant, which converts back to 0, a null rectangle or a null string, so
    // absent fields come back as their defaults.
    if (userInfo.isValid())
        coder.insert(QStringLiteral("userInfo"), userInfo);
    if (!string.isNull())
        coder.insert(QStringLiteral("string"), string);
    if (!key.isNull())
        coder.insert(QStringLiteral("key"), key);
    return coder;
}

void QVFoundElement::decode(const QVariantMap &coder)
{
    page = coder.value(QStringLiteral("page")).toInt();
    pageBox = coder.value(QStringLiteral("pageBox")).toRectF();
    bbox = coder.value(QStringLiteral("bbox")).toRectF();
    userInfo = coder.value(QStringLiteral("userInfo"));
    string = coder.value(QStringLiteral("string")).toString();
    key = coder.value(QStringLiteral("key")).toString();
}

QVFoundElementPtr QVFoundElement::initWithCoder(const QString &className, const QVariantMap &coder)
{
    QVFoundElementPtr element;
    // The class name must match exactly. An unknown name leaves element null, and decode is never
    // called; a QVFoundTerm gets back only the base fields.
    if (className == QLatin1String("QVFoundElement"))
        element = std::make_shared<QVFoundElement>();
    else if (className == QLatin1String("QVFoundNumber"))
        element = std::make_shared<QVFoundNumber>();
    else if (className == QLatin1String("QVFoundDate"))
        element = std::make_shared<QVFoundDate>();
    else if (className == QLatin1String("QVFoundTerm"))
        element = std::make_shared<QVFoundTerm>();
    if (element)
        element->decode(coder);
    return element;
}

QJsonObject QVFoundElement::jsonObject() const
{
    QJsonObject json;
    json.insert(QStringLiteral("page"), page);
    json.insert(QStringLiteral("pageBox"), qv::jsonRect(pageBox));
    json.insert(QStringLiteral("bbox"), qv::jsonRect(bbox));
    json.insert(QStringLiteral("ocr"), ocr);
    json.insert(QStringLiteral("bold"), bold);
    json.insert(QStringLiteral("letter"), letter);
    json.insert(QStringLiteral("landscape"), landscape);
    json.insert(QStringLiteral("fontSize"), finiteOrZero(fontSize));
    return json;
}

// ---- QVFoundNumber

double QVFoundNumber::validateFeature(const QString &name, double value, double factor)
{
    // Any non-finite product, such as infinity times 0 (NaN) or 2 times infinity, is recorded and
    // returned as 0. Value and factor are stored cleaned in the same way.
    double weight = value * factor;
    if (!std::isfinite(weight))
        weight = 0;
    features.insert(QStringLiteral("1-%1-value").arg(name), finiteOrZero(value));
    features.insert(QStringLiteral("1-%1-factor").arg(name), finiteOrZero(factor));
    features.insert(QStringLiteral("1-%1-weight").arg(name), weight);
    return weight;
}

QVariantMap QVFoundNumber::encodeWithCoder() const
{
    QVariantMap coder = QVFoundElement::encodeWithCoder();
    // Only the whole hundredths are archived; decimal places, currency, sort weight and features
    // are not stored and come back as defaults.
    coder.insert(QStringLiteral("value"), m_integerValue);
    if (!numberString.isNull())
        coder.insert(QStringLiteral("numberString"), numberString);
    if (!debugInfo.isEmpty())
        coder.insert(QStringLiteral("debugInfo"), debugInfo);
    return coder;
}

void QVFoundNumber::decode(const QVariantMap &coder)
{
    QVFoundElement::decode(coder);
    m_integerValue = coder.value(QStringLiteral("value")).toLongLong();
    numberString = coder.value(QStringLiteral("numberString")).toString();
    debugInfo = coder.value(QStringLiteral("debugInfo")).toMap();
}

QJsonObject QVFoundNumber::jsonObject() const
{
    QJsonObject json = QVFoundElement::jsonObject();
    // The decimal places are written under two keys with the same value.
    json.insert(QStringLiteral("decimalPlaces"), decimalPlaces);
    json.insert(QStringLiteral("places"), decimalPlaces);
    json.insert(QStringLiteral("sortWeight"), finiteOrZero(sortWeight));
    json.insert(QStringLiteral("number"), decimalNumber().toString());
    json.insert(QStringLiteral("currencyCode"), currencyCode.isEmpty() ? QJsonValue() : QJsonValue(currencyCode));
    // Features are written when the analysis marked the number or when any feature exists;
    // otherwise the key holds JSON null.
    json.insert(QStringLiteral("features"),
                hasFeatures || !features.isEmpty() ? QJsonValue(QJsonObject::fromVariantMap(features)) : QJsonValue());
    return json;
}

// ---- QVFoundDate

qint64 QVFoundDate::sortWeight() const
{
    // Example: page 0, y 700, x 50 gives 10000·10^7 + 7,000,000 + 50 = 100,007,000,050, and the
    // same spot on page 1 gives 99,997,000,050. A larger y or x raises the weight, and a
    // non-finite result (from a NaN box) becomes 0.
    const double weight = (10000.0 - page) * 10000.0 * 1000.0 + 10000.0 * bbox.y() + bbox.x();
    return std::isfinite(weight) ? qint64(weight) : 0;
}

QString QVFoundDate::description() const
{
    return qv::descriptionDate(date);
}

QVariantMap QVFoundDate::encodeWithCoder() const
{
    QVariantMap coder = QVFoundElement::encodeWithCoder();
    // An invalid date and a null text are left out; decode then yields an invalid QDateTime and a
    // null string.
    if (date.isValid())
        coder.insert(QStringLiteral("date"), date);
    if (!dateString.isNull())
        coder.insert(QStringLiteral("dateString"), dateString);
    return coder;
}

void QVFoundDate::decode(const QVariantMap &coder)
{
    QVFoundElement::decode(coder);
    date = coder.value(QStringLiteral("date")).toDateTime();
    dateString = coder.value(QStringLiteral("dateString")).toString();
}

QJsonObject QVFoundDate::jsonObject() const
{
    QJsonObject json = QVFoundElement::jsonObject();
    json.insert(QStringLiteral("sortWeight"), sortWeight());
    return json;
}

// ---- helpers

namespace qv {

QVFoundElementPtr foundElement(const QVariant &value)
{
    // Only the exact QVFoundElementPtr metatype matches. Any other content, including an empty
    // variant, gives null.
    return value.metaType() == QMetaType::fromType<QVFoundElementPtr>() ? value.value<QVFoundElementPtr>() : nullptr;
}

QJsonObject jsonRect(const QRectF &rect)
{
    return QJsonObject{{QStringLiteral("x"), finiteOrZero(rect.x())},
                       {QStringLiteral("y"), finiteOrZero(rect.y())},
                       {QStringLiteral("w"), finiteOrZero(rect.width())},
                       {QStringLiteral("h"), finiteOrZero(rect.height())}};
}

} // namespace qv
