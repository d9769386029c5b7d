// The transformer classes this layer knows, by name: the table of makers and the shared instances of the lookups
// by name. The base and its subclasses include none of this.
#include "values/QVValueTransformer.h"

#include "values/CGImageRefToNSImageTransformer.h"
#include "values/OpenControlTitle.h"
#include "values/OverviewControlTitle.h"
#include "values/QVAmountDefaultCurrencyAfterTransformer.h"
#include "values/QVAmountDefaultCurrencyTransformer.h"
#include "values/QVAmountMagicTransformer.h"
#include "values/QVAmountTransformer.h"
#include "values/QVDecimalTransformer.h"
#include "values/QVExchangeTransformer.h"
#include "values/QVIBANTransformer.h"
#include "values/QVIntegerNumberTransformer.h"
#include "values/QVLongDateTransformer.h"
#include "values/QVPercentTransformer.h"
#include "values/QVRelativeDateTransformer.h"
#include "values/QVShortDateTransformer.h"
#include "values/QVStringTransformer.h"
#include "values/QVTagsTransformer.h"
#include "values/QVTaxRatesTransformer.h"
#include "values/QVUppercaseTransformer.h"
#include "values/ScanControlTitle.h"

#include <QMutex>
#include <QMutexLocker>

#include <functional>
#include <map>

namespace {

using Factory = std::function<std::unique_ptr<QVValueTransformer>()>;

// The key is the given name, not T::className(), so the two spellings must be kept equal by hand
// for a name lookup to return a class that reports that name.
template <class T> std::pair<const QString, Factory> entry(const char *name)
{
    return {QString::fromLatin1(name), [] { return std::unique_ptr<QVValueTransformer>(new T); }};
}

// A table rather than self-registration: classes of a static library that nothing names would be dropped by the
// linker, and a name lookup must still find them.
std::map<QString, Factory> &factories()
{
    // Built once on the first call; registerClass later adds entries to this same map or replaces
    // them.
    static std::map<QString, Factory> s_factories{
        entry<QVRelativeDateTransformer>("QVRelativeDateTransformer"),
        entry<QVShortDateTransformer>("QVShortDateTransformer"),
        entry<QVLongDateTransformer>("QVLongDateTransformer"),
        entry<QVDecimalTransformer>("QVDecimalTransformer"),
        entry<QVAmountTransformer>("QVAmountTransformer"),
        entry<QVExchangeTransformer>("QVExchangeTransformer"),
        entry<QVAmountMagicTransformer>("QVAmountMagicTransformer"),
        entry<QVAmountDefaultCurrencyTransformer>("QVAmountDefaultCurrencyTransformer"),
        entry<QVAmountDefaultCurrencyAfterTransformer>("QVAmountDefaultCurrencyAfterTransformer"),
        entry<QVPercentTransformer>("QVPercentTransformer"),
        entry<QVIBANTransformer>("QVIBANTransformer"),
        entry<QVUppercaseTransformer>("QVUppercaseTransformer"),
        entry<QVStringTransformer>("QVStringTransformer"),
        entry<QVIntegerNumberTransformer>("QVIntegerNumberTransformer"),
        entry<QVTaxRatesTransformer>("QVTaxRatesTransformer"),
        entry<QVTagsTransformer>("QVTagsTransformer"),
        // The scanner window's.
        entry<OpenControlTitle>("OpenControlTitle"),
        entry<OverviewControlTitle>("OverviewControlTitle"),
        entry<ScanControlTitle>("ScanControlTitle"),
        entry<CGImageRefToNSImageTransformer>("CGImageRefToNSImageTransformer"),
    };
    // Returned by reference without locking; every caller here takes factoriesLock() first.
    return s_factories;
}

QMutex &factoriesLock()
{
    // A function-local static, so the mutex exists before its first use whatever the order of
    // static initialisation across files.
    static QMutex s_lock;
    return s_lock;
}

// Names registered for a class besides its own.
QString classNameFor(const QString &name)
{
    // Only "NSImageFromCGImage" is aliased; every other name passes through unchanged. Both create
    // and the shared lookup resolve through here, so they agree on the alias.
    return name == QLatin1String("NSImageFromCGImage") ? QStringLiteral("CGImageRefToNSImageTransformer") : name;
}

} // namespace

void QVValueTransformer::registerClass(const QString &className,
                                       std::function<std::unique_ptr<QVValueTransformer>()> factory)
{
    // This is the same lock that create and classNames take, so a registration cannot change the
    // map while it is being read.
    QMutexLocker locker(&factoriesLock());
    factories()[className] = std::move(factory);
}

std::unique_ptr<QVValueTransformer> QVValueTransformer::create(const QString &className)
{
    QMutexLocker locker(&factoriesLock());
    const auto found = factories().find(classNameFor(className));
    // Each call runs the maker afresh, and the caller owns the result.
    return found == factories().end() ? nullptr : found->second();
}

QVValueTransformer *QVValueTransformer::valueTransformerForName(const QString &className)
{
    // This lock is separate from factoriesLock. create takes factoriesLock while this one is held,
    // and nothing here takes the two in the opposite order.
    static QMutex s_lock;
    // The shared instances are never erased, so the raw pointers handed out stay valid for the
    // rest of the process.
    static std::map<QString, std::unique_ptr<QVValueTransformer>> s_shared;
    QMutexLocker locker(&s_lock);
    // The map is keyed by the resolved name, so an alias and its class share one instance.
    const QString name = classNameFor(className);
    auto found = s_shared.find(name);
    if (found != s_shared.end())
        return found->second.get();
    std::unique_ptr<QVValueTransformer> made = create(name);
    // Unknown names are not cached, so a class registered later is still found on its next lookup.
    if (!made)
        return nullptr;
    return s_shared.emplace(name, std::move(made)).first->second.get();
}

QStringList QVValueTransformer::classNames()
{
    QStringList names;
    QMutexLocker locker(&factoriesLock());
    // std::map iterates in key order, so the names come back sorted, registered classes included.
    for (const auto &[name, factory] : factories())
        names.append(name);
    return names;
}
