#pragma once
// One key of a fetch's order: ascending or descending, by value or by the localised, case-insensitive
// comparison of the user's locale. Keys the store does not hold (derived values) sort in memory, unless the
// descriptor says how the store reads them from keys it holds.

#include <QString>

#include <optional>

struct QVSortDescriptor {
    enum class Comparison { Default, LocalizedCaseInsensitive };
    // A derived key as the store reads it: the value of `thenKey` on rows whose `whenKey` equals `equals`, that of
    // `elseKey` on the others (a null `whenKey` among them); where that is null and `elseFactorKey` is given, the
    // value of `thenKey` times that of `elseFactorKey`. All are stored attributes; the values are of one type.
    // Objects in memory answer the key itself, which must agree.
    struct StoredChoice {
        QString whenKey;
        QString equals;
        QString thenKey;
        QString elseKey;
        QString elseFactorKey = {};
    };
    QString key;
    bool ascending = true;
    Comparison comparison = Comparison::Default;
    std::optional<StoredChoice> storedAs;

    static QVSortDescriptor by(const QString &key, bool ascending = true)
    {
        return {key, ascending, Comparison::Default, std::nullopt};
    }
    static QVSortDescriptor localized(const QString &key, bool ascending = true)
    {
        return {key, ascending, Comparison::LocalizedCaseInsensitive, std::nullopt};
    }
    static QVSortDescriptor chosen(const QString &key, const StoredChoice &choice, bool ascending = true)
    {
        return {key, ascending, Comparison::Default, choice};
    }
};
