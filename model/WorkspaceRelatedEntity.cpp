/*
 * Provides the library's "QVDefaultCurrency" setting as the derived key "defaultCurrencyCode". It
 * also declares that this key follows "QVGlobal.currentCurrencyCode".
 */
#include "model/WorkspaceRelatedEntity.h"

#include "model/EntityLibrary.h"

#include "kit/Coercion.h"

QString WorkspaceRelatedEntity::defaultCurrencyCode() const
{
    const auto *library = this->library();
    if (!library)
        return {};
    return qv::toStringNotEmpty(library->settingForKey(QStringLiteral("QVDefaultCurrency")));
}

std::optional<QVariant> WorkspaceRelatedEntity::derivedValue(const QString &key) const
{
    if (key == QLatin1String("defaultCurrencyCode")) {
        const QString code = defaultCurrencyCode();
        // A null code becomes an invalid QVariant instead of an empty string.
        return code.isNull() ? QVariant() : QVariant(code);
    }
    return BaseEntity::derivedValue(key);
}

const QHash<QString, QStringList> &WorkspaceRelatedEntity::keyDependencies() const
{
    // Built once, on the first call, and then shared by every instance of every subclass.
    static const QHash<QString, QStringList> s_deps = [this] {
        auto deps = BaseEntity::keyDependencies();
        deps.insert(QStringLiteral("defaultCurrencyCode"), {QStringLiteral("QVGlobal.currentCurrencyCode")});
        return deps;
    }();
    return s_deps;
}
