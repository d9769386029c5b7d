#pragma once
// A predicate compiled to an SQL condition for a WHERE clause (or an aggregate's FILTER): the SQL text and the
// values bound to its "?" parameters, in order. No value ever appears in the SQL text. Bindings are nil (NULL),
// qlonglong, double or QString. The condition may be NULL where the predicate is false (never where it is true);
// wrap it in IFNULL((…), 0) to use it as a 0/1 value.
//
// The SQL may call functions the store registers on its connection for queries (never in the schema):
// kFoldFunction(text, options) = TextFolding::fold, kDecimalCompareFunction(a, b) = -1, 0 or 1 comparing two
// decimal texts by value (NULL when either is NULL), and kInRowsFunction (below). PredicateSQLiteFunctions
// registers them.

#include "platform/predicate/PredicateSchema.h"
#include "platform/predicate/QVPredicate.h"

#include "kit/QVError.h"

#include <QString>
#include <QVariantList>

#include <optional>

class PredicateSQL {
public:
    static constexpr const char *kFoldFunction = "qv_fold";
    // kShortGramsFunction(text, ...) = ShortGrams::of (the texts already folded; NULLs skipped).
    static constexpr const char *kShortGramsFunction = "qv_short_grams";
    // kDistinctWordsFunction(text) = DistinctWords::of (NULL for NULL).
    static constexpr const char *kDistinctWordsFunction = "qv_distinct_words";
    static constexpr const char *kDecimalCompareFunction = "qv_decimal_compare";
    // kInRowsFunction(key, select1, n1, value..., select2, n2, value..., ...) = 1 when `key` is in the first column
    // of every SELECT (each run with its n values bound to its "?"), else 0; never NULL. Each SELECT runs once per
    // execution of the statement (its arguments must be constants) and the key is looked up in the sorted answer,
    // which costs a list of many rows far less than IN's temporary index.
    static constexpr const char *kInRowsFunction = "qv_in_rows";

    QString sql;
    QVariantList bindings;

    // The condition selecting the rows of `entity` (under `alias` in the caller's FROM) that match. Nil with an
    // error for a key the schema does not know or a form the store cannot answer (a string operator on an
    // attribute that is not a string, a key path compared with a to-many key path).
    static std::optional<PredicateSQL> compile(const QVPredicate &predicate, const PredicateSchema &schema,
                                               const QString &entity, const QString &alias, QVError *error = nullptr);

    // "name" with inner double quotes doubled.
    static QString quoteIdentifier(const QString &name);
};
