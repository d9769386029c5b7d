/*
 * Maps each target character to a string of its look-alikes; the table is built on first use and
 * only read after that. normalizeLike checks that its argument is a single UTF-16 unit, looks that
 * unit up, and runs one replace pass over the text for each look-alike of the target.
 */
#include "recognition/LookAlikes.h"

#include "kit/Assert.h"

#include <QHash>

namespace {

using LookAlikeTable = QHash<QChar, QString>;

const LookAlikeTable &lookAlikeTable()
{
    // A function-local static: built once, under the compiler's one-time guard, then only read.
    static const LookAlikeTable table = [] {
        LookAlikeTable t;
        t.insert(QLatin1Char('0'), QStringLiteral("DOoQ"));
        t.insert(QLatin1Char('1'), QStringLiteral("liILt"));
        t.insert(QLatin1Char('2'), QStringLiteral("Z"));
        t.insert(QLatin1Char('4'), QStringLiteral("A"));
        t.insert(QLatin1Char('5'), QStringLiteral("sS"));
        t.insert(QLatin1Char('6'), QStringLiteral("b"));
        t.insert(QLatin1Char('7'), QStringLiteral("T"));
        t.insert(QLatin1Char('8'), QStringLiteral("B"));
        // '.' and ',' are each listed as the other's look-alike, so the argument alone sets the
        // direction: normalizing toward ',' turns every '.' into ',', and normalizing toward '.'
        // does the reverse.
        t.insert(QLatin1Char(','), QStringLiteral("."));
        t.insert(QLatin1Char('.'), QStringLiteral(","));
        t.insert(QLatin1Char('-'), QStringLiteral("~-\u2011\u2043\u2012\u2013\u2014\u2022"));
        t.insert(QLatin1Char(' '), QStringLiteral("\u00A0\u1680\u180E\u2000\u2001\u2002\u2003\u2004\u2005\u2006"
                                                  "\u2007\u2008\u2009\u200A\u2028\u2029\u202F\u205F\u3000"));
        t.insert(QLatin1Char('\''), QStringLiteral("`\u2018\u2019'"));
        t.insert(QLatin1Char('"'), QStringLiteral("\u201C\u201D"));
        return t;
    }();
    return table;
}

} // namespace

namespace qv {

// Calling the accessor only forces the static table to be built now rather than on the first
// normalizeLike call.
void configureNormalize()
{
    (void)lookAlikeTable();
}

void normalizeLike(QString &text, const QString &character)
{
    // size() counts UTF-16 units, so a character outside the Basic Multilingual Plane, stored as a
    // surrogate pair, has size 2 and is refused.
    if (character.size() != 1) {
        qv::assertionFailed(QStringLiteral("Exact one char"), __FILE__, __LINE__, static_cast<const char *>(__func__),
                            "character.length == 1");
        return;
    }
    const QChar target = character.at(0);
    const auto it = lookAlikeTable().constFind(target);
    if (it == lookAlikeTable().constEnd())
        return;
    for (const QChar lookAlike : it.value())
        text.replace(lookAlike, target);
}

} // namespace qv
