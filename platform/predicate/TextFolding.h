#pragma once
// Case and diacritic folding of the [c], [d] and [cd] predicate options, shared by the in-memory evaluator and
// the SQL function the store registers for queries, so both fold exactly alike.
// [d]: canonical decomposition, non-spacing marks removed. [c]: full Unicode case folding ("ß" -> "ss").
// The result is in NFC. Without options the text is returned unchanged.

#include <QString>
#include <QStringView>

class TextFolding {
public:
    enum Option { CaseInsensitive = 1, DiacriticInsensitive = 2 };

    static QString fold(QStringView text, int options);
};
