#pragma once
// The words of a long folded text, each once, as the store's text index keeps them: a search text without white
// space is contained in a text exactly when it is contained in one of its words, so the index need not hold (and
// read back at every search) each repetition of a word in a long recognised text.

#include <QString>

namespace DistinctWords {

// Whether `text` holds a character that separates words (QChar::isSpace): such a text may span two words, and only
// the whole text can answer whether it is contained.
bool hasSeparator(const QString &text);

// The words of `text` (split at white space), each once in the order of their first appearance, joined by one
// space; empty when there is none.
QString of(const QString &text);

} // namespace DistinctWords
