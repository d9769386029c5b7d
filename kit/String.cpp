/*
 * Provides the kit's string helpers: code-point-aware trimming and cutting, splitting, markup and
 * literal escaping, URL query building and parsing, paths, UTF-8 file loading and atomic saving,
 * edit distance, transliteration to plain Latin and file-name sanitizing. codePointAt and
 * codePointBefore read one code point at a time for trimBoth, cutToUtf8Bytes and
 * stringByLTrimmingCharactersInSet, and strip runs trimBoth three times over different character
 * sets. Sanitizing chains transliteration, removal of forbidden characters and of controls and
 * noncharacters, stripping, a cut at a code-point boundary and safeRelativePath, which in turn
 * uses strip and cutToUtf8Bytes on each component. The only shared state is the transliterator and
 * its answer cache in stringByTransformingToPlainLatin, both reached only under one mutex.
 */
#include "kit/String.h"
#include "kit/AtomicSaveFile.h"

#include "kit/FileWrite.h"

#include "kit/Coercion.h"
#include "kit/Collections.h"
#include "kit/IcuTypes.h"
#include "kit/QVRegex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>
#include <QUuid>

#include <unicode/regex.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qv {

namespace {

// Code point at `index` and its length in UTF-16 units; a lone surrogate counts as itself.
char32_t codePointAt(const QString &text, qsizetype index, int *units)
{
    const QChar c = text.at(index);
    // A high surrogate at the last index, or one followed by anything but a low surrogate, falls
    // to the single-unit case, so the result may be a surrogate value itself; `index` must be
    // below text.size().
    if (c.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text.at(index + 1));
    }
    *units = 1;
    return c.unicode();
}

// Code point ending at `end` (exclusive) and its length in UTF-16 units.
char32_t codePointBefore(const QString &text, qsizetype end, int *units)
{
    const QChar c = text.at(end - 1);
    // end >= 2 is checked before end - 2 is read, and `end` itself must be at least 1; a low
    // surrogate with no high one before it comes back alone with units set to 1.
    if (c.isLowSurrogate() && end >= 2 && text.at(end - 2).isHighSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(text.at(end - 2), c);
    }
    *units = 1;
    return c.unicode();
}

bool isWhiteSpace(char32_t c)
{
    return QChar::isSpace(c);
}

bool isNewline(char32_t c)
{
    // 0x0A to 0x0D are LF, VT, FF and CR; 0x85 is NEL, and 0x2028 and 0x2029 are the line and
    // paragraph separators.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Unassigned code points and the non-characters (which Unicode leaves unassigned as well).
bool isIllegal(char32_t c)
{
    return u_charType(static_cast<UChar32>(c)) == U_UNASSIGNED;
}

bool isObjectReplacement(char32_t c)
{
    return c == 0xFFFC;
}

// Moves a start index forward and an end index back over code points in the set; the second loop
// stops at `start`, so a text wholly in the set gives the empty string.
QString trimBoth(const QString &text, bool (*inSet)(char32_t))
{
    qsizetype start = 0;
    qsizetype end = text.size();
    int units = 0;
    while (start < end && inSet(codePointAt(text, start, &units)))
        start += units;
    while (end > start && inSet(codePointBefore(text, end, &units)))
        end -= units;
    return text.mid(start, end - start);
}

// Longest prefix of at most `maxUnits` UTF-16 units that does not split a surrogate pair.
QString cutAtCodePoint(const QString &text, qsizetype maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    qsizetype cut = maxUnits;
    // Example: "a" followed by an emoji is 3 units; with maxUnits 2 the unit at 1 is a high
    // surrogate and the unit at 2 a low one, so the cut moves to 1 and only "a" is kept.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    return text.left(cut);
}

const QString &fileNameForbidden()
{
    // Built once on first use; every entry is ASCII, so the per-unit test in removeCharacters
    // never has to match a surrogate.
    static const QString forbidden = QStringLiteral("\\?%*|\"<>()[]{}");
    return forbidden;
}

QString removeCharacters(const QString &text, const QString &characters)
{
    QString result;
    result.reserve(text.size());
    // Tests one UTF-16 unit at a time, searching `characters` linearly for each one.
    for (const QChar c : text) {
        if (!characters.contains(c))
            result.append(c);
    }
    return result;
}

// Folder form: each component stripped and capped below the Linux name limit of 255 UTF-8 bytes, leaving room
// for what callers add ("name 12.pdf"); empty, "." and ".." components dropped so the path stays below its folder.
QString safeRelativePath(const QString &text)
{
    QStringList kept;
    const QStringList components = text.split(QLatin1Char('/'));
    for (const QString &component : components) {
        // The inner strip keeps leading blanks from using up the byte budget; the outer one
        // removes a blank the cut may leave at the end. Example: "a/../b" keeps "a" and "b" and
        // gives "a/b".
        const QString name = strip(cutToUtf8Bytes(strip(component), kSanitizedNameBytes));
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        kept.append(name);
    }
    return kept.join(QLatin1Char('/'));
}

// Without C0 and C1 control characters, DEL and the noncharacters (U+FDD0 to U+FDEF, and the last two code points of
// every plane).
QString withoutControlsAndNoncharacters(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        // A lone surrogate is not combined, so it is tested as its own unit value and kept.
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        const qsizetype units = pair ? 2 : 1;
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        // The mask clears the lowest bit, so U+FFFE, U+FFFF, U+1FFFE and U+10FFFF all give 0xFFFE.
        const bool noncharacter = (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
        if (!control && !noncharacter)
            result.append(QStringView(text).mid(i, units));
        i += units;
    }
    return result;
}

QString sanitize(const QString &text, bool acceptFolderSlashes)
{
    // Transliteration comes first so the Latin letters it produces are then checked against the
    // forbidden set and the controls; the cut to 250 units follows strip so blanks don't count.
    // Example: "x/../y?" with slashes accepted becomes "x/../y", then "x/y".
    QString result = stringByTransformingToPlainLatin(text);
    result = removeCharacters(result, fileNameForbidden());
    // Control characters make names no one can type, and a NUL would cut the path short in the C calls
    // below Qt ("..\0x" would become ".."); noncharacters (U+FFFE, U+FDD0…) are no text at all, and other programs
    // (an accountant's unzip) refuse or mangle names holding them.
    result = withoutControlsAndNoncharacters(result);
    if (!acceptFolderSlashes)
        result.remove(QLatin1Char('/'));
    result = strip(result);
    result = cutAtCodePoint(result, 250);
    return safeRelativePath(result);
}

} // namespace

QString cutToLength(const QString &text, qsizetype maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    // A negative maxUnits is treated as 0 and gives the empty string.
    qsizetype end = std::max<qsizetype>(maxUnits, 0);
    if (end > 0 && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    return text.left(end);
}

QString cutToUtf8Bytes(const QString &text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype index = 0;
    int units = 0;
    while (index < text.size()) {
        const char32_t c = codePointAt(text, index, &units);
        // UTF-8 lengths by code-point range; a lone surrogate lies below 0x10000 and counts as 3
        // bytes. Example: "aé" with maxBytes 2 keeps "a", since "é" would bring the total to 3.
        const int size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        index += units;
    }
    return text.left(index);
}

bool contains(const QString &text, const QString &needle)
{
    // QString::contains reports the empty needle as found, so it is rejected first.
    return !needle.isEmpty() && text.contains(needle);
}

bool isBlank(const QString &text)
{
    // Tests each UTF-16 unit with QChar::isSpace; the empty text never enters the loop and counts
    // as blank.
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

QString stringValueWithDefault(const QString &text, const QString &fallback)
{
    return isBlank(text) ? fallback : text;
}

bool empty(const QString &text)
{
    // strip also removes unassigned code points and U+FFFC, so a text made only of those counts as
    // empty too.
    return text.isEmpty() || strip(text).isEmpty();
}

bool eq(const QString &text, const QVariant &other)
{
    // The stored type must be exactly QString: a QByteArray or a number with the same text gives
    // false.
    return other.metaType() == QMetaType::fromType<QString>() && other.toString() == text;
}

bool isValidEmail(const QString &text)
{
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at <= 0 || at != text.lastIndexOf(QLatin1Char('@')))
        return false;
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    return dot > at + 1 && dot < text.size() - 1;
}

QString strip(const QString &text)
{
    QString result = trimBoth(text, &isWhiteSpace);
    result = trimBoth(result, &isIllegal);
    return trimBoth(result, &isObjectReplacement);
}

QString lstrip(const QString &text)
{
    return stringByLTrimmingCharactersInSet(text, &isWhiteSpace);
}

QString stringByLTrimmingCharactersInSet(const QString &text, const std::function<bool(char32_t)> &inSet)
{
    qsizetype start = 0;
    int units = 0;
    while (start < text.size() && inSet(codePointAt(text, start, &units)))
        start += units;
    return text.mid(start);
}

QStringList split(const QString &text)
{
    QStringList pieces;
    // `start` is -1 between pieces and the index of the piece's first unit inside one; a piece
    // still open at the end is appended after the loop.
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool space = text.at(i).isSpace();
        if (space && start >= 0) {
            pieces.append(text.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    if (start >= 0)
        pieces.append(text.mid(start));
    return pieces;
}

QStringList splitBy(const QString &text, const QString &separator)
{
    // QString::split with an empty separator would cut between every unit, so the whole text is
    // returned instead.
    if (separator.isEmpty())
        return {text};
    return text.split(separator, Qt::KeepEmptyParts);
}

QString collapse(const QString &text)
{
    return split(text).join(QLatin1Char(' '));
}

QString collapseLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    // Runs up to i == size so the last line, with no newline after it, is flushed. CR LF counts as
    // two breaks with an empty line between them, which the length test drops: "a b\r\nxy" gives
    // "a b\nxy".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isNewline(text.at(i).unicode()))
            continue;
        const QString line = collapse(text.mid(start, i - start));
        if (line.size() >= 2)
            lines.append(line);
        start = i + 1;
    }
    return lines.join(QLatin1Char('\n'));
}

QString stripAllBlanks(const QString &text)
{
    return split(text).join(QString());
}

QString sliceFrom(const QString &text, qsizetype from, qsizetype to)
{
    const auto [start, length] = sliceBounds(text.size(), from, to);
    // A length of zero or less gives a null QString.
    return length > 0 ? text.mid(start, length) : QString();
}

QString replace(const QString &text, const QString &search, const QVariant &replacement)
{
    // An invalid replacement stands for nil, and nothing is converted then.
    if (search.isEmpty() || !replacement.isValid())
        return text;
    QString result = text;
    return result.replace(search, toString(replacement));
}

namespace {
QString replaceAllMatches(const QString &text, const QString &pattern, uint32_t flags,
                          const QString &replacementTemplate)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    // compile hands over an object the caller owns, held here by unique_ptr; a pattern that fails
    // to compile leaves the text as it is.
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(toIcu(pattern), flags, parseError, status));
    if (U_FAILURE(status) || !compiled)
        return text;
    // Kept in a named local declared before the matcher, so it outlives the matcher, which reads
    // this string while matching.
    const icu::UnicodeString input = toIcu(text);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return text;
    // replaceAll expands "$n" in the template; a failure here also returns the unchanged text.
    const icu::UnicodeString result = matcher->replaceAll(toIcu(replacementTemplate), status);
    if (U_FAILURE(status))
        return text;
    return fromIcu(result);
}
} // namespace

QString replaceRegEx(const QString &text, const QString &pattern, const QString &replacementTemplate)
{
    return replaceAllMatches(text, pattern, UREGEX_CASE_INSENSITIVE | UREGEX_DOTALL, replacementTemplate);
}

QString replaceRegEx(const QString &text, const QVRegex &regex, const QString &replacementTemplate)
{
    if (!regex.isValid())
        return text;
    // Its names are already turned into group numbers; its option bits must be mapped to the engine's.
    return replaceAllMatches(text, regex.plainPattern(), QVRegex::engineFlags(regex.options()), replacementTemplate);
}

QString escape(const QString &text)
{
    QString result;
    // An eighth of extra room for entities, which are longer than the characters they stand for.
    result.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Only C0 units are dropped here; DEL and the C1 controls pass through, and the single
        // quote stays as it is.
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r')
            continue;
        switch (u) {
        case u'&':
            result.append(QLatin1String("&amp;"));
            break;
        case u'<':
            result.append(QLatin1String("&lt;"));
            break;
        case u'>':
            result.append(QLatin1String("&gt;"));
            break;
        case u'"':
            result.append(QLatin1String("&quot;"));
            break;
        default:
            result.append(c);
        }
    }
    return result;
}

QString escapeWithBreakLine(const QString &text)
{
    // Escaping first keeps the inserted "<br/>" from being escaped itself; escape keeps "\n", so
    // it is still there to be replaced.
    return escape(text).replace(QLatin1Char('\n'), QLatin1String("<br/>"));
}

QString repr(const QString &text)
{
    QString result(QLatin1Char('"'));
    // When nothing needs escaping the text is appended whole and the per-unit switch is skipped.
    const bool needsEscape = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 32 || c == QLatin1Char('"') || c == QLatin1Char('\\');
    });
    if (!needsEscape) {
        result.append(text);
    } else {
        for (const QChar c : text) {
            switch (c.unicode()) {
            case 8:
                result.append(QLatin1String("\\b"));
                break;
            case 9:
                result.append(QLatin1String("\\t"));
                break;
            case 10:
                result.append(QLatin1String("\\n"));
                break;
            case 12:
                result.append(QLatin1String("\\f"));
                break;
            case 13:
                result.append(QLatin1String("\\r"));
                break;
            case u'"':
                result.append(QLatin1String("\\\""));
                break;
            case u'\'':
                result.append(QLatin1String("\\'"));
                break;
            case u'\\':
                result.append(QLatin1String("\\\\"));
                break;
            default:
                if (c.unicode() < 32)
                    result.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
                else
                    result.append(c);
            }
        }
    }
    result.append(QLatin1Char('"'));
    return result;
}

QString urlEncode(const QString &text)
{
    // RFC 3986 query characters besides the unreserved ones stay as they are.
    static const QByteArray kQueryAllowed = QByteArrayLiteral("!$&'()*+,;=:@/?");
    // QUrl::toPercentEncoding encodes the text as UTF-8 and also keeps letters, digits, "-", ".",
    // "_" and "~"; a blank becomes "%20".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, kQueryAllowed));
}

namespace {
QString queryPairs(const QVariantMap &dictionary)
{
    QStringList pairs;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        pairs.append(urlEncode(it.key()) + QLatin1Char('=') + urlEncode(toString(it.value())));
    return pairs.join(QLatin1Char('&'));
}
} // namespace

QString queryStringWithDictionary(const QVariantMap &dictionary)
{
    // QVariantMap iterates its keys in ascending order already.
    return queryPairs(dictionary);
}

QString addQuery(const QString &text, const QVariantMap &query)
{
    // A text that already holds a "?" gets "&", so the new pairs extend its query.
    const QChar joiner = text.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return text + joiner + queryPairs(query);
}

QVariantMap parseQuery(const QString &text)
{
    QVariantMap result;
    const QStringList parts = text.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        // Cut at the first "=" only, so that values holding "=" (base64 padding) survive whole.
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? part : part.left(equals);
        const QString value = equals < 0 ? QString() : part.mid(equals + 1);
        // Only the value is percent-decoded, the key stays as written, and "+" is not read as a
        // blank. A repeated key keeps its last value. Example: "a=b%3D&c" gives a: "b=" and c: "".
        result.insert(name, QUrl::fromPercentEncoding(value.toUtf8()));
    }
    return result;
}

QString uuid()
{
    // QUuid writes lower-case hex; toUpper gives the 8-4-4-4-12 form in upper case.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString uuidShort()
{
    // Id128 gives the 32 hex digits with no dashes or braces.
    return QString::fromLatin1(QUuid::createUuid().toByteArray(QUuid::Id128));
}

QString joinPath(const QString &path, const QString &name)
{
    qsizetype end = path.size();
    // end > 1 keeps a lone root "/". Trailing slashes of path and leading slashes of name are
    // skipped: "/a//" and "/b" give "/a/b", and "/" with "b" gives "/b".
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    qsizetype start = 0;
    while (start < name.size() && name.at(start) == QLatin1Char('/'))
        ++start;
    QString head = path.left(end);
    QString tail = name.mid(start);
    if (head.isEmpty())
        return tail;
    if (tail.isEmpty())
        return head;
    if (head == QLatin1String("/"))
        return head + tail;
    return head + QLatin1Char('/') + tail;
}

QString standardizedPath(const QString &path)
{
    // Only "~" and "~/…" are expanded, so "~name" stays a relative name. QFileInfo makes a
    // relative path absolute against the current working folder.
    QString expanded = path.trimmed();
    if (expanded.startsWith(QStringLiteral("file:")))
        expanded = QUrl(expanded).toLocalFile();
    if (expanded == QLatin1String("~") || expanded.startsWith(QStringLiteral("~/")))
        expanded = QDir::homePath() + expanded.mid(1);
    // A text of blanks alone ends here as the empty string.
    if (expanded.isEmpty())
        return {};
    return QDir::cleanPath(QFileInfo(expanded).absoluteFilePath());
}

QUrl url(const QString &text)
{
    if (text.isEmpty())
        return QUrl();
    // StrictMode makes QUrl refuse malformed input rather than repair it, and the result is then
    // an invalid QUrl.
    const QUrl result(text, QUrl::StrictMode);
    return result.isValid() ? result : QUrl();
}

std::optional<QString> stringWithData(const QByteArray &bytes)
{
    // Decodes all the bytes in one call, and hasError reports any invalid sequence; empty bytes
    // give an empty string, not nullopt.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> loadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return stringWithData(file.readAll());
}

std::optional<QString> loadAsString(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (std::optional<QString> text = stringWithData(bytes))
        return text;
    // Every byte sequence is valid ISO Latin 1, so the ASCII fallback is never needed.
    return QString::fromLatin1(bytes);
}

bool saveToFile(const QString &text, const QString &path)
{
    if (path.isEmpty())
        return false;
    AtomicSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    // On a failed write the save is cancelled and commit is never called; otherwise the result is
    // whatever commit reports.
    if (!qv::writeAll(file, bytes)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool saveToFile(const QString &text, const QUrl &fileUrl)
{
    // Only local file URLs are accepted; any other scheme gives false at once.
    if (!fileUrl.isLocalFile())
        return false;
    return saveToFile(text, fileUrl.toLocalFile());
}

QString humanizeURL(const QString &text)
{
    const QUrl parsed = url(text);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return text;
    return parsed.host().remove(QLatin1String("www."));
}

int computeLevenshteinDistanceWithString(const QString &text, const QString &other)
{
    const qsizetype m = text.size();
    const qsizetype n = other.size();
    if (m == 0 || n == 0)
        return -1;
    // Two rows of the (m + 1) × (n + 1) table are enough.
    std::vector<int> previous(n + 1);
    std::vector<int> current(n + 1);
    // Row 0 holds the distances from the empty prefix, which are j insertions.
    for (qsizetype j = 0; j <= n; ++j)
        previous[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= m; ++i) {
        current[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= n; ++j) {
            const int cost = text.at(i - 1) == other.at(j - 1) ? 0 : 1;
            // The cheapest of deletion, insertion and substitution.
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
        }
        // After the swap `previous` holds the finished row, which is why previous[n] is returned.
        // Example: "kitten" and "sitting" give 3.
        std::swap(previous, current);
    }
    return previous[n];
}

double computeLevenshteinDistanceQuotientWithString(const QString &text, const QString &other)
{
    const int distance = computeLevenshteinDistanceWithString(text, other);
    if (distance < 0)
        return 1.0;
    // Example: distance 3 over lengths 6 and 7 gives 3 / 6.5, about 0.46. It can exceed 1: "a"
    // against ten "b"s gives 10 / 5.5.
    return distance / ((text.size() + other.size()) / 2.0);
}

QString stringByTransformingToPlainLatin(const QString &text)
{
    // ICU transliterators are not safe for concurrent use: one shared instance behind a mutex.
    static QMutex s_mutex;
    static std::unique_ptr<icu::Transliterator> s_transliterator;
    static bool s_triedToCreate = false;

    if (text.isEmpty())
        return text;
    // Plain ASCII is Latin already and unchanged by the decomposition: no transliteration needed. Names repeat
    // (a contact on many documents): the answers of the others are kept for the next time.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return text;
    // The language sets function-local statics up once and thread-safely; the cache and the
    // transliterator are touched only while s_mutex is held.
    static QHash<QString, QString> s_answers;
    {
        QMutexLocker locker(&s_mutex);
        if (const auto found = s_answers.constFind(text); found != s_answers.constEnd())
            return *found;
        // Creation is tried only once; after a failure every later non-ASCII call takes the
        // fallback below.
        if (!s_triedToCreate) {
            s_triedToCreate = true;
            UErrorCode status = U_ZERO_ERROR;
            s_transliterator.reset(icu::Transliterator::createInstance(
                icu::UnicodeString(u"Any-Latin; NFD; [:Nonspacing Mark:] Remove; NFC"), UTRANS_FORWARD, status));
            if (U_FAILURE(status))
                s_transliterator.reset();
        }
        if (s_transliterator) {
            icu::UnicodeString value = toIcu(text);
            s_transliterator->transliterate(value);
            // The cache is emptied whole once it reaches 4096 entries, which bounds its memory.
            if (s_answers.size() >= 4096)
                s_answers.clear();
            return *s_answers.insert(text, fromIcu(value));
        }
    }
    // Without transliteration data: decompose, keep ASCII, drop the rest.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString ascii;
    for (const QChar c : decomposed) {
        if (c.unicode() < 0x80)
            ascii.append(c);
    }
    return ascii;
}

QString stringBySanitizingFileNameAcceptFolderSlashes(const QString &text)
{
    return sanitize(text, true);
}

QString stringBySanitizingFileName(const QString &text)
{
    return sanitize(text, false);
}

} // namespace qv
