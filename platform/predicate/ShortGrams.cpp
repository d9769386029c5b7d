/*
 * Builds the gram text for a row's folded texts, and builds the phrase that looks up a short
 * search in it. of collects single and pair grams as 64-bit numbers, sorts them and removes
 * duplicates, then writes each as three characters padded with kMark. phrase pads a one- or
 * two-character search the same way, so the phrase matches the gram that of wrote.
 */
#include "platform/predicate/ShortGrams.h"

#include <algorithm>
#include <vector>

namespace ShortGrams {

QString of(const QStringList &folded)
{
    // A pair as one number: the first character above, the second below; a single character has 0 below.
    std::vector<quint64> grams;
    for (const QString &text : folded) {
        // Reset for each text, so no pair joins the last character of one text to the first of the
        // next.
        char32_t previous = 0;
        for (const char32_t c : text.toUcs4()) {
            if (c == kMark) {
                // A mark in the text is skipped and also breaks the pair chain, so no gram ever
                // contains it.
                previous = 0;
                continue;
            }
            grams.push_back(quint64(c) << 32);
            if (previous)
                grams.push_back((quint64(previous) << 32) | c);
            previous = c;
        }
    }
    // Sorting the numbers and removing duplicates keeps each gram once. "ab" gives a, then ab,
    // then b, which print as "a\1\1ab\1b\1\1".
    std::sort(grams.begin(), grams.end());
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
    std::u32string out;
    out.reserve(grams.size() * 3);
    for (const quint64 gram : grams) {
        out.push_back(char32_t(gram >> 32));
        const auto second = char32_t(gram & 0xffffffffu);
        // A single-character gram has 0 in its low half, which prints as the mark.
        out.push_back(second ? second : kMark);
        out.push_back(kMark);
    }
    return QString::fromUcs4(out.data(), qsizetype(out.size()));
}

QString phrase(const QString &folded)
{
    std::u32string text;
    for (const char32_t c : folded.toUcs4())
        text.push_back(c);
    // Returns empty for an empty text, a text longer than two characters, or a text containing the
    // mark. Otherwise it pads to three characters, so "re" becomes "re\1".
    if (text.empty() || text.size() > 2 || text.find(kMark) != std::u32string::npos)
        return {};
    while (text.size() < 3)
        text.push_back(kMark);
    return QString::fromUcs4(text.data(), qsizetype(text.size()));
}

} // namespace ShortGrams
