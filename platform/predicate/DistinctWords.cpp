/*
 * Splits a text at white space into its words, keeping each word once in the order it first
 * appears, and tells whether a text holds such white space. Both use QChar::isSpace, so they agree
 * on what separates words.
 */
#include "platform/predicate/DistinctWords.h"

#include <QSet>
#include <QStringView>
#include <algorithm>

namespace DistinctWords {

bool hasSeparator(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

QString of(const QString &text)
{
    QString out;
    // The views point into `text`, which outlives the loop, so repeats are found without building
    // a QString for each word.
    QSet<QStringView> seen;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        while (i < size && text.at(i).isSpace())
            ++i;
        const qsizetype start = i;
        while (i < size && !text.at(i).isSpace())
            ++i;
        // This is reached only when the rest of the text was white space, e.g. the trailing spaces
        // of "a b a ", which gives "a b".
        if (i == start)
            break;
        const QStringView word = QStringView(text).mid(start, i - start);
        if (seen.contains(word))
            continue;
        seen.insert(word);
        if (!out.isEmpty())
            out.append(QLatin1Char(' '));
        out.append(word);
    }
    return out;
}

} // namespace DistinctWords
