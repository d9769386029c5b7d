/*
 * Maps a search token to the attribute paths it is matched against, chosen by its domain or, when
 * there is none, by its leading sign. A bare word with neither gets every document field.
 */
#include "model/QVDataSearchPredicate.h"

const QStringList &QVDataSearchPredicate::documentFields()
{
    static const QStringList s_fields{QStringLiteral("content"),      QStringLiteral("notes"),
                                      QStringLiteral("title"),        QStringLiteral("name"),
                                      QStringLiteral("currencyCode"), QStringLiteral("category.title"),
                                      QStringLiteral("sender.title"), QStringLiteral("ANY tags.title")};
    return s_fields;
}

// `value` is changed in place: with an empty domain, "#office" takes the domain "tag", loses its
// sign and becomes "office", then gives ["ANY tags.title"].
std::optional<QStringList> QVDataSearchPredicate::attributeNamesForDomain(const QString &domain, QString &value) const
{
    QString d = domain;
    if (d.isEmpty()) {
        if (value.startsWith(QLatin1Char('#')))
            d = QStringLiteral("tag");
        else if (value.startsWith(QLatin1Char('@')))
            d = QStringLiteral("contact");
        else if (value.startsWith(QLatin1Char('$')))
            d = QStringLiteral("category");
        else
            return documentFields();
        value.remove(0, 1);
    }
    // Domains are matched by prefix, so "c" alone or an unknown domain such as "x" falls through
    // to nullopt.
    if (d.startsWith(QLatin1String("ca")))
        return QStringList{QStringLiteral("category.title")};
    if (d.startsWith(QLatin1Char('p')) || d.startsWith(QLatin1String("co")))
        return QStringList{QStringLiteral("sender.title")};
    if (d.startsWith(QLatin1Char('t')))
        return QStringList{QStringLiteral("ANY tags.title")};
    return std::nullopt;
}

// No option forms a predicate here.
std::optional<QVPredicate> QVDataSearchPredicate::predicateForOption(const QString &) const
{
    return std::nullopt;
}
