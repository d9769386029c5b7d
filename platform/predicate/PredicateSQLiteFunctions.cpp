#include "platform/predicate/PredicateSQLiteFunctions.h"

#include "platform/predicate/PredicateEvaluator.h"
#include "platform/predicate/PredicateSQL.h"
#include "platform/predicate/ShortGrams.h"
#include "platform/predicate/TextFolding.h"

#include "kit/QVDecimal.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <vector>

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

// The keys kInRowsFunction looks up: a bit for each key from the lowest where they lie close together (a list of
// most rows), else the keys sorted.
class InRowsKeys {
public:
    explicit InRowsKeys(std::vector<sqlite3_int64> keys) : m_keys(std::move(keys))
    {
        if (m_keys.empty())
            return;
        const auto [low, high] = std::minmax_element(m_keys.begin(), m_keys.end());
        m_low = *low;
        // Differences of keys near the whole range of 64 bits would overflow: those stay sorted.
        const auto span = static_cast<unsigned long long>(*high) - static_cast<unsigned long long>(*low);
        if (span / 64 <= m_keys.size()) {
            m_bits.assign(size_t(span / 64 + 1), 0);
            for (const sqlite3_int64 key : m_keys) {
                const auto offset = static_cast<unsigned long long>(key) - static_cast<unsigned long long>(m_low);
                m_bits[size_t(offset / 64)] |= 1ULL << (offset % 64);
            }
            m_keys.clear();
            m_keys.shrink_to_fit();
        } else {
            std::sort(m_keys.begin(), m_keys.end());
            m_keys.erase(std::unique(m_keys.begin(), m_keys.end()), m_keys.end());
        }
    }

    bool contains(sqlite3_int64 key) const
    {
        if (m_bits.empty())
            return std::binary_search(m_keys.begin(), m_keys.end(), key);
        if (key < m_low)
            return false;
        const auto offset = static_cast<unsigned long long>(key) - static_cast<unsigned long long>(m_low);
        return offset / 64 < m_bits.size() && (m_bits[size_t(offset / 64)] >> (offset % 64)) & 1;
    }

    bool empty() const { return m_bits.empty() && m_keys.empty(); }

private:
    sqlite3_int64 m_low = 0;
    std::vector<unsigned long long> m_bits;
    std::vector<sqlite3_int64> m_keys;
};

void deleteInRowsKeys(void *keys)
{
    delete static_cast<InRowsKeys *>(keys);
}

// The keys of one SELECT with its values, those in `within` only (when given); false with the error set on
// `context`.
bool inRowsSelect(sqlite3_context *context, sqlite3_value *sql, sqlite3_value **values, int count,
                  const InRowsKeys *within, std::vector<sqlite3_int64> &keys)
{
    sqlite3 *db = sqlite3_context_db_handle(context);
    sqlite3_stmt *statement = nullptr;
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(sql));
    if (!text || sqlite3_prepare_v2(db, text, sqlite3_value_bytes(sql), &statement, nullptr) != SQLITE_OK ||
        !statement) {
        sqlite3_result_error(context, statement || !text ? sqlite3_errmsg(db) : "qv_in_rows: no SELECT", -1);
        sqlite3_finalize(statement);
        return false;
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> owner(statement, sqlite3_finalize);
    // Reads only: the text is the compiler's, but nothing here may write whatever it is given.
    if (!sqlite3_stmt_readonly(statement) || sqlite3_bind_parameter_count(statement) != count) {
        sqlite3_result_error(context, "qv_in_rows: not a SELECT of its values", -1);
        return false;
    }
    for (int i = 0; i < count; ++i)
        if (sqlite3_bind_value(statement, i + 1, values[i]) != SQLITE_OK) {
            sqlite3_result_error(context, sqlite3_errmsg(db), -1);
            return false;
        }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        if (sqlite3_column_type(statement, 0) == SQLITE_NULL)
            continue;
        const sqlite3_int64 key = sqlite3_column_int64(statement, 0);
        if (!within || within->contains(key))
            keys.push_back(key);
    }
    if (rc != SQLITE_DONE) {
        sqlite3_result_error(context, sqlite3_errmsg(db), -1);
        return false;
    }
    return true;
}

void inRows(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc < 3) {
        sqlite3_result_error(context, "qv_in_rows: a key and at least one SELECT", -1);
        return;
    }
    auto *cached = static_cast<InRowsKeys *>(sqlite3_get_auxdata(context, 1));
    std::unique_ptr<InRowsKeys> made;
    if (!cached) {
        for (int i = 1; i < argc;) {
            const int count = i + 1 < argc ? sqlite3_value_int(argv[i + 1]) : -1;
            if (count < 0 || count > argc - i - 2) {
                sqlite3_result_error(context, "qv_in_rows: a SELECT without its values", -1);
                return;
            }
            std::vector<sqlite3_int64> keys;
            if (!inRowsSelect(context, argv[i], argv + i + 2, count, made.get(), keys))
                return;
            made = std::make_unique<InRowsKeys>(std::move(keys));
            // No row is left for the other SELECTs to take away: they need not run.
            if (made->empty())
                break;
            i += 2 + count;
        }
        cached = made.get();
    }
    const bool found = sqlite3_value_type(argv[0]) != SQLITE_NULL && cached->contains(sqlite3_value_int64(argv[0]));
    // Kept for the statement's next rows (its arguments are constants); sqlite3 may drop it at once.
    if (made)
        sqlite3_set_auxdata(context, 1, made.release(), deleteInRowsKeys);
    sqlite3_result_int(context, found ? 1 : 0);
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
                                      nullptr, nullptr) == SQLITE_OK &&
           // Its answer depends on the stored rows; never callable from the schema (a view or trigger of a file).
           sqlite3_create_function_v2(db, PredicateSQL::kInRowsFunction, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                      inRows, nullptr, nullptr, nullptr) == SQLITE_OK;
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
