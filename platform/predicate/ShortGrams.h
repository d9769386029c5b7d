#pragma once
// The short grams of a row's folded texts, kept beside them in the store's text index: every character as
// "c\1\1" and every pair of neighbouring characters as "ab\1" ("\1" is U+0001), each once. A trigram index over
// this text finds a search of one or two characters with one look-up ("r\1\1", "re\1"), where the texts
// themselves hold no trigram to find it by. Pairs never span two texts.

#include <QString>
#include <QStringList>

namespace ShortGrams {

constexpr char32_t kMark = 0x01;
// The column of a store's text index that holds the gram text of the row's indexed texts.
constexpr const char *kColumn = "Z_SHORT";

// The gram text of the given folded texts (null ones are skipped); empty when there is nothing.
QString of(const QStringList &folded);

// The phrase that finds the folded text `folded` in a gram text: for one or two characters without the mark;
// empty otherwise.
QString phrase(const QString &folded);

} // namespace ShortGrams
