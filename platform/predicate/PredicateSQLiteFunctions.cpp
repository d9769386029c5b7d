#include "platform/predicate/PredicateSQLiteFunctions.h"

#include "platform/predicate/PredicateEvaluator.h"
#include "platform/predicate/PredicateSQL.h"
#include "platform/predicate/ShortGrams.h"
#include "platform/predicate/TextFolding.h"

#include "kit/QVDecimal.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

QString textOf(sqlite3_value *value)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return QString::fromUtf8(text, sqlite3_value_bytes(value));
}

void fold(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const int options = sqlite3_value_int(argv[1]);
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int length = sqlite3_value_bytes(argv[0]);
    // ASCII text (most stored text) folds to its lower case or to itself: no conversion to UTF-16 and back.
    if (std::all_of(bytes, bytes + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        if (!(options & TextFolding::CaseInsensitive)) {
            sqlite3_result_value(context, argv[0]);
            return;
        }
        QByteArray lower(bytes, length);
        for (char &c : lower) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        sqlite3_result_text(context, lower.constData(), length, SQLITE_TRANSIENT);
        return;
    }
    const QByteArray folded = TextFolding::fold(QString::fromUtf8(bytes, length), options).toUtf8();
    sqlite3_result_text(context, folded.constData(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// A stored number as the evaluator sees it: integers, doubles, decimal texts.
QVariant numberOf(sqlite3_value *value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_value_int64(value)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(value));
    case SQLITE_TEXT:
        return QVariant::fromValue(QVDecimal::fromString(textOf(value)));
    default:
        return {};
    }
}

void decimalCompare(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc != 2) {
        sqlite3_result_null(context);
        return;
    }
    const QVariant a = numberOf(argv[0]);
    const QVariant b = numberOf(argv[1]);
    const auto order = a.isValid() && b.isValid() ? PredicateEvaluator::compareNumbers(a, b) : std::nullopt;
    if (!order) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_int(context, *order);
}

// The short grams of the (folded) texts given, for the text index's rebuild.
void shortGrams(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    QStringList texts;
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) != SQLITE_NULL)
            texts.append(textOf(argv[i]));
    const QByteArray grams = ShortGrams::of(texts).toUtf8();
    sqlite3_result_text(context, grams.constData(), static_cast<int>(grams.size()), SQLITE_TRANSIENT);
}

} // namespace

bool PredicateSQLiteFunctions::registerFunctions(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return sqlite3_create_function_v2(db, PredicateSQL::kFoldFunction, 2, flags, nullptr, fold, nullptr, nullptr,
                                      nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, PredicateSQL::kDecimalCompareFunction, 2, flags, nullptr, decimalCompare,
                                      nullptr, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, PredicateSQL::kShortGramsFunction, -1, flags, nullptr, shortGrams, nullptr,
                                      nullptr, nullptr) == SQLITE_OK;
}

bool PredicateSQLiteFunctions::bindValues(sqlite3_stmt *statement, const QVariantList &bindings, int firstIndex)
{
    for (int i = 0; i < bindings.size(); ++i) {
        const QVariant &value = bindings.at(i);
        const int index = firstIndex + i;
        int rc = SQLITE_MISUSE;
        if (!value.isValid()) {
            rc = sqlite3_bind_null(statement, index);
        } else if (value.typeId() == QMetaType::LongLong) {
            rc = sqlite3_bind_int64(statement, index, value.toLongLong());
        } else if (value.typeId() == QMetaType::Double) {
            rc = sqlite3_bind_double(statement, index, value.toDouble());
        } else if (value.typeId() == QMetaType::QString) {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(statement, index, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            return false;
        }
    }
    return true;
}
