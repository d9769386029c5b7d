#pragma once
// What a class placed in a window layout may do while the layout is loaded: take the layout's user-defined
// attributes (Designer's dynamic properties), one by one in the order the layout lists them, and finish its
// set-up once the whole layout is there. A key that is the name of a declared Qt property never arrives here:
// the loader sets such a property directly, without the conversions of the attribute tables.

#include <QString>
#include <QVariant>

class LayoutObject {
public:
    virtual ~LayoutObject() = default;

    // One attribute; keys nobody knows are ignored.
    virtual void setLayoutAttribute(const QString &key, const QVariant &value)
    {
        Q_UNUSED(key)
        Q_UNUSED(value)
    }
    // After every object of the layout has its attributes.
    virtual void awakeFromLayout() {}
};
