#pragma once
// Escaping a literal text for use in a regular expression pattern, as the finders build their patterns from
// word lists: every character but letters, digits and "_" gets a backslash (a blank becomes "\ ").

#include <QString>

namespace qv {
QString escapedPatternForString(const QString &text);
}
