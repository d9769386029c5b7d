#pragma once
// Text for XML 1.0 documents we write.

#include <QString>

namespace qv {
// What XML 1.0 can hold of the text: C0 controls other than tab, line feed and carriage return, U+FFFE, U+FFFF and
// unpaired surrogates are dropped (a parser refuses the whole file over one of them, escaped or not).
QString xmlText(const QString &text);
} // namespace qv
