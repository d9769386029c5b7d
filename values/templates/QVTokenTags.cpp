/*
 * Joins the titles of a tag list into one text for a name template, sorted case-insensitively by
 * the locale's collation and separated by single blanks. The sample is three tag dictionaries.
 */
#include "values/templates/QVTokenTags.h"

#include "kit/Coercion.h"

#include <QCollator>

#include <algorithm>

QString QVTokenTags::stringForValue(const QVariant &value, const QString &option) const
{
    QStringList titles;
    // Any value that is not a list, nil included, gives no tags and so an empty text.
    const QVariantList tags = value.metaType() == QMetaType::fromType<QVariantList>() ? value.toList() : QVariantList();
    for (const QVariant &tag : tags) {
        // Plain strings are taken as titles. Other entries are asked for their "title" key, and
        // entries without one are skipped.
        const QVariant title = tag.metaType() == QMetaType::fromType<QString>()
                                   ? tag
                                   : TokenObject::valueForKeyPath(tag, QStringLiteral("title"));
        if (title.isValid() && !qv::isNullObject(title))
            titles.append(qv::toString(title));
    }
    // Case-insensitive collation puts "apple" before "Banana", where a plain comparison would put
    // the uppercase title first.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(titles.begin(), titles.end(),
              [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return titles.join(QLatin1Char(' '));
}

QVariant QVTokenTags::sampleValue() const
{
    return QVariantList{
        QVariantMap{{QStringLiteral("title"), QStringLiteral("tag1")}},
        QVariantMap{{QStringLiteral("title"), QStringLiteral("tag2")}},
        QVariantMap{{QStringLiteral("title"), QStringLiteral("tag3")}},
    };
}
