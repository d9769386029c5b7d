#pragma once
// One thing the receipt parser recognised on a page (a currency mention, a key term, a date, an amount):
// its text, its place in the page text and its box on the page. The base class stands for currency mentions;
// QVFoundNumber, QVFoundDate and QVFoundTerm add their values. Elements are shared through
// QVFoundElementPtr and travel in the recognition result inside QVariants.

#include "recognition/TextRange.h"

#include <QJsonObject>
#include <QMetaType>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class QVFoundElement;
using QVFoundElementPtr = std::shared_ptr<QVFoundElement>;

class QVFoundElement {
public:
    QVFoundElement() = default;
    virtual ~QVFoundElement() = default;

    // The class name under which the element is archived.
    virtual QString className() const { return QStringLiteral("QVFoundElement"); }

    QString string;
    QString key; // currency code of a mention, lower-cased term of a key term; empty otherwise
    TextRange range;
    int page = 0;
    QRectF bbox;    // page space: PDF points, origin at the bottom left
    QRectF pageBox; // the page's media box
    bool ocr = false;
    bool letter = false;
    bool landscape = false;
    bool bold = false;
    double fontSize = 0;
    int weightOfFont = 0;
    QVariant userInfo;
    QVariantMap debugInfo;

    bool isOcr() const { return ocr; }
    bool isLetter() const { return letter; }
    bool isLandscape() const { return landscape; }
    QVariant fontSizeValue() const { return fontSize; }
    QVariant fontBoldValue() const { return bold; }

    // The element's value: nothing for plain elements.
    virtual QVariant value() const { return {}; }
    virtual QString description() const;

    // How far `bbox` lies from `rect`, relative to the page box, along a shared line (0 to 1) or a shared
    // column (0 to 1); -1 when the two share neither.
    double normalizedDistanceToRect(const QRectF &rect) const;

    // The archive form: the stored keys and their values ("page", "pageBox", "bbox", "userInfo", "string",
    // "key", and the subclasses' own). Rectangles are QRectF, absent objects are left out.
    virtual QVariantMap encodeWithCoder() const;
    // An element of the archived class with the stored fields set; null for an unknown class name.
    static QVFoundElementPtr initWithCoder(const QString &className, const QVariantMap &coder);

    virtual QJsonObject jsonObject() const;

protected:
    virtual void decode(const QVariantMap &coder);
};

Q_DECLARE_METATYPE(QVFoundElementPtr)

namespace qv {
// The element held by a QVariant of the recognition result; null when it holds none.
QVFoundElementPtr foundElement(const QVariant &value);
inline QVariant variantWithFoundElement(const QVFoundElementPtr &element)
{
    return QVariant::fromValue(element);
}
QJsonObject jsonRect(const QRectF &rect);
} // namespace qv
