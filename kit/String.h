#pragma once
// The kit's string additions: short, side-effect-free operations over QString (trimming, slicing,
// escaping, identifiers, file names). Lengths and indexes count UTF-16 units, like QString itself.
// White space means QChar::isSpace: Unicode separators plus tab, LF, VT, FF, CR and NEL.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class QVRegex;

namespace qv {

// Tests and measures.
inline qsizetype len(const QString &text)
{
    return text.size();
}
// Case-sensitive substring test; the empty needle is never contained.
bool contains(const QString &text, const QString &needle);
// Empty, or white space only.
bool isBlank(const QString &text);
// `fallback` when `text` isBlank, else `text`.
QString stringValueWithDefault(const QString &text, const QString &fallback);
// Length 0, or nothing left after strip().
bool empty(const QString &text);
// True only when `other` holds a string equal to `text`.
bool eq(const QString &text, const QVariant &other);
// Rough plausibility: something before one "@", and a dot with something on both sides after it.
bool isValidEmail(const QString &text);

// Trimming, splitting and case.
// Trims white space, then unassigned code points and non-characters, then U+FFFC, each pass on the
// result of the one before.
QString strip(const QString &text);
// White space trimmed at the start only.
QString lstrip(const QString &text);
// Every leading code point for which `inSet` answers true removed.
QString stringByLTrimmingCharactersInSet(const QString &text, const std::function<bool(char32_t)> &inSet);
// Non-empty pieces between runs of white space.
QStringList split(const QString &text);
// Pieces between occurrences of `separator`, empty pieces kept; the whole text for an empty separator.
QStringList splitBy(const QString &text, const QString &separator);
// split() joined by one blank.
QString collapse(const QString &text);
// Each line collapsed, lines shorter than 2 characters dropped, the rest joined by "\n".
QString collapseLines(const QString &text);
// Every white-space character removed.
QString stripAllBlanks(const QString &text);
inline QString lower(const QString &text)
{
    return text.toLower();
}
inline QString upper(const QString &text)
{
    return text.toUpper();
}

// Slicing and replacing.
// Slice with negative indexes counted from the end; to == 0 means the end (the rule of qv::sliceBounds).
QString sliceFrom(const QString &text, qsizetype from, qsizetype to);
// Every occurrence of `search` replaced by toString(replacement); `text` unchanged when the search
// text is empty or the replacement is nil (an invalid QVariant).
QString replace(const QString &text, const QString &search, const QVariant &replacement);
// Every match of `pattern` (ICU syntax, compiled case-insensitive with "." matching line ends) replaced
// through `replacementTemplate` ("$1" stands for group 1); `text` unchanged when the pattern does not compile.
QString replaceRegEx(const QString &text, const QString &pattern, const QString &replacementTemplate);
// The same with a compiled expression and its own options; `text` unchanged when it is invalid.
QString replaceRegEx(const QString &text, const QVRegex &regex, const QString &replacementTemplate);

// Escaping and quoting.
// Markup escape of & < > and the double quote, in that order. C0 control characters other than tab,
// LF and CR are dropped, since no XML document may hold them.
QString escape(const QString &text);
// escape(), then every "\n" as "<br/>".
QString escapeWithBreakLine(const QString &text);
// The text as a double-quoted literal with backslash escapes.
QString repr(const QString &text);
// Percent-encoded with the characters a URL query allows kept.
QString urlEncode(const QString &text);
// "key=value" pairs joined by "&", keys in ascending order, values through toString().
QString queryStringWithDictionary(const QVariantMap &dictionary);
// `text` followed by "?" (or "&" when it holds a "?") and the pairs of `query`.
QString addQuery(const QString &text, const QVariantMap &query);
// Query text to a dictionary: parts cut at "&", each at its first "=", the value percent-decoded.
// A part without "=" gives its key with the empty text; empty parts are skipped.
QVariantMap parseQuery(const QString &text);

// Identifiers.
// A new random UUID: 36 characters, upper-case hex digits in groups of 8-4-4-4-12.
QString uuid();
// A new random UUID as 32 lower-case hex digits without dashes.
QString uuidShort();

// Paths, URLs, files and data.
// `name` appended as one more path component, with exactly one "/" between.
QString joinPath(const QString &path, const QString &name);
// The absolute, clean path a path text or file URL names, "~" expanded to the home folder; empty for an empty text.
QString standardizedPath(const QString &path);
// The URL the text spells; an invalid QUrl when it is none.
QUrl url(const QString &text);
inline QByteArray data(const QString &text)
{
    return text.toUtf8();
}
// The bytes decoded as UTF-8; nothing when they are not valid UTF-8.
std::optional<QString> stringWithData(const QByteArray &bytes);
// The file read as UTF-8; nothing when it cannot be read or is not valid UTF-8.
std::optional<QString> loadFile(const QString &path);
// The file read as UTF-8, else as ISO Latin 1; nothing when it cannot be read.
std::optional<QString> loadAsString(const QString &path);
// Writes `text` as UTF-8, atomically, to a path or a file URL. False on failure.
bool saveToFile(const QString &text, const QString &path);
bool saveToFile(const QString &text, const QUrl &fileUrl);
// The contents at the URL the text spells (http, https or file only), read as UTF-8; nothing on any failure:
// another scheme, an error or HTTP status other than 2xx, no answer within `timeoutMs`, or bytes that are no
// UTF-8. Blocks the caller while a thread of its own talks to the network, so the caller's events wait too.
inline constexpr int kFetchTimeoutMs = 30000;
std::optional<QString> fetch(const QString &text, int timeoutMs = kFetchTimeoutMs);
// The URL's host without "www."; `text` itself when it is no URL or has no host.
QString humanizeURL(const QString &text);

// Similarity.
// Edit distance over UTF-16 units; -1 when either text is empty.
int computeLevenshteinDistanceWithString(const QString &text, const QString &other);
// The distance divided by the mean length; 1 when the distance is -1.
double computeLevenshteinDistanceQuotientWithString(const QString &text, const QString &other);

// The longest prefix of at most `maxUnits` UTF-16 units, cut between code points (a pair is never split).
QString cutToLength(const QString &text, qsizetype maxUnits);

// File names.
// The longest prefix whose UTF-8 form takes at most `maxBytes`, cut between code points.
QString cutToUtf8Bytes(const QString &text, qsizetype maxBytes);
// Transliterated into Latin script without diacritics or combining marks ("Москва" → "Moskva").
QString stringByTransformingToPlainLatin(const QString &text);
// A relative path safe below any folder: plain Latin, without \ ? % * | " < > ( ) [ ] { } and control
// characters, stripped,
// at most 250 UTF-16 units cut at a code-point boundary; components stripped, at most kSanitizedNameBytes
// UTF-8 bytes each (room for an extension and a number up to the 255-byte limit), and empty, "." and ".."
// components dropped, so the result never leaves its folder.
inline constexpr qsizetype kSanitizedNameBytes = 240;
QString stringBySanitizingFileNameAcceptFolderSlashes(const QString &text);
// The same with "/" removed too: one file name, never "." or "..".
QString stringBySanitizingFileName(const QString &text);

} // namespace qv
