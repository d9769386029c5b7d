#pragma once
// QVRegex: a regular expression whose groups may be named ("(?<name>…)") and read back by name from each
// match (QVRegexMatch). Matching is ICU's, everywhere in the program: the recognisers rely on its Unicode
// white space, CR line ends, full case folding and "\uXXXX" escapes. Names are mapped to group numbers here
// and removed before compiling, so names ICU would refuse ("0-DAY", "due-date") work too.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QVRegexMatch;

class QVRegex {
public:
    // The engine's option bits, one to one with the platform values the program uses.
    enum Option : quint64 {
        CaseInsensitive = 1,
        AllowCommentsAndWhitespace = 2,
        IgnoreMetacharacters = 4,
        DotMatchesLineSeparators = 8,
        AnchorsMatchLines = 16,
        UseUnixLineSeparators = 32,
        UseUnicodeWordBoundaries = 64,
        // Ours, not the engine's: each match gives up (found nothing, logged) when it backtracks too long.
        // For patterns typed by users (search, rules), which may run in exponential time.
        TimeLimited = quint64(1) << 32,
    };
    // Matching options of the enumeration. Anchored: each match must start where the previous one ended
    // (the first at the start of the text).
    enum MatchingOption : quint32 { Anchored = 4 };

    static constexpr quint64 kDefaultOptions = CaseInsensitive | AllowCommentsAndWhitespace | AnchorsMatchLines; // 19

    // The engine's own flag bits for our option bits (the values differ); for callers that drive ICU directly.
    static uint32_t engineFlags(quint64 options);

    // Shared expression from the process-wide cache (key "pattern/options") when `cache` is true, else a new one.
    static QVRegex regexWithPattern(const QString &pattern, quint64 options, bool cache);

    QVRegex(); // an empty, invalid expression that finds nothing
    explicit QVRegex(const QString &pattern, quint64 options = kDefaultOptions);
    QVRegex(const QVRegex &) = default;
    QVRegex &operator=(const QVRegex &) = default;

    const QString &pattern() const;
    quint64 options() const;
    // Name → group number; empty when the pattern names no group.
    const QMap<QString, int> &groupNameMappings() const;
    // The pattern without its names, as handed to the engine.
    const QString &plainPattern() const;
    // False when the pattern did not compile: such an expression finds nothing.
    bool isValid() const;
    // Number of capturing groups of the compiled pattern (0 when invalid).
    int groupCount() const;
    // Same underlying expression (copies and cache hits share one).
    bool isSameAs(const QVRegex &other) const { return m_d == other.m_d; }

    // The spellings of these two follow the program's established names.
    QStringList allStringMatchesinString(const QString &text) const;
    QList<QVRegexMatch> allRegexgMatchesinString(const QString &text) const;

    // Calls `block` for every match in order; setting *stop ends the enumeration.
    void enumerateMatchesInString(const QString &text, quint32 matchingOptions,
                                  const std::function<void(const QVRegexMatch &match, bool *stop)> &block) const;
    void enumerateMatchesInString(const QString &text,
                                  const std::function<void(const QVRegexMatch &match, bool *stop)> &block) const;

    // First match, if any (isValid() false on the answer when none).
    QVRegexMatch firstMatchInString(const QString &text) const;

    // Developer check used by tests of every pattern in the program: compiles the pattern with its names
    // turned into names ICU accepts and compares ICU's own group numbers with ours. False with a reason
    // in `detail` when they differ or the pattern does not compile.
    static bool groupNumbersAgreeWithEngine(const QString &pattern, quint64 options, QString *detail = nullptr);

    struct Data;

private:
    friend class RegexProbe;
    std::shared_ptr<const Data> m_d;
};

// One match of a QVRegex: the searched text and one range per group (index 0 the whole match),
// in UTF-16 units like QString. A group that took no part has start -1.
class QVRegexMatch {
public:
    struct Range {
        qsizetype start = -1;
        qsizetype length = 0;
        bool isFound() const { return start >= 0; }
    };

    QVRegexMatch() = default; // an empty holder: no match
    QVRegexMatch(const QVRegex &regex, const QString &text, QList<Range> ranges);

    bool isValid() const { return !m_ranges.isEmpty(); }
    const QVRegex &regex() const { return m_regex; }
    const QString &text() const { return m_text; }
    const QList<Range> &ranges() const { return m_ranges; }
    qsizetype numberOfRanges() const { return m_ranges.size(); }
    Range rangeAt(qsizetype index) const;

    // Text of group `index`: a null QString when there is no such group, "" (not null) when the group took
    // no part in this match.
    QString inStringAt(qsizetype index) const;
    // Text of the named group: a null QString when the expression has no group of that name, "" (not null)
    // when the group took no part in this match.
    QString stringForGroupName(const QString &name) const;
    QString operator[](const QString &name) const { return stringForGroupName(name); }
    // Text of the whole match.
    QString stringValue() const { return inStringAt(0); }
    // inStringAt() of every range: the whole match first, then each group, "" for one that took no part.
    QStringList groupsInString() const;

private:
    QVRegex m_regex;
    QString m_text;
    QList<Range> m_ranges;
};
