/*
 * Runs regular expressions with ICU and adds named groups. A scanner finds each "(?<name>"
 * declaration, records its capturing-group number and strips the name, and the plain pattern goes
 * to ICU. A QVRegex holds the pattern, mappings and compiled form in shared Data, so copies are
 * cheap and the process-wide cache hands out shared copies. enumerateMatchesInString runs an ICU
 * matcher over the text and passes each match to a callback as a QVRegexMatch of group ranges.
 * groupNumbersAgreeWithEngine checks the scanner's numbering against ICU's own named groups.
 */
#include "kit/QVRegex.h"

#include "kit/Assert.h"
#include "kit/IcuTypes.h"
#include "kit/Log.h"
#include "kit/QVRegex_p.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QScopeGuard>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

// Our option bits → ICU's flags. The values differ, the meanings are one to one.
constexpr std::pair<quint64, uint32_t> kFlagMap[] = {
    {QVRegex::CaseInsensitive, UREGEX_CASE_INSENSITIVE}, {QVRegex::AllowCommentsAndWhitespace, UREGEX_COMMENTS},
    {QVRegex::IgnoreMetacharacters, UREGEX_LITERAL},     {QVRegex::DotMatchesLineSeparators, UREGEX_DOTALL},
    {QVRegex::AnchorsMatchLines, UREGEX_MULTILINE},      {QVRegex::UseUnixLineSeparators, UREGEX_UNIX_LINES},
    {QVRegex::UseUnicodeWordBoundaries, UREGEX_UWORD},
};

// Option bits with no ICU counterpart, such as TimeLimited, add no flag.
uint32_t icuFlags(quint64 options)
{
    uint32_t flags = 0;
    for (const auto &[ours, icu] : kFlagMap) {
        if (options & ours)
            flags |= icu;
    }
    return flags;
}

// On failure it returns null and, if asked, an error such as "<ICU error name> at offset 7" from
// the parse error.
std::unique_ptr<icu::RegexPattern> compile(const QString &pattern, quint64 options, QString *error = nullptr)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const icu::UnicodeString source = qv::icuView(pattern);
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(source, icuFlags(options), parseError, status));
    if (U_FAILURE(status)) {
        if (error)
            *error =
                QStringLiteral("%1 at offset %2").arg(QString::fromLatin1(u_errorName(status))).arg(parseError.offset);
        return nullptr;
    }
    return compiled;
}

bool isNameCharacter(QChar c)
{
    // A name ends at the first character outside letters, digits, "_" and "-".
    return c.isLetterOrNumber() || c == u'_' || c == u'-';
}

// The engine's steps a time-limited match may take: some tenths of a second, where a pattern like "(a+)+$"
// would otherwise run for ever on a few dozen characters.
constexpr int32_t kTimeLimitSteps = 1000;

// In comments mode, the position of the next character ICU reads from `i` on: blanks and "#" comments skipped.
qsizetype skipBlanks(const QString &pattern, qsizetype i, bool comments)
{
    // Outside comments mode blanks are significant, so the position is returned unchanged.
    if (!comments)
        return i;
    const qsizetype n = pattern.size();
    while (i < n) {
        const QChar c = pattern.at(i);
        if (c == u'#') {
            // The comment stops before the line break, and the next pass then skips that break as
            // a blank.
            while (i < n && pattern.at(i) != u'\n' && pattern.at(i) != u'\r')
                ++i;
        } else if (c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || c.category() == QChar::Separator_Space ||
                   c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph) {
            ++i;
        } else {
            break;
        }
    }
    return i;
}

// One declaration "(?<name>" found by the scanner.
struct NamedGroup {
    QString name;
    // The 1-based capturing-group number, counted with the unnamed groups before it.
    int number;
    qsizetype declarationStart; // offset of "(" in the original pattern
    qsizetype nameStart;
};

struct ScanResult {
    QString plainPattern; // names removed
    QList<NamedGroup> namedGroups;
};

// Walks the pattern the way ICU reads it and numbers the capturing groups: escapes ("\(", "\Q…\E"),
// character classes (nested too), "(?#…)" and, in comments mode, "# …" comments hold no group, and of the
// "(?…)" forms only "(?<name>" captures. The plain pattern keeps everything but the names.
ScanResult scan(const QString &pattern, quint64 options)
{
    ScanResult result;
    // In literal mode nothing is a group, so the pattern passes unchanged and no names are
    // recorded.
    if (options & QVRegex::IgnoreMetacharacters) {
        result.plainPattern = pattern;
        return result;
    }
    QString &out = result.plainPattern;
    out.reserve(pattern.size());
    const qsizetype n = pattern.size();
    bool comments = options & QVRegex::AllowCommentsAndWhitespace;
    // Pushed at each group opening and popped at its ")", so "(?x)" inside a group lasts only
    // until that group closes.
    QList<bool> commentsStack; // comments mode outside each open group
    int groupCount = 0;
    // Past the end this yields a null QChar, so lookahead needs no bounds checks.
    auto at = [&](qsizetype i) { return i < n ? pattern.at(i) : QChar(); };

    qsizetype i = 0;
    while (i < n) {
        const QChar c = pattern.at(i);
        if (c == u'\\') {
            if (at(i + 1) == u'Q') {
                // A "\Q" without "\E" quotes the rest of the pattern.
                const qsizetype end = pattern.indexOf(QStringLiteral("\\E"), i + 2);
                const qsizetype stop = end < 0 ? n : end + 2;
                out += QStringView(pattern).mid(i, stop - i);
                i = stop;
            } else {
                out += QStringView(pattern).mid(i, qMin<qsizetype>(2, n - i));
                // A trailing lone backslash moves i one past n; the loop condition ends the scan.
                i += 2;
            }
            continue;
        }
        if (c == u'[') {
            // A class runs to its matching "]"; nested classes and escapes inside it hold no group.
            const qsizetype start = i;
            // Starts at 0 and the opening "[" raises it to 1; the class ends when a "]" brings it
            // back to 0.
            int depth = 0;
            while (i < n) {
                const QChar d = pattern.at(i);
                if (d == u'\\') {
                    if (at(i + 1) == u'Q') {
                        const qsizetype end = pattern.indexOf(QStringLiteral("\\E"), i + 2);
                        i = end < 0 ? n : end + 2;
                    } else {
                        i += 2;
                    }
                    continue;
                }
                if (comments && d == u'#') {
                    // ICU reads comments inside classes too.
                    while (i < n && pattern.at(i) != u'\n' && pattern.at(i) != u'\r')
                        ++i;
                    continue;
                }
                if (d == u'[') {
                    ++depth;
                    ++i;
                    // "]" right after "[" or "[^" is a literal member.
                    if (at(i) == u'^')
                        ++i;
                    // In "[]a]" and "[^]a]" the first "]" is a member, so the class ends only at
                    // the second.
                    if (at(i) == u']')
                        ++i;
                    continue;
                }
                ++i;
                if (d == u']' && --depth == 0)
                    break;
            }
            // An escape at the end can step past n; clamping keeps the copied span inside the
            // pattern.
            i = qMin(i, n);
            out += QStringView(pattern).mid(start, i - start);
            continue;
        }
        if (comments && c == u'#') {
            qsizetype end = i;
            while (end < n && pattern.at(end) != u'\n' && pattern.at(end) != u'\r')
                ++end;
            out += QStringView(pattern).mid(i, end - i);
            i = end;
            continue;
        }
        if (c == u')') {
            // An unmatched ")" leaves comments mode as it is.
            if (!commentsStack.isEmpty())
                comments = commentsStack.takeLast();
            out += c;
            ++i;
            continue;
        }
        if (c != u'(') {
            out += c;
            ++i;
            continue;
        }
        // An opening parenthesis. In comments mode ICU skips blanks and "#" comments between "(", "?", "<",
        // the name and ">": "( ?:" opens no group and "( ?<x >" is the named group x.
        const qsizetype mark = skipBlanks(pattern, i + 1, comments);
        // A plain "(" is a capturing group: in "(a)(?<x>b)" the first is group 1, so x becomes 2.
        if (at(mark) != u'?') {
            commentsStack.append(comments);
            ++groupCount;
            out += c;
            ++i;
            continue;
        }
        const qsizetype angle = skipBlanks(pattern, mark + 1, comments);
        if (at(angle) == u'<') {
            const qsizetype nameStart = skipBlanks(pattern, angle + 1, comments);
            // "(?<=" and "(?<!" are lookbehinds, not names.
            if (at(nameStart) != u'=' && at(nameStart) != u'!') {
                qsizetype nameEnd = nameStart;
                while (nameEnd < n && isNameCharacter(pattern.at(nameEnd)))
                    ++nameEnd;
                const qsizetype close = skipBlanks(pattern, nameEnd, comments);
                // Only a non-empty name closed by ">" counts; otherwise the form is treated as one
                // of the others below.
                if (nameEnd > nameStart && at(close) == u'>') {
                    commentsStack.append(comments);
                    ++groupCount;
                    result.namedGroups.append({pattern.mid(nameStart, nameEnd - nameStart), groupCount, i, nameStart});
                    // Only "(" reaches the plain pattern: "(?<x>b)" becomes "(b)", and any blanks
                    // or comments inside the declaration go too.
                    out += u'(';
                    i = close + 1;
                    continue;
                }
            }
        }
        // "(?#…)" runs to the next ")" and is copied whole, opening no group.
        if (at(mark + 1) == u'#') {
            const qsizetype end = pattern.indexOf(u')', mark + 2);
            const qsizetype stop = end < 0 ? n : end + 1;
            out += QStringView(pattern).mid(i, stop - i);
            i = stop;
            continue;
        }
        // Flag forms "(?ix-s)" and "(?ix-s:…)" may switch comments mode.
        qsizetype end = mark + 1;
        bool on = true;
        bool newComments = comments;
        // A "-" turns off every later flag letter, so "(?i-x)" clears comments mode and "(?-x)"
        // does too.
        while (end < n && QStringLiteral("ismwx-").contains(pattern.at(end))) {
            if (pattern.at(end) == u'-')
                on = false;
            else if (pattern.at(end) == u'x')
                newComments = on;
            ++end;
        }
        // A bare flag group like "(?x)" switches the mode for the rest of the enclosing group and
        // is copied as is.
        if (at(end) == u')') {
            comments = newComments;
            out += QStringView(pattern).mid(i, end + 1 - i);
            i = end + 1;
            continue;
        }
        // Every other "(?" form opens a group that captures nothing; its closing ")" restores the
        // mode saved here.
        commentsStack.append(comments);
        // "(?x:" switches the mode only inside it; "(?:" with no letters keeps the mode.
        if (at(end) == u':' && end > mark + 1)
            comments = newComments;
        // Only "(?" is copied; the flag letters and ":" that follow are copied one by one by the
        // main loop.
        out += QStringView(pattern).mid(i, mark + 1 - i);
        i = mark + 1;
    }
    return result;
}

QString cacheKey(const QString &pattern, quint64 options)
{
    // "a+" with options 1 becomes "a+/1"; the options are a number after the last "/", so two
    // different inputs never share a key.
    return pattern + u'/' + QString::number(options);
}

struct Cache {
    QMutex mutex;
    QHash<QString, QVRegex> entries;
};

Cache &cache()
{
    // A function-local static is built once, on first use, in a thread-safe way.
    static Cache s_cache;
    return s_cache;
}

// "" that is not null: a group that took no part reads as "", an unknown name as null.
QString nonNullEmpty()
{
    // QStringLiteral("") gives an empty string that isNull reports as false, unlike QString().
    return QStringLiteral("");
}

std::shared_ptr<const QVRegex::Data> emptyData()
{
    // Default-constructed expressions share this one Data, which has no compiled pattern, so they
    // are invalid and match nothing.
    static const std::shared_ptr<const QVRegex::Data> s_empty = std::make_shared<QVRegex::Data>();
    return s_empty;
}

} // namespace

// Nothing in this file removes cache entries, so every distinct pattern and option pair stays for
// the life of the process.
QVRegex QVRegex::regexWithPattern(const QString &pattern, quint64 options, bool useCache)
{
    if (!useCache)
        return QVRegex(pattern, options);
    const QString key = cacheKey(pattern, options);
    Cache &c = cache();
    {
        QMutexLocker locker(&c.mutex);
        const auto found = c.entries.constFind(key);
        // The copy returned shares the cached Data.
        if (found != c.entries.constEnd())
            return *found;
    }
    // Compile outside the lock; two threads missing at once each build one, the later store wins.
    QVRegex regex(pattern, options);
    QMutexLocker locker(&c.mutex);
    c.entries.insert(key, regex);
    return regex;
}

QVRegex::QVRegex() : m_d(emptyData()) {}

QVRegex::QVRegex(const QString &pattern, quint64 options)
{
    auto d = std::make_shared<Data>();
    d->pattern = pattern;
    d->options = options;
    ScanResult scanned = scan(pattern, options);
    for (const NamedGroup &group : std::as_const(scanned.namedGroups)) {
        // A name declared twice reports an assertion failure, but construction goes on.
        if (d->groupNameMappings.contains(group.name))
            qv::assertionFailed(QStringLiteral("Only define once!"), __FILE__, __LINE__, "configure",
                                "!self->_groupNameMappings[label]");
        d->groupNameMappings.insert(group.name, group.number); // the later declaration wins
    }
    d->plainPattern = std::move(scanned.plainPattern);
    QString error;
    d->compiled = compile(d->plainPattern, options, &error);
    // A pattern that does not compile still yields an object: isValid is false, groupCount is 0
    // and enumeration reports nothing.
    if (!d->compiled) {
        qv::assertionFailed(QStringLiteral("Assertion"), __FILE__, __LINE__, "configure", "!!(_regex)");
        QVLogWarn(QStringLiteral("Regular expression %1 does not compile: %2").arg(pattern, error));
    }
    m_d = std::move(d);
}

const QString &QVRegex::pattern() const
{
    return m_d->pattern;
}

quint64 QVRegex::options() const
{
    return m_d->options;
}

const QMap<QString, int> &QVRegex::groupNameMappings() const
{
    return m_d->groupNameMappings;
}

const QString &QVRegex::plainPattern() const
{
    return m_d->plainPattern;
}

bool QVRegex::isValid() const
{
    return m_d->compiled != nullptr;
}

// ICU gives the group count only through a matcher, so one is built and discarded on each call.
int QVRegex::groupCount() const
{
    if (!m_d->compiled)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_d->compiled->matcher(status));
    return U_SUCCESS(status) ? matcher->groupCount() : 0;
}

void QVRegex::enumerateMatchesInString(const QString &text, quint32 matchingOptions,
                                       const std::function<void(const QVRegexMatch &, bool *)> &block) const
{
    if (!m_d->compiled)
        return;
    const QString kept = text; // the matches keep the text; the ICU view below points into this copy
    const icu::UnicodeString input = qv::icuView(kept);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_d->compiled->matcher(input, status));
    if (U_FAILURE(status))
        return;
    if (m_d->options & TimeLimited)
        matcher->setTimeLimit(kTimeLimitSteps, status);
    const int32_t groups = matcher->groupCount();
    int32_t expectedStart = 0;
    // The guard runs on every way out of the function, including anchored and caller stops, and
    // warns only after a time-out.
    auto reportTimeOut = qScopeGuard([&] {
        if (status == U_REGEX_TIME_OUT)
            QVLogWarn(QStringLiteral("Regular expression %1 gave up: it takes too long on a text of %2 characters")
                          .arg(m_d->pattern.left(200))
                          .arg(text.size()));
    });
    // On a time-out find returns false and sets status, which ends the loop and triggers the
    // warning.
    while (matcher->find(status) && U_SUCCESS(status)) {
        QList<QVRegexMatch::Range> ranges;
        ranges.reserve(groups + 1);
        for (int32_t g = 0; g <= groups; ++g) {
            const int32_t start = matcher->start(g, status);
            const int32_t end = matcher->end(g, status);
            // A group that took no part has start -1 and is stored as a default Range. Offsets are
            // UTF-16 positions, as QString indices are.
            ranges.append(start < 0 ? QVRegexMatch::Range{} : QVRegexMatch::Range{start, end - start});
        }
        // With Anchored, each match must start where the previous one ended, the first at 0. For
        // pattern "a", the text "aab" gives matches at 0 and 1, while "aba" stops at its second
        // match, which starts at 2, not 1.
        if ((matchingOptions & Anchored) && ranges.first().start != expectedStart)
            return;
        expectedStart = int32_t(ranges.first().start + ranges.first().length);
        bool stop = false;
        block(QVRegexMatch(*this, kept, std::move(ranges)), &stop);
        if (stop)
            return;
    }
}

void QVRegex::enumerateMatchesInString(const QString &text,
                                       const std::function<void(const QVRegexMatch &, bool *)> &block) const
{
    enumerateMatchesInString(text, 0, block);
}

QStringList QVRegex::allStringMatchesinString(const QString &text) const
{
    QStringList result;
    // The block never sets stop, so every match is collected.
    enumerateMatchesInString(text, [&](const QVRegexMatch &match, bool *) { result.append(match.stringValue()); });
    return result;
}

QList<QVRegexMatch> QVRegex::allRegexgMatchesinString(const QString &text) const
{
    QList<QVRegexMatch> result;
    enumerateMatchesInString(text, [&](const QVRegexMatch &match, bool *) { result.append(match); });
    return result;
}

QVRegexMatch QVRegex::firstMatchInString(const QString &text) const
{
    QVRegexMatch first;
    enumerateMatchesInString(text, [&](const QVRegexMatch &match, bool *stop) {
        // Stops at the first match; without one, a default QVRegexMatch comes back.
        first = match;
        *stop = true;
    });
    return first;
}

// Renames every declaration "qvgroupK" (K its position in the pattern), lets ICU number the named
// groups itself, and compares each of our names with ICU's number for its last declaration. On the
// first difference it returns false and, if asked, a reason.
bool QVRegex::groupNumbersAgreeWithEngine(const QString &pattern, quint64 options, QString *detail)
{
    auto fail = [detail](const QString &why) {
        if (detail)
            *detail = why;
        return false;
    };
    const QVRegex ours(pattern, options);
    if (!ours.isValid())
        return fail(QStringLiteral("the pattern does not compile"));
    // Give every declaration a unique name ICU accepts and let ICU number the groups itself. The declarations
    // are found by a plain search of their own, not by the scanner under test.
    const bool comments = options & AllowCommentsAndWhitespace;
    static const QRegularExpression s_plain(QStringLiteral("\\(\\?<([\\p{L}\\p{N}_-]+)>"));
    // The comments-mode form allows blanks and "#" comments between "(", "?", "<", the name and
    // ">".
    static const QRegularExpression s_spaced(QStringLiteral(
        "\\((?:\\s|#[^\\n\\r]*)*\\?(?:\\s|#[^\\n\\r]*)*<(?:\\s|#[^\\n\\r]*)*([\\p{L}\\p{N}_-]+)(?:\\s|#[^\\n\\r]*)*>"));
    struct Declaration {
        QString name;
        qsizetype start;
        qsizetype length;
    };
    QList<Declaration> declarations;
    auto found = (comments ? s_spaced : s_plain).globalMatch(pattern);
    while (found.hasNext()) {
        const QRegularExpressionMatch match = found.next();
        qsizetype backslashes = 0;
        for (qsizetype k = match.capturedStart(0) - 1; k >= 0 && pattern.at(k) == u'\\'; --k)
            ++backslashes;
        // An odd run of backslashes escapes the "(": "\(?<x>" is literal text, while "\\(?<x>" is
        // a backslash followed by a real group.
        if (backslashes % 2 == 0)
            declarations.append({match.captured(1), match.capturedStart(1), match.capturedLength(1)});
    }
    QString native = pattern;
    QHash<QString, QString> lastNativeName;
    // Working from the last declaration back keeps the earlier offsets valid. The first insert for
    // a name comes from its last declaration, matching the constructor's mapping.
    for (qsizetype k = declarations.size() - 1; k >= 0; --k) {
        const Declaration &declaration = declarations.at(k);
        const QString name = QStringLiteral("qvgroup%1").arg(k);
        native.replace(declaration.start, declaration.length, name);
        if (!lastNativeName.contains(declaration.name))
            lastNativeName.insert(declaration.name, name);
    }
    // A difference here means the two searches disagree on which names are declared.
    if (lastNativeName.size() != ours.groupNameMappings().size())
        return fail(QStringLiteral("named groups differ: %1 found, %2 mapped")
                        .arg(lastNativeName.size())
                        .arg(ours.groupNameMappings().size()));
    QString error;
    const std::unique_ptr<icu::RegexPattern> compiled = compile(native, options, &error);
    if (!compiled)
        return fail(QStringLiteral("ICU refuses the named form: %1").arg(error));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(status));
    // Our count comes from ICU on the stripped pattern, so this compares the two compilations.
    if (U_FAILURE(status) || matcher->groupCount() != ours.groupCount())
        return fail(QStringLiteral("group counts differ"));
    for (auto it = ours.groupNameMappings().constBegin(); it != ours.groupNameMappings().constEnd(); ++it) {
        status = U_ZERO_ERROR;
        if (!lastNativeName.contains(it.key()))
            return fail(QStringLiteral("group \"%1\" is not declared where ICU sees it").arg(it.key()));
        const QByteArray nativeName = lastNativeName.value(it.key()).toLatin1();
        // A length of -1 makes ICU read the name up to its terminating NUL.
        const int32_t number = compiled->groupNumberFromName(nativeName.constData(), -1, status);
        if (U_FAILURE(status) || number != it.value())
            return fail(QStringLiteral("group \"%1\": ours %2, ICU %3").arg(it.key()).arg(it.value()).arg(number));
    }
    return true;
}

QVRegexMatch::QVRegexMatch(const QVRegex &regex, const QString &text, QList<Range> ranges)
    : m_regex(regex), m_text(text), m_ranges(std::move(ranges))
{
}

QVRegexMatch::Range QVRegexMatch::rangeAt(qsizetype index) const
{
    // An index outside the groups gives a default Range.
    return index >= 0 && index < m_ranges.size() ? m_ranges.at(index) : Range{};
}

QString QVRegexMatch::inStringAt(qsizetype index) const
{
    // Null only for an index outside the groups; a group that took no part or matched nothing
    // reads as a non-null "".
    if (index < 0 || index >= m_ranges.size())
        return QString();
    const Range range = m_ranges.at(index);
    if (!range.isFound() || range.length == 0)
        return nonNullEmpty();
    return m_text.mid(range.start, range.length);
}

QStringList QVRegexMatch::groupsInString() const
{
    QStringList groups;
    groups.reserve(m_ranges.size());
    for (qsizetype index = 0; index < m_ranges.size(); ++index)
        groups.append(inStringAt(index));
    return groups;
}

QString QVRegexMatch::stringForGroupName(const QString &name) const
{
    const auto found = m_regex.groupNameMappings().constFind(name);
    if (found == m_regex.groupNameMappings().constEnd())
        return QString();
    // A mapped number beyond this match's ranges would give null here; it becomes "", so a known
    // name never reads as null.
    const QString text = inStringAt(*found);
    return text.isNull() ? nonNullEmpty() : text;
}

// Exposes the option-to-ICU flag translation; bits without a counterpart add no flag.
uint32_t QVRegex::engineFlags(quint64 options)
{
    return icuFlags(options);
}
