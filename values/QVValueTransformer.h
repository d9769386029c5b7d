#pragma once
// The base of the value transformers: one stored value to the text a field shows and, where the class allows
// it, the typed text back to a value. C++ that knows the class reaches its shared instance by the class; layout
// bindings find a transformer by its class name (QVValueTransformerClasses.cpp holds the table of names).

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QVValueTransformer {
public:
    virtual ~QVValueTransformer() = default;

    virtual QString className() const = 0;
    virtual QVariant transformedValue(const QVariant &value) const = 0;
    // Nil unless the class reads values back.
    virtual QVariant reverseTransformedValue(const QVariant &value) const;
    // Classes that say nothing reverse, as the platform's transformers do by default.
    virtual bool allowsReverseTransformation() const { return true; }

    // The shared instance of a class the caller names in C++ (the transformers keep no state): how code that knows
    // the class formats a value. The lookups by name below serve what only has a name (a layout's binding).
    template <class T> static const T &shared()
    {
        static const T instance;
        return instance;
    }
    // The shared instance of the named class, made on first lookup; null for a name no class has.
    static QVValueTransformer *valueTransformerForName(const QString &className);
    // A new instance of the named class; null for an unknown name.
    static std::unique_ptr<QVValueTransformer> create(const QString &className);
    // One value formatted by the named class's shared instance (nil for an unknown name): how code outside the
    // window formats a single value.
    static QVariant transformedValueOfClass(const QString &className, const QVariant &value);
    static QStringList classNames();
    // Adds a class that lives above this layer (the window's own transformers); a name given again replaces
    // the earlier maker. Instances already shared stay as they are.
    static void registerClass(const QString &className, std::function<std::unique_ptr<QVValueTransformer>()> factory);
};
