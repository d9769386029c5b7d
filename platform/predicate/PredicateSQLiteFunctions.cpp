#include "platform/predicate/PredicateSQLiteFunctions.h"

#include "platform/predicate/DistinctWords.h"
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

// The distinct words of a (folded) text, for the text index's rebuild.
void distinctWords(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray words = DistinctWords::of(textOf(argv[0])).toUtf8();
    sqlite3_result_text(context, words.constData(), static_cast<int>(words.size()), SQLITE_TRANSIENT);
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
    size_t bytes() const { return m_bits.size() * sizeof(m_bits[0]) + m_keys.size() * sizeof(m_keys[0]); }

private:
    sqlite3_int64 m_low = 0;
    std::vector<unsigned long long> m_bits;
    std::vector<sqlite3_int64> m_keys;
};

using SharedInRowsKeys = std::shared_ptr<const InRowsKeys>;

// A connection's latest answers of kInRowsFunction's SELECTs, each under its text and values: a search typed on
// ("receipt 4" after "receipt") asks most of its words again, whose rows are kept while the database holds the
// same data. Only on a connection outside a transaction of its own, whose data version tells every change (its
// own commits and any other connection's).
class InRowsCache {
public:
    SharedInRowsKeys find(const QByteArray &key, unsigned version)
    {
        forgetOlderThan(version);
        const auto it =
            std::find_if(m_entries.begin(), m_entries.end(), [&key](const Entry &e) { return e.key == key; });
        if (it == m_entries.end())
            return nullptr;
        // The most recently used last.
        std::rotate(it, it + 1, m_entries.end());
        return m_entries.back().keys;
    }

    void insert(QByteArray key, unsigned version, SharedInRowsKeys keys)
    {
        forgetOlderThan(version);
        if (keys->bytes() > kMostBytes / 4)
            return;
        m_entries.push_back({std::move(key), std::move(keys)});
        size_t bytes = 0;
        for (const Entry &e : m_entries)
            bytes += e.keys->bytes() + size_t(e.key.size());
        while (m_entries.size() > kMostEntries || bytes > kMostBytes) {
            bytes -= m_entries.front().keys->bytes() + size_t(m_entries.front().key.size());
            m_entries.erase(m_entries.begin());
        }
    }

private:
    static constexpr size_t kMostEntries = 16;
    static constexpr size_t kMostBytes = 32u << 20;
    struct Entry {
        QByteArray key;
        SharedInRowsKeys keys;
    };

    void forgetOlderThan(unsigned version)
    {
        if (version != m_version)
            m_entries.clear();
        m_version = version;
    }

    unsigned m_version = 0;
    std::vector<Entry> m_entries;
};

void deleteInRowsCache(void *cache)
{
    delete static_cast<InRowsCache *>(cache);
}

// A statement's sets of kInRowsFunction: a key is in the rows when every set holds it.
struct InRowsSets {
    std::vector<SharedInRowsKeys> sets;
    bool none = false;

    bool contains(sqlite3_int64 key) const
    {
        return !none && std::all_of(sets.begin(), sets.end(), [key](const auto &set) { return set->contains(key); });
    }
};

void deleteInRowsSets(void *sets)
{
    delete static_cast<InRowsSets *>(sets);
}

// A SELECT's text and values, as the cache knows them.
QByteArray inRowsCacheKey(sqlite3_value *sql, sqlite3_value **values, int count)
{
    QByteArray key(reinterpret_cast<const char *>(sqlite3_value_blob(sql)), sqlite3_value_bytes(sql));
    for (int i = 0; i < count; ++i) {
        const int type = sqlite3_value_type(values[i]);
        key.append('\0').append(char('0' + type));
        if (type == SQLITE_INTEGER) {
            const sqlite3_int64 n = sqlite3_value_int64(values[i]);
            key.append(reinterpret_cast<const char *>(&n), sizeof n);
        } else if (type == SQLITE_FLOAT) {
            const double d = sqlite3_value_double(values[i]);
            key.append(reinterpret_cast<const char *>(&d), sizeof d);
        } else if (type != SQLITE_NULL) {
            const int bytes = sqlite3_value_bytes(values[i]);
            key.append(reinterpret_cast<const char *>(&bytes), sizeof bytes);
            key.append(reinterpret_cast<const char *>(sqlite3_value_blob(values[i])), bytes);
        }
    }
    return key;
}

// The keys of one SELECT with its values; false with the error set on `context`.
bool inRowsSelect(sqlite3_context *context, sqlite3_value *sql, sqlite3_value **values, int count,
                  std::vector<sqlite3_int64> &keys)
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
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        if (sqlite3_column_type(statement, 0) != SQLITE_NULL)
            keys.push_back(sqlite3_column_int64(statement, 0));
    if (rc != SQLITE_DONE) {
        sqlite3_result_error(context, sqlite3_errmsg(db), -1);
        return false;
    }
    return true;
}

// The sets of every SELECT of the call, from the connection's cache where it has them; nothing with the error set on
// `context`.
std::unique_ptr<InRowsSets> inRowsSets(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    sqlite3 *db = sqlite3_context_db_handle(context);
    auto *cache = static_cast<InRowsCache *>(sqlite3_user_data(context));
    unsigned version = 0;
    if (cache && (!sqlite3_get_autocommit(db) ||
                  sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK))
        cache = nullptr;
    auto made = std::make_unique<InRowsSets>();
    for (int i = 1; i < argc;) {
        const int count = i + 1 < argc ? sqlite3_value_int(argv[i + 1]) : -1;
        if (count < 0 || count > argc - i - 2) {
            sqlite3_result_error(context, "qv_in_rows: a SELECT without its values", -1);
            return nullptr;
        }
        const QByteArray key = cache ? inRowsCacheKey(argv[i], argv + i + 2, count) : QByteArray();
        SharedInRowsKeys set = cache ? cache->find(key, version) : nullptr;
        if (!set) {
            std::vector<sqlite3_int64> keys;
            if (!inRowsSelect(context, argv[i], argv + i + 2, count, keys))
                return nullptr;
            set = std::make_shared<const InRowsKeys>(std::move(keys));
            if (cache)
                cache->insert(key, version, set);
        }
        made->sets.push_back(set);
        // No row is left for the other SELECTs to take away: they need not run.
        if (set->empty()) {
            made->none = true;
            break;
        }
        i += 2 + count;
    }
    return made;
}

void inRows(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc < 3) {
        sqlite3_result_error(context, "qv_in_rows: a key and at least one SELECT", -1);
        return;
    }
    auto *cached = static_cast<InRowsSets *>(sqlite3_get_auxdata(context, 1));
    std::unique_ptr<InRowsSets> made;
    if (!cached) {
        made = inRowsSets(context, argc, argv);
        if (!made)
            return;
        cached = made.get();
    }
    const bool found = sqlite3_value_type(argv[0]) != SQLITE_NULL && cached->contains(sqlite3_value_int64(argv[0]));
    // Kept for the statement's next rows (its arguments are constants); sqlite3 may drop it at once.
    if (made)
        sqlite3_set_auxdata(context, 1, made.release(), deleteInRowsSets);
    sqlite3_result_int(context, found ? 1 : 0);
}

} // namespace

bool PredicateSQLiteFunctions::registerFunctions(sqlite3 *db)
{
    // Pure functions of their arguments: harmless wherever they are called from.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    return sqlite3_create_function_v2(db, PredicateSQL::kFoldFunction, 2, flags, nullptr, fold, nullptr, nullptr,
                                      nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, PredicateSQL::kDecimalCompareFunction, 2, flags, nullptr, decimalCompare,
                                      nullptr, nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, PredicateSQL::kShortGramsFunction, -1, flags, nullptr, shortGrams, nullptr,
                                      nullptr, nullptr) == SQLITE_OK &&
           sqlite3_create_function_v2(db, PredicateSQL::kDistinctWordsFunction, 1, flags, nullptr, distinctWords,
                                      nullptr, nullptr, nullptr) == SQLITE_OK &&
           forgetKeptRows(db);
}

bool PredicateSQLiteFunctions::forgetKeptRows(sqlite3 *db)
{
    // Its answer depends on the stored rows; never callable from the schema (a view or trigger of a file). The
    // connection's cache of its answers goes with the function: registered again, the old one is deleted.
    return sqlite3_create_function_v2(db, PredicateSQL::kInRowsFunction, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                      new InRowsCache, inRows, nullptr, nullptr, deleteInRowsCache) == SQLITE_OK;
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
