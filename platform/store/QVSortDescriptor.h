#pragma once
// One key of a fetch's order: ascending or descending, by value or by the localised, case-insensitive
// comparison of the user's locale. Keys the store does not hold (derived values) sort in memory.

#include <QString>

struct QVSortDescriptor {
    enum class Comparison { Default, LocalizedCaseInsensitive };
    QString key;
    bool ascending = true;
    Comparison comparison = Comparison::Default;

    static QVSortDescriptor by(const QString &key, bool ascending = true)
    {
        return {key, ascending, Comparison::Default};
    }
    static QVSortDescriptor localized(const QString &key, bool ascending = true)
    {
        return {key, ascending, Comparison::LocalizedCaseInsensitive};
    }
};
