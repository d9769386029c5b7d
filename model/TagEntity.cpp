#include "model/TagEntity.h"

#include "model/DocumentEntity.h"

#include "kit/QVRegex.h"
#include "kit/String.h"

QList<DocumentEntity *> TagEntity::documents() const
{
    return related<DocumentEntity>(QStringLiteral("document"));
}

QVariantMap TagEntity::toObjectWithTransformer(const ValueConverter &convert) const
{
    return idAndTitleForm(convert);
}

QString TagEntity::normalizeTagString(const QString &text)
{
    static const QVRegex s_separators(QStringLiteral("[\\s\\-,_;:\\'\\\"\\/\\\\\\<\\>\\#\\!\\?\\~\\+\\=\\|]+"),
                                      QVRegex::CaseInsensitive | QVRegex::AnchorsMatchLines);
    // Replaced match by match: the kit's replaceRegEx with a compiled expression hands its option bits to the
    // engine unmapped (anchors-match-lines arrives as "literal"), so the expression would match nothing.
    QString result;
    qsizetype last = 0;
    for (const auto &match : s_separators.allRegexgMatchesinString(text)) {
        const auto range = match.rangeAt(0);
        result += text.mid(last, range.start - last) + QLatin1Char('-');
        last = range.start + range.length;
    }
    result += text.mid(last);
    qsizetype start = 0;
    qsizetype end = result.size();
    while (start < end && result[start] == QLatin1Char('-'))
        ++start;
    while (end > start && result[end - 1] == QLatin1Char('-'))
        --end;
    return result.mid(start, end - start).toLower();
}
