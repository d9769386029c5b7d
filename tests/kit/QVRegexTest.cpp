/*
 * Checks QVRegex, which compiles patterns with named groups, reports each name's group number and
 * a plain pattern without the names, and matches text through ICU. A table of tricky patterns runs
 * through the wrapper, and each row compares its numbers with the expected ones, with the
 * wrapper's own agreement check and, for ASCII names, with ICU compiling the same text. Further
 * tests cover reading groups by name, the time limit, logging of bad or duplicate patterns, the
 * shared cache, threads and UTF-16 ranges. The last test pulls the string literals out of the
 * program's own sources with a small C++ lexer and runs the agreement check on every literal that
 * declares a named group. LogCapture swaps the global log sink and keeps the lines in one list
 * shared by the whole file.
 */
#include "kit/QVRegex.h"
#include "kit/Log.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <thread>

#include <gtest/gtest.h>
#include <unicode/regex.h>

namespace {

// One table row. name becomes the gtest parameter name. options holds QVRegex option bits.
// expected maps each group name to its number. plain is the pattern with the names removed, or a
// null QString when the row does not check it.
struct GroupCase {
    const char *name;
    QString pattern;
    quint64 options;
    QMap<QString, int> expected;
    QString plain;
};

// gtest finds this overload by argument-dependent lookup, so a failing row prints just its name
// instead of a byte dump of the struct.
void PrintTo(const GroupCase &c, std::ostream *os)
{
    *os << c.name;
}

// ICU's own number for a name, compiling the pattern with its names as they stand (legal names only).
int icuGroupNumber(const QString &pattern, quint64 icuFlags, const QString &name)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    // QString already stores UTF-16, so its buffer goes to ICU as char16_t units with an explicit
    // length, and no conversion or terminator is needed.
    const icu::UnicodeString source(reinterpret_cast<const char16_t *>(pattern.utf16()), int32_t(pattern.size()));
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(source, uint32_t(icuFlags), parseError, status));
    // -100 marks a pattern ICU rejects. Expected numbers are always positive, so the caller's
    // EXPECT_EQ fails with a value that stands out from -1 (name unknown).
    if (U_FAILURE(status))
        return -100;
    const QByteArray utf8 = name.toUtf8();
    // Length -1 means the name is NUL-terminated, which constData of a QByteArray guarantees. An
    // unknown name sets a failure status and comes back as -1.
    const int32_t number = compiled->groupNumberFromName(utf8.constData(), -1, status);
    return U_FAILURE(status) ? -1 : number;
}

// Accepts only a non-empty run of ASCII letters and digits that starts with a letter: "year" and
// "m2" pass, while "due-date", "0-DAY" and any name with é do not. Names that fail are still
// covered by groupNumbersAgreeWithEngine.
bool isIcuLegalName(const QString &name)
{
    if (name.isEmpty() || !(name.at(0).isLetter() && name.at(0).unicode() < 128))
        return false;
    for (QChar c : name) {
        if (c.unicode() >= 128 || !c.isLetterOrNumber())
            return false;
    }
    return true;
}

// Shared by every LogCapture. It is cleared when one is created, so it holds only lines logged
// since then.
QStringList s_regexLines;
void captureRegexLog(qv::log::Level, const char *, const QString &message)
{
    s_regexLines.append(message);
}

// For its lifetime, routes all log output into s_regexLines. It must be created before the code
// whose messages a test checks, and on destruction it sets the sink back to nullptr.
struct LogCapture {
    LogCapture()
    {
        s_regexLines.clear();
        qv::log::setSink(&captureRegexLog);
    }
    ~LogCapture() { qv::log::setSink(nullptr); }
    // Substring search over every captured line, so a test can look for a fragment such as "gave
    // up" without knowing the whole message.
    bool contains(const QString &text) const
    {
        for (const QString &line : std::as_const(s_regexLines)) {
            if (line.contains(text))
                return true;
        }
        return false;
    }
};

} // namespace

// Parameterized over GroupCase: each row of the table below becomes one test instance.
class RegexGroupNumbers : public testing::TestWithParam<GroupCase> {};

// Every row: our numbers, the plain pattern, and agreement with ICU's numbering of the same pattern.
TEST_P(RegexGroupNumbers, MapsNamesToIcuGroupNumbers)
{
    const GroupCase &c = GetParam();
    const QVRegex regex(c.pattern, c.options);
    // ASSERT ends the row here, because the mapping and ICU checks mean nothing for a pattern that
    // did not compile.
    ASSERT_TRUE(regex.isValid()) << c.pattern.toStdString();
    EXPECT_EQ(regex.groupNameMappings(), c.expected);
    // A null plain means the row does not pin the stripped pattern. Rows that leave it null still
    // check names and numbers.
    if (!c.plain.isNull()) {
        EXPECT_EQ(regex.plainPattern(), c.plain);
    }
    QString detail;
    // When the check fails it writes a description into detail, and that description is streamed
    // into the failure message.
    EXPECT_TRUE(QVRegex::groupNumbersAgreeWithEngine(c.pattern, c.options, &detail)) << detail.toStdString();
    // Where ICU accepts the names as written, ask it directly too.
    quint64 icuFlags = 0;
    // Only these three option bits are turned into ICU flags. Any other bit in c.options reaches
    // icuGroupNumber as nothing.
    if (c.options & QVRegex::CaseInsensitive)
        icuFlags |= UREGEX_CASE_INSENSITIVE;
    if (c.options & QVRegex::AllowCommentsAndWhitespace)
        icuFlags |= UREGEX_COMMENTS;
    if (c.options & QVRegex::AnchorsMatchLines)
        icuFlags |= UREGEX_MULTILINE;
    // Names such as "x" or "year" are asked of ICU directly. "due-date" and "0-DAY" rely on the
    // agreement check alone.
    for (auto it = c.expected.constBegin(); it != c.expected.constEnd(); ++it) {
        if (isIcuLegalName(it.key())) {
            EXPECT_EQ(icuGroupNumber(c.pattern, icuFlags, it.key()), it.value()) << it.key().toStdString();
        }
    }
}

// The lambda names each instance after its row, for example year_month. gtest requires these names
// to be unique and made only of letters, digits and underscores, so new rows must follow that.
INSTANTIATE_TEST_SUITE_P(
    Table, RegexGroupNumbers,
    testing::Values(
        GroupCase{"year_month",
                  QStringLiteral(R"((?<year>\d{4})-(?<month>\d{2}))"),
                  0,
                  {{QStringLiteral("year"), 1}, {QStringLiteral("month"), 2}},
                  QStringLiteral(R"((\d{4})-(\d{2}))")},
        GroupCase{"non_capturing_not_counted",
                  QStringLiteral("(a)(?:b)(?<x>c)"),
                  0,
                  {{QStringLiteral("x"), 2}},
                  QStringLiteral("(a)(?:b)(c)")},
        GroupCase{"unnamed_between_named",
                  QStringLiteral("(a)(?<x>b)(c)(?<y>d)"),
                  19,
                  {{QStringLiteral("x"), 2}, {QStringLiteral("y"), 4}},
                  QString()},
        GroupCase{"escaped_parenthesis",
                  QStringLiteral(R"(\((?<x>a)\))"),
                  0,
                  {{QStringLiteral("x"), 1}},
                  QStringLiteral(R"(\((a)\))")},
        GroupCase{"parenthesis_in_class", QStringLiteral("[(](?<x>a)"), 0, {{QStringLiteral("x"), 1}}, QString()},
        GroupCase{"nested_class", QStringLiteral("[[a-z]&&[^(]](?<x>a)"), 0, {{QStringLiteral("x"), 1}}, QString()},
        GroupCase{"escape_in_class", QStringLiteral(R"([\](]+(?<x>a))"), 0, {{QStringLiteral("x"), 1}}, QString()},
        GroupCase{"quoted_text", QStringLiteral(R"(\Q((\E(?<x>a))"), 0, {{QStringLiteral("x"), 1}}, QString()},
        GroupCase{"look_around_and_atomic",
                  QStringLiteral("(?=a)(?!b)(?<=c)(?<!d)(?>e)(?<x>a)"),
                  0,
                  {{QStringLiteral("x"), 1}},
                  QString()},
        GroupCase{"inline_comment", QStringLiteral("(?#(skip)(?<x>a)"), 0, {{QStringLiteral("x"), 1}}, QString()},
        GroupCase{
            "comments_mode", QStringLiteral("a # ( not a group\n(?<x>b)"), 19, {{QStringLiteral("x"), 1}}, QString()},
        GroupCase{
            "comment_inside_class", QStringLiteral("[a#](\n(c)](?<x>b)"), 2, {{QStringLiteral("x"), 1}}, QString()},
        GroupCase{"hash_is_literal_without_comments",
                  QStringLiteral("a#(b)\n(?<x>c)"),
                  0,
                  {{QStringLiteral("x"), 2}},
                  QString()},
        GroupCase{"inline_flag_switches_comments",
                  QStringLiteral("(?x) # (\n(?<x>c)"),
                  0,
                  {{QStringLiteral("x"), 1}},
                  QString()},
        GroupCase{"comments_mode_blank_before_question_mark",
                  QStringLiteral("( ?:a)(?<x>b)"),
                  2,
                  {{QStringLiteral("x"), 1}},
                  QStringLiteral("( ?:a)(b)")},
        GroupCase{"comments_mode_blanks_inside_a_named_group",
                  QStringLiteral("( ?< x # the name\n >a)(b)"),
                  2,
                  {{QStringLiteral("x"), 1}},
                  QStringLiteral("(a)(b)")},
        GroupCase{"blank_before_question_mark_without_comments",
                  QStringLiteral("( ?:a)(?<x>b)"),
                  0,
                  {{QStringLiteral("x"), 2}},
                  QStringLiteral("( ?:a)(b)")},
        GroupCase{"flag_group_with_colon", QStringLiteral("(?i:a)(?<x>b)"), 0, {{QStringLiteral("x"), 1}}, QString()},
        GroupCase{"name_with_hyphen",
                  QStringLiteral(R"((?<due-date>\d+)/(?<0-DAY>\d))"),
                  19,
                  {{QStringLiteral("due-date"), 1}, {QStringLiteral("0-DAY"), 2}},
                  QStringLiteral(R"((\d+)/(\d))")},
        GroupCase{"nested_named",
                  QStringLiteral("(?<outer>a(?<inner>b)c)"),
                  0,
                  {{QStringLiteral("outer"), 1}, {QStringLiteral("inner"), 2}},
                  QStringLiteral("(a(b)c)")}),
    [](const testing::TestParamInfo<GroupCase> &info) { return std::string(info.param.name); });

TEST(QVRegex, TimeLimitedPatternGivesUpInsteadOfRunningForEver)
{
    // "(a+)+$" backtracks exponentially: on 33 characters it ran for ever.
    LogCapture log;
    const QVRegex typed(QStringLiteral("(a+)+$"), QVRegex::TimeLimited);
    ASSERT_TRUE(typed.isValid());
    // 33 a's followed by '!' force the failing search. With TimeLimited it must end without a
    // match and log a line containing "gave up" instead of hanging.
    EXPECT_FALSE(typed.firstMatchInString(QString(33, QLatin1Char('a')) + QLatin1Char('!')).isValid());
    EXPECT_TRUE(log.contains(QStringLiteral("gave up")));
    // The same expression still finds "aaa" in "baaa" afterwards, so giving up on one search
    // leaves the object usable.
    EXPECT_EQ(typed.firstMatchInString(QStringLiteral("baaa")).stringValue(), QStringLiteral("aaa"));
}

TEST(QVRegex, ReadsGroupsByName)
{
    const QVRegex regex(QStringLiteral(R"((?<year>\d{4})-(?<month>\d{2}))"));
    // Subscripting by name returns that group's text. stringValue is the whole match.
    const QVRegexMatch match = regex.firstMatchInString(QStringLiteral("2017-05"));
    ASSERT_TRUE(match.isValid());
    EXPECT_EQ(match[QStringLiteral("year")], QStringLiteral("2017"));
    EXPECT_EQ(match[QStringLiteral("month")], QStringLiteral("05"));
    EXPECT_EQ(match.stringValue(), QStringLiteral("2017-05"));
}

TEST(QVRegex, GroupOutsideTheMatchIsEmptyAndUnknownNameIsNull)
{
    // Only one branch can take part. On "b", group x (range 1) stays unmatched and y (range 2)
    // holds "b".
    const QVRegex regex(QStringLiteral("(?<x>a)|(?<y>b)"));
    const QVRegexMatch match = regex.firstMatchInString(QStringLiteral("b"));
    // A known but unmatched group reads as empty and not null. The unknown name z reads as null,
    // so callers can tell "did not take part" from "no such group".
    const QString x = match[QStringLiteral("x")];
    EXPECT_FALSE(x.isNull());
    EXPECT_TRUE(x.isEmpty());
    EXPECT_EQ(match[QStringLiteral("y")], QStringLiteral("b"));
    EXPECT_TRUE(match[QStringLiteral("z")].isNull());
    EXPECT_FALSE(match.rangeAt(1).isFound());
    // With ranges 0 to 2 here, index 7 and numberOfRanges are both out of range and give null
    // instead of failing.
    EXPECT_TRUE(match.inStringAt(7).isNull());
    EXPECT_TRUE(match.inStringAt(match.numberOfRanges()).isNull());
    // Every range in order, the group that took no part as "" (not left out, so indexes stay aligned).
    const QStringList groups = match.groupsInString();
    EXPECT_EQ(groups, (QStringList{QStringLiteral("b"), QString(), QStringLiteral("b")}));
    // QStringList equality treats null and empty as equal, so this line separately checks that the
    // gap is empty rather than null.
    EXPECT_FALSE(groups.at(1).isNull());
}

TEST(QVRegex, PatternWithoutNames)
{
    const QVRegex regex(QStringLiteral(R"((\d+))"));
    // A pattern without names leaves the mapping empty. Any name then reads as null, and numbered
    // access still works.
    EXPECT_TRUE(regex.groupNameMappings().isEmpty());
    const QVRegexMatch match = regex.firstMatchInString(QStringLiteral("a 42"));
    EXPECT_TRUE(match[QStringLiteral("x")].isNull());
    EXPECT_EQ(match.inStringAt(1), QStringLiteral("42"));
}

TEST(QVRegex, DuplicateNameLogsAndLaterWins)
{
    LogCapture log;
    // Both groups are named a. The test expects one log line with the message and one with the
    // failed condition's text, and the later group, number 2, keeps the name.
    const QVRegex regex(QStringLiteral("(?<a>x)(?<a>y)"));
    EXPECT_TRUE(log.contains(QStringLiteral("Only define once!")));
    EXPECT_TRUE(log.contains(QStringLiteral("!self->_groupNameMappings[label]")));
    EXPECT_EQ(regex.groupNameMappings().value(QStringLiteral("a")), 2);
    // On "xy" the name therefore reads "y", the text of the second group.
    EXPECT_EQ(regex.firstMatchInString(QStringLiteral("xy"))[QStringLiteral("a")], QStringLiteral("y"));
}

TEST(QVRegex, InvalidPatternFindsNothing)
{
    LogCapture log;
    // The missing closing parenthesis makes compilation fail, and the failed condition is expected
    // in the log.
    const QVRegex regex(QStringLiteral("(?<x>a"));
    EXPECT_TRUE(log.contains(QStringLiteral("!!(_regex)")));
    EXPECT_FALSE(regex.isValid());
    // Every way of searching an invalid expression returns nothing and never calls the callback. A
    // default-constructed QVRegex counts as invalid too.
    EXPECT_TRUE(regex.allStringMatchesinString(QStringLiteral("aaa")).isEmpty());
    EXPECT_TRUE(regex.allRegexgMatchesinString(QStringLiteral("aaa")).isEmpty());
    bool called = false;
    regex.enumerateMatchesInString(QStringLiteral("aaa"), [&](const QVRegexMatch &, bool *) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_FALSE(QVRegex().isValid());
}

TEST(QVRegex, CacheSharesByPatternAndOptions)
{
    const QString pattern = QStringLiteral(R"((?<n>\d+))");
    // isSameAs is expected to hold only when the pattern, the option bits and the third argument
    // all match. Changing the options from 19 to 1, or the boolean to false, must give a different
    // object.
    const QVRegex first = QVRegex::regexWithPattern(pattern, 19, true);
    EXPECT_TRUE(first.isSameAs(QVRegex::regexWithPattern(pattern, 19, true)));
    EXPECT_FALSE(first.isSameAs(QVRegex::regexWithPattern(pattern, 1, true)));
    EXPECT_FALSE(first.isSameAs(QVRegex::regexWithPattern(pattern, 19, false)));
    // An invalid pattern is cached as well and stays invalid.
    const QVRegex bad = QVRegex::regexWithPattern(QStringLiteral("("), 0, true);
    EXPECT_TRUE(bad.isSameAs(QVRegex::regexWithPattern(QStringLiteral("("), 0, true)));
    EXPECT_FALSE(bad.isValid());
}

// The receipt finders rely on ICU's reading of Unicode text; QRegularExpression differs in every row.
TEST(QVRegex, IcuBehaviourTheFindersRelyOn)
{
    EXPECT_EQ(QVRegex(QStringLiteral(R"(1\s2)"), 0).allStringMatchesinString(QStringLiteral("1\u00a02")).size(), 1);
    EXPECT_EQ(QVRegex(QStringLiteral("STRASSE"), 1).allStringMatchesinString(QStringLiteral("Hauptstraße")).size(), 1);
    EXPECT_EQ(QVRegex(QStringLiteral("^b$"), 16).allStringMatchesinString(QStringLiteral("a\rb\rc")),
              QStringList{QStringLiteral("b")});
    // Same pattern and input, different options. With 0 the dot does not cross the lone CR, and
    // with 8 it does, giving one match.
    EXPECT_TRUE(QVRegex(QStringLiteral("a.b"), 0).allStringMatchesinString(QStringLiteral("a\rb")).isEmpty());
    EXPECT_EQ(QVRegex(QStringLiteral("a.b"), 8).allStringMatchesinString(QStringLiteral("a\rb")).size(), 1);
    EXPECT_EQ(QVRegex(QStringLiteral(R"(caf\u00e9)"), 0).allStringMatchesinString(QStringLiteral("café")).size(), 1);
    EXPECT_EQ(QVRegex(QStringLiteral("a b"), 2).allStringMatchesinString(QStringLiteral("ab")).size(), 1);
    // "a.b(" would not compile as a pattern, so its one match in "xa.b(" shows that option 4 takes
    // the text literally.
    EXPECT_EQ(QVRegex(QStringLiteral("a.b("), 4).allStringMatchesinString(QStringLiteral("xa.b(")).size(), 1);
}

TEST(QVRegex, RangesAreUtf16Units)
{
    // The emoji is a surrogate pair of two UTF-16 units. After it and the blank, "12" starts at
    // unit 3, not at 2 as counted in code points.
    const QString text = QStringLiteral("😀 12");
    const QVRegexMatch match = QVRegex(QStringLiteral(R"((?<n>\d+))"), 0).firstMatchInString(text);
    EXPECT_EQ(match.rangeAt(1).start, 3);
    EXPECT_EQ(match.rangeAt(1).length, 2);
    // Using range 0 with QString::mid shows that ranges index straight into the QString.
    EXPECT_EQ(text.mid(match.rangeAt(0).start, match.rangeAt(0).length), QStringLiteral("12"));
}

TEST(QVRegex, EnumerationStopsAndAnchors)
{
    const QVRegex regex(QStringLiteral(R"(\d)"), 0);
    QStringList seen;
    // Setting *stop on the second call ends the enumeration, so "3" is never reported.
    regex.enumerateMatchesInString(QStringLiteral("1 2 3"), [&](const QVRegexMatch &match, bool *stop) {
        seen.append(match.stringValue());
        *stop = seen.size() == 2;
    });
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

    seen.clear();
    // Under Anchored the test expects only the adjacent digits "1" and "2", because the blank
    // before "3" breaks the chain. Without Anchored, all three digits are found.
    regex.enumerateMatchesInString(QStringLiteral("12 3"), QVRegex::Anchored,
                                   [&](const QVRegexMatch &match, bool *) { seen.append(match.stringValue()); });
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(regex.allStringMatchesinString(QStringLiteral("12 3")).size(), 3);
}

TEST(QVRegex, SharedExpressionAcrossThreads)
{
    // One cached expression is shared by four threads. Each must still count 4 words times 200
    // repetitions, which is 800 matches.
    const QVRegex regex = QVRegex::regexWithPattern(QStringLiteral(R"((?<word>\w+))"), 19, true);
    const QString text = QStringLiteral("alpha beta gamma delta ").repeated(200);
    qsizetype counts[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] { counts[t] = regex.allRegexgMatchesinString(text).size(); });
    for (std::thread &thread : threads)
        thread.join();
    for (qsizetype count : counts)
        EXPECT_EQ(count, 800);
}

namespace {

// The string literals of a C++ source, adjacent literals joined ("a" "b" is "ab"); comments skipped.
QStringList stringLiterals(const QString &source)
{
    QStringList literals;
    QString current;
    bool inLiteral = false; // `current` holds a literal that a following one may extend
    const qsizetype n = source.size();
    qsizetype i = 0;
    // Ends the pending run. Any character other than white space or a comment ends adjacent
    // joining, so "a" "b" gives "ab" while "a", "b" gives two entries.
    auto finish = [&] {
        if (inLiteral)
            literals.append(current);
        current.clear();
        inLiteral = false;
    };
    while (i < n) {
        const QChar c = source.at(i);
        // White space never calls finish. That is what lets literals separated by blanks or line
        // breaks join.
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // Line comments skip to the newline, or to the end when none is left. Like block comments,
        // they do not end a run of literals.
        if (source.mid(i, 2) == QStringLiteral("//")) {
            i = source.indexOf(u'\n', i);
            i = i < 0 ? n : i;
            continue;
        }
        if (source.mid(i, 2) == QStringLiteral("/*")) {
            i = source.indexOf(QStringLiteral("*/"), i);
            i = i < 0 ? n : i + 2;
            continue;
        }
        // Raw literal: the delimiter is the text between the quote and the first '('. For R"x(a)x"
        // it is )x" and the content is a. Content is taken verbatim, without escape handling.
        if (c == u'R' && source.mid(i + 1, 1) == QStringLiteral("\"")) {
            const qsizetype open = source.indexOf(u'(', i + 2);
            const QString delimiter = u')' + source.mid(i + 2, open - i - 2) + u'"';
            const qsizetype close = source.indexOf(delimiter, open);
            // An unterminated raw literal stops the scan. Literals gathered so far are still
            // returned, and the pending one is kept by the finish call after the loop.
            if (open < 0 || close < 0)
                break;
            current += source.mid(open + 1, close - open - 1);
            inLiteral = true;
            i = close + delimiter.size();
            continue;
        }
        // Ordinary literal: \n and \t are translated, and any other escaped character is kept
        // without its backslash. Source "\\d" therefore becomes \d, and an escaped quote becomes
        // ".
        if (c == u'"') {
            ++i;
            while (i < n && source.at(i) != u'"') {
                if (source.at(i) == u'\\' && i + 1 < n) {
                    const QChar e = source.at(i + 1);
                    current += e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e;
                    i += 2;
                } else {
                    current += source.at(i++);
                }
            }
            // Steps over the closing quote. An unterminated literal leaves i past n, which ends
            // the loop.
            ++i;
            inLiteral = true;
            continue;
        }
        // Character literals are skipped so that '"' is not taken as the start of a string. The
        // closing quote is searched from two past the opening one, or three for an escape such as
        // '\''.
        if (c == u'\'') {
            finish();
            i = source.indexOf(u'\'', i + (source.mid(i + 1, 1) == QStringLiteral("\\") ? 3 : 2)) + 1;
            // indexOf returning -1 makes i zero, which ends the scan.
            if (i <= 0)
                break;
            continue;
        }
        // Any other character, such as a comma or a parenthesis, ends the current run of literals.
        finish();
        ++i;
    }
    finish();
    return literals;
}

} // namespace

// Every pattern with named groups written in the program's sources: our numbers must be ICU's.
TEST(QVRegex, EveryNamedPatternOfTheProgramAgreesWithIcu)
{
    // Scans every top-level source folder except tests, build folders and hidden ones. This keeps
    // the invalid and duplicate-name patterns of the test tables out of the check.
    const QString root = testsupport::sourcePath(QStringLiteral("."));
    // Matches a named-group opener such as (?<due-date> and only decides which literals are
    // treated as patterns.
    const QVRegex declaration(QStringLiteral(R"(\(\?<[\w\-]+>)"), 0);
    int checked = 0;
    for (const QString &folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (folder == QStringLiteral("tests") || folder.startsWith(QStringLiteral("build")) || folder.startsWith(u'.'))
            continue;
        QDirIterator it(QDir(root).filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // Unreadable files are skipped. Each literal is a copy, so replacing %1 to %9 with x
            // below, turning (?<n>%1) into (?<n>x), leaves the list unchanged.
            for (QString pattern : stringLiterals(QString::fromUtf8(file.readAll()))) {
                if (declaration.allStringMatchesinString(pattern).isEmpty())
                    continue;
                // Placeholders of patterns put together at run time stand for plain text.
                for (int k = 1; k <= 9; ++k)
                    pattern.replace(QStringLiteral("%%1").arg(k), QStringLiteral("x"));
                // Each pattern is checked with no options and with kDefaultOptions, and checked
                // counts every such pair.
                for (quint64 options : {quint64(0), QVRegex::kDefaultOptions}) {
                    QString detail;
                    // A literal that only looks like a pattern may not compile, and that exact
                    // outcome is tolerated. Every other reported disagreement fails the test with
                    // file and pattern.
                    if (!QVRegex::groupNumbersAgreeWithEngine(pattern, options, &detail) &&
                        detail != QStringLiteral("the pattern does not compile"))
                        ADD_FAILURE() << file.fileName().toStdString() << ": " << pattern.toStdString() << ": "
                                      << detail.toStdString();
                    ++checked;
                }
            }
        }
    }
    // Guards against a wrong source root or an empty scan, which would otherwise pass without
    // checking anything.
    EXPECT_GT(checked, 0);
}
