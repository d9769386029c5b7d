#pragma once
// The inside of a QVRegex, for the kit's own sources that drive the engine with it (never included elsewhere:
// it needs ICU's headers).

#include "kit/QVRegex.h"

#include <unicode/regex.h>

#include <memory>

struct QVRegex::Data {
    QString pattern;
    quint64 options = 0;
    QString plainPattern;
    QMap<QString, int> groupNameMappings;
    std::unique_ptr<icu::RegexPattern> compiled; // shared by all threads; one RegexMatcher per call
};
