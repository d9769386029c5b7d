#pragma once
// Replacing OCR look-alikes in place: every character that OCR tends to read in place of a given one
// (a typographic apostrophe for "'", an en dash for "-", a comma for ".") becomes that character. Every
// look-alike and target is one UTF-16 unit, so the text keeps its length and ranges stay valid.

#include <QString>

namespace qv {

// Builds the look-alike table once per process; normalizeLike calls it itself.
void configureNormalize();

// Replaces in `text` every look-alike of `character` (one character) by it. A character without look-alikes
// changes nothing; an argument of another length logs an assertion and changes nothing.
void normalizeLike(QString &text, const QString &character);

} // namespace qv
