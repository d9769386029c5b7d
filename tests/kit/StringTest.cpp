/*
 * Exercises the qv string helpers through table-driven rows, each under SCOPED_TRACE so a failure
 * names its row. Most tests call one helper per row and compare with a literal result. Helpers
 * that touch the outside world write into a QTemporaryDir or fetch from a local HTTP server. That
 * server answers on the test thread's event loop while each fetch waits on another thread. Two
 * tests run helpers from several threads at once and count results that differ from the
 * single-threaded answer.
 */
#include "kit/String.h"

#include "kit/Coercion.h"
#include "kit/QVRegex.h"

#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestValues.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <vector>

namespace {

// A row with one input and one expected output. name is shown by SCOPED_TRACE.
struct TextCase {
    const char *name;
    QString input;
    QString expected;
};

} // namespace

TEST(QVString, StripPassesInOrder)
{
    const std::vector<TextCase> cases = {
        {"empty", QString(), QString()},
        {"white space only", QStringLiteral(" \t\n\u00a0\u2028"), QString()},
        {"line and paragraph separators", QStringLiteral("\u2029abc\u2028"), QStringLiteral("abc")},
        {"object replacement, then blank, survives the blank", QStringLiteral("\ufffc a"), QStringLiteral(" a")},
        {"unassigned and non-character", QStringLiteral("\u0378\uffffabc\ufdd0"), QStringLiteral("abc")},
        {"emoji kept whole", QStringLiteral(" \U0001F600 "), QStringLiteral("\U0001F600")},
        {"inner white space kept", QStringLiteral("  a  b "), QStringLiteral("a  b")},
    };
    for (const TextCase &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(qv::strip(row.input), row.expected);
    }
    EXPECT_EQ(qv::lstrip(QStringLiteral("  a ")), QStringLiteral("a "));
    EXPECT_TRUE(qv::empty(QStringLiteral(" \ufffc")));
    EXPECT_TRUE(qv::isBlank(QStringLiteral(" \t")));
    EXPECT_FALSE(qv::isBlank(QStringLiteral(" \ufffc")));
}

TEST(QVString, SplitCollapseAndBlanks)
{
    // collapse trims the ends and turns each inner run of white space into a single space.
    EXPECT_EQ(qv::collapse(QStringLiteral("  a \n\tb  ")), QStringLiteral("a b"));
    EXPECT_EQ(qv::stripAllBlanks(QStringLiteral("DE89 3704 0044 0532 0130 00")),
              QStringLiteral("DE89370400440532013000"));
    // split cuts at any Unicode white space and drops empty pieces, so all-blank input gives an
    // empty list.
    EXPECT_EQ(qv::split(QStringLiteral("a\u00a0b\u2028c  ")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(qv::split(QStringLiteral("   ")).isEmpty());
    // splitBy keeps empty pieces, including the one after a trailing separator. A null separator
    // returns the whole text as one piece.
    EXPECT_EQ(qv::splitBy(QStringLiteral("a,,b,"), QStringLiteral(",")),
              (QStringList{QStringLiteral("a"), QStringLiteral(""), QStringLiteral("b"), QStringLiteral("")}));
    EXPECT_EQ(qv::splitBy(QStringLiteral("a,b"), QString()), (QStringList{QStringLiteral("a,b")}));
    // A line of one character after collapsing goes, one of two stays; CR, CRLF and U+2028 cut lines.
    EXPECT_EQ(qv::collapseLines(QStringLiteral("ab\n c \r\n  x   y \u2028z\rzz")), QStringLiteral("ab\nx y\nzz"));
}

TEST(QVString, SliceFromTo)
{
    struct Row {
        const char *name;
        qsizetype from;
        qsizetype to;
        const char *expected;
    };
    // Negative positions count from the end and out-of-range bounds are clamped. A to of 0 means
    // the end. For example, from -5 clamps to 0, so (-5, 2) gives "ab", and (0, -9) clamps to 0
    // and gives "".
    const Row rows[] = {
        {"to before from", 2, 1, ""},
        {"last two", -2, 0, "bc"},
        {"negative to", 1, -1, "b"},
        {"to beyond end", 0, 99, "abc"},
        {"from at end", 3, 0, ""},
        {"from beyond end", 7, 0, ""},
        {"from far before start", -99, 0, "abc"},
        {"from far before start, to 2", -5, 2, "ab"},
        {"to far before start", 0, -9, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(qv::sliceFrom(QStringLiteral("abc"), row.from, row.to), QString::fromLatin1(row.expected));
        // A null input gives null for every row.
        EXPECT_EQ(qv::sliceFrom(QString(), row.from, row.to), QString());
    }
}

TEST(QVString, ReplaceAndRegex)
{
    const QString text = QStringLiteral("a-b-c");
    // A null target or an invalid replacement leaves the text unchanged. A number is inserted in
    // its text form, and qv::nullObject() as replacement deletes each target.
    EXPECT_EQ(qv::replace(text, QString(), QStringLiteral("x")), text);
    EXPECT_EQ(qv::replace(text, QStringLiteral("-"), QVariant()), text);
    EXPECT_EQ(qv::replace(text, QStringLiteral("-"), 3.5), QStringLiteral("a3.5b3.5c"));
    EXPECT_EQ(qv::replace(text, QStringLiteral("-"), qv::nullObject()), QStringLiteral("abc"));

    // The string form matches case-insensitively: in "Hello World", "o " and "or" match O(.), and
    // $1 puts the second character back.
    EXPECT_EQ(qv::replaceRegEx(QStringLiteral("Hello World"), QStringLiteral("O(.)"), QStringLiteral("0$1")),
              QStringLiteral("Hell0 W0rld"));
    // Here the dot also crosses a newline, and a pattern that does not compile, such as "(",
    // returns the text unchanged.
    EXPECT_EQ(qv::replaceRegEx(QStringLiteral("a\nb"), QStringLiteral("a.b"), QStringLiteral("x")),
              QStringLiteral("x"));
    EXPECT_EQ(qv::replaceRegEx(QStringLiteral("a(b"), QStringLiteral("("), QStringLiteral("x")), QStringLiteral("a(b"));

    // A compiled expression keeps its own options (here case-sensitive) and its named groups count as numbers.
    const QVRegex named(QStringLiteral("(?<vowel>o)(.)"), 0);
    // With case kept, "O" is skipped. "o " and "ob" match, and the named group vowel is filled in
    // as $1.
    EXPECT_EQ(qv::replaceRegEx(QStringLiteral("fOo bob"), named, QStringLiteral("[$1$2]")),
              QStringLiteral("fO[o ]b[ob]"));
    EXPECT_EQ(qv::replaceRegEx(QStringLiteral("abc"), QVRegex(QStringLiteral("(")), QStringLiteral("x")),
              QStringLiteral("abc"));
    // Our option bits differ from the engine's: anchors at line starts must not turn into a literal match.
    const QVRegex lines(QStringLiteral("^b"), QVRegex::AnchorsMatchLines);
    EXPECT_EQ(qv::replaceRegEx(QStringLiteral("a\nb"), lines, QStringLiteral("x")), QStringLiteral("a\nx"));
}

TEST(QVString, EscapeAndRepr)
{
    // escape does not recognise existing entities, so "&amp;" gains a second amp;. C0 controls
    // other than tab, LF and CR are dropped, NUL included.
    const std::vector<TextCase> escapes = {
        {"each entity once", QStringLiteral("<a & \"b\">"), QStringLiteral("&lt;a &amp; &quot;b&quot;&gt;")},
        {"existing entity escaped again", QStringLiteral("&amp;"), QStringLiteral("&amp;amp;")},
        {"C0 controls dropped, tab LF CR kept", QStringLiteral("a\u0001b\tc\nd\re\u001f\u0000"),
         QStringLiteral("ab\tc\nd\re")},
    };
    for (const TextCase &row : escapes) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(qv::escape(row.input), row.expected);
    }
    // The < is escaped while <br/> is not, so the newline becomes markup only after escaping.
    EXPECT_EQ(qv::escapeWithBreakLine(QStringLiteral("a<\nb")), QStringLiteral("a&lt;<br/>b"));

    const std::vector<TextCase> reprs = {
        {"plain", QStringLiteral("abc"), QStringLiteral("\"abc\"")},
        {"tab", QStringLiteral("a\tb"), QStringLiteral("\"a\\tb\"")},
        {"code unit 1", QStringLiteral("\u0001"), QStringLiteral("\"\\u0001\"")},
        {"single quote alone unescaped", QStringLiteral("it's"), QStringLiteral("\"it's\"")},
        {"quotes and backslash", QStringLiteral("it's \"x\"\\"), QStringLiteral("\"it\\'s \\\"x\\\"\\\\\"")},
        {"named controls", QStringLiteral("\b\f\n\r\u001b"), QStringLiteral("\"\\b\\f\\n\\r\\u001b\"")},
    };
    for (const TextCase &row : reprs) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(qv::repr(row.input), row.expected);
    }
}

TEST(QVString, Queries)
{
    // urlEncode leaves & = / ? + untouched and percent-encodes the blank and each UTF-8 byte of é.
    EXPECT_EQ(qv::urlEncode(QStringLiteral("a b&c=d/?+é")), QStringLiteral("a%20b&c=d/?+%C3%A9"));
    const QVariantMap pairs{{QStringLiteral("b"), 3.5}, {QStringLiteral("a"), QStringLiteral("x y")}};
    // Keys come out sorted because QVariantMap is ordered. Values are encoded and 3.5 is written
    // as text. No pairs gives a null string.
    EXPECT_EQ(qv::queryStringWithDictionary(pairs), QStringLiteral("a=x%20y&b=3.5"));
    EXPECT_EQ(qv::queryStringWithDictionary({}), QString());

    const QVariantMap one{{QStringLiteral("k"), QStringLiteral("v")}};
    // addQuery joins with & when a query exists and with ? otherwise. No pairs still leaves a bare
    // ?.
    EXPECT_EQ(qv::addQuery(QStringLiteral("http://h/?a=1"), one), QStringLiteral("http://h/?a=1&k=v"));
    EXPECT_EQ(qv::addQuery(QStringLiteral("http://h/"), one), QStringLiteral("http://h/?k=v"));
    EXPECT_EQ(qv::addQuery(QStringLiteral("http://h/"), {}), QStringLiteral("http://h/?"));

    // parseQuery splits each piece at its first = only, so "ab==" survives. It decodes %20, skips
    // the empty piece between && and gives a key without = a null value.
    const QVariantMap parsed = qv::parseQuery(QStringLiteral("a=1&b=x%20y&&flag&token=ab=="));
    const QVariantMap expected{{QStringLiteral("a"), QStringLiteral("1")},
                               {QStringLiteral("b"), QStringLiteral("x y")},
                               {QStringLiteral("flag"), QString()},
                               {QStringLiteral("token"), QStringLiteral("ab==")}};
    EXPECT_EQ(parsed, expected);
}

TEST(QVString, Identifiers)
{
    // uuidShort must be 32 lowercase hex digits. uuid must be the upper-case dashed version-4
    // form, with 4 as the version digit and 8, 9, A or B as the variant digit.
    static const QRegularExpression shortForm(QStringLiteral("^[0-9a-f]{32}$"));
    static const QRegularExpression longForm(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString shortId = qv::uuidShort();
        const QString longId = qv::uuid();
        EXPECT_TRUE(shortForm.match(shortId).hasMatch()) << shortId.toStdString();
        EXPECT_TRUE(longForm.match(longId).hasMatch()) << longId.toStdString();
        seen.insert(shortId);
    }
    // All 50 short ids must differ, which catches a generator that repeats itself.
    EXPECT_EQ(seen.size(), 50);
}

TEST(QVString, PathsUrlsAndData)
{
    struct Row {
        const char *name;
        const char *path;
        const char *component;
        const char *expected;
    };
    // joinPath puts exactly one slash between the parts. It returns just the name for an empty
    // path and drops the trailing slash when the name is empty.
    const Row rows[] = {
        {"plain", "/a", "b", "/a/b"},
        {"trailing slash", "/a/", "b", "/a/b"},
        {"leading slash", "/a", "/b", "/a/b"},
        {"empty path", "", "b", "b"},
        {"root", "/", "b", "/b"},
        {"empty name", "/a/", "", "/a"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(qv::joinPath(QString::fromUtf8(row.path), QString::fromUtf8(row.component)),
                  QString::fromUtf8(row.expected));
    }

    // A folder named as the user wrote it, as a file URL or with "~", has one standard form.
    const QString home = QDir::homePath();
    // Blank input gives null. Otherwise the text is trimmed, "~" expands to the home folder, file
    // URLs become paths, ".", ".." and doubled slashes are resolved, a trailing slash is dropped
    // and relative paths are made absolute.
    const struct {
        QString given, expected;
    } paths[] = {{QStringLiteral("~"), home},
                 {QStringLiteral("~/Scans/"), home + QStringLiteral("/Scans")},
                 {QStringLiteral(" file:///tmp/a/../b "), QStringLiteral("/tmp/b")},
                 {QStringLiteral("/tmp//x/./y/"), QStringLiteral("/tmp/x/y")},
                 {QStringLiteral("relative"), QDir::current().filePath(QStringLiteral("relative"))},
                 {QStringLiteral("  "), QString()}};
    for (const auto &row : paths)
        EXPECT_EQ(qv::standardizedPath(row.given), row.expected) << row.given.toStdString();

    // Only text that parses as an address is valid, so "not a url" and null are not.
    EXPECT_TRUE(qv::url(QStringLiteral("https://example.com/x?y=1")).isValid());
    EXPECT_FALSE(qv::url(QStringLiteral("not a url")).isValid());
    EXPECT_FALSE(qv::url(QString()).isValid());
    EXPECT_EQ(qv::humanizeURL(QStringLiteral("https://www.example.com/path")), QStringLiteral("example.com"));
    EXPECT_EQ(qv::humanizeURL(QStringLiteral("no url here")), QStringLiteral("no url here"));

    // 0xFF is never valid UTF-8, so stringWithData gives nullopt for it. Empty data gives a
    // string, not nullopt, and data followed by stringWithData round-trips é.
    EXPECT_FALSE(qv::stringWithData(QByteArray("a\xff", 2)).has_value());
    EXPECT_EQ(qv::stringWithData(QByteArray()), QString());
    EXPECT_EQ(qv::stringWithData(qv::data(QStringLiteral("Café"))), QStringLiteral("Café"));
}

TEST(QVString, FilesReadAndWriteAtomically)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString utf8Path = dir.filePath(QStringLiteral("utf8.txt"));
    // saveToFile takes a path or a file QUrl, and returns false when the target folder does not
    // exist.
    ASSERT_TRUE(qv::saveToFile(QStringLiteral("Grüße"), utf8Path));
    EXPECT_EQ(qv::loadFile(utf8Path), QStringLiteral("Grüße"));
    EXPECT_TRUE(qv::saveToFile(QStringLiteral("x"), QUrl::fromLocalFile(dir.filePath(QStringLiteral("u.txt")))));
    EXPECT_FALSE(qv::saveToFile(QStringLiteral("x"), dir.filePath(QStringLiteral("missing/x.txt"))));

    const QString latinPath = dir.filePath(QStringLiteral("latin1.txt"));
    QFile latin(latinPath);
    ASSERT_TRUE(latin.open(QIODevice::WriteOnly));
    // The literal is split because e is a hex digit, and "\xdfe" would read as one escape. These
    // ISO-8859-1 bytes are not valid UTF-8: loadFile refuses them while loadAsString still decodes
    // them.
    latin.write("Gr\xfc\xdf"
                "e");
    latin.close();
    EXPECT_FALSE(qv::loadFile(latinPath).has_value());
    EXPECT_EQ(qv::loadAsString(latinPath), QStringLiteral("Grüße"));
    EXPECT_FALSE(qv::loadAsString(dir.filePath(QStringLiteral("none"))).has_value());
}

TEST(QVString, FetchReadsWebAndFileAddresses)
{
    // The servers answer on this thread's event loop, so each fetch runs on a thread of its own.
    testsupport::LocalHttpServer server;
    // Answers map a path to a status and a body. The body is split for the same reason, so e is
    // not read into the \x9f escape.
    server.answers.insert(QStringLiteral("/ok"), {200, QByteArray("Gr\xc3\xbc\xc3\x9f"
                                                                  "e")});
    server.answers.insert(QStringLiteral("/latin"), {200, QByteArray("Gr\xfc\xdf"
                                                                     "e")});
    server.answers.insert(QStringLiteral("/failed"), {500, QByteArray("oops")});
    QTcpServer silent; // takes the connection and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("page.html"));
    ASSERT_TRUE(qv::saveToFile(QStringLiteral("<p>Grüße</p>"), file));

    const QString web = server.address().toString();
    struct Row {
        const char *name;
        QString address;
        std::optional<QString> expected;
        // Each row uses the normal fetch timeout. Only the silent server row shortens it to 200 ms
        // so the test does not wait the full time.
        int timeoutMs = qv::kFetchTimeoutMs;
    };
    // fetch gives nullopt for a non-UTF-8 body, a 500 or 404 answer, a missing file, an ftp
    // address, text that is no address, and a server that stays silent past the timeout.
    const std::vector<Row> rows = {
        {"web page", web + QStringLiteral("/ok"), QStringLiteral("Grüße")},
        {"file", QUrl::fromLocalFile(file).toString(), QStringLiteral("<p>Grüße</p>")},
        {"not UTF-8", web + QStringLiteral("/latin"), std::nullopt},
        {"server error", web + QStringLiteral("/failed"), std::nullopt},
        {"not found", web + QStringLiteral("/missing"), std::nullopt},
        {"missing file", QUrl::fromLocalFile(dir.filePath(QStringLiteral("none"))).toString(), std::nullopt},
        {"other scheme", QStringLiteral("ftp://127.0.0.1/ok"), std::nullopt},
        {"no address", QStringLiteral("not an address"), std::nullopt},
        {"no answer in time", QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()), std::nullopt, 200},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // std::launch::async runs fetch on a new thread. Polling every 5 ms with processEvents
        // keeps this thread's loop serving the local server, which a blocking get() would stop.
        // row is captured by reference, which is sound because each result is awaited before the
        // loop moves on.
        std::future<std::optional<QString>> result =
            std::async(std::launch::async, [&row] { return qv::fetch(row.address, row.timeoutMs); });
        while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        EXPECT_EQ(result.get(), row.expected);
    }
}

TEST(QVString, LevenshteinDistance)
{
    // kitten to sitting takes 3 edits: k to s, e to i, and inserting g.
    EXPECT_EQ(qv::computeLevenshteinDistanceWithString(QStringLiteral("kitten"), QStringLiteral("sitting")), 3);
    EXPECT_EQ(qv::computeLevenshteinDistanceWithString(QStringLiteral("abc"), QStringLiteral("abc")), 0);
    // A null argument gives -1, not the length of the other text.
    EXPECT_EQ(qv::computeLevenshteinDistanceWithString(QString(), QStringLiteral("abc")), -1);
    // One edit between two three-letter words gives 1/3. Against a null string the quotient is
    // 1.0, while the distance would be -1.
    EXPECT_DOUBLE_EQ(qv::computeLevenshteinDistanceQuotientWithString(QStringLiteral("abc"), QStringLiteral("abd")),
                     1.0 / 3.0);
    EXPECT_DOUBLE_EQ(qv::computeLevenshteinDistanceQuotientWithString(QStringLiteral("abc"), QString()), 1.0);
}

TEST(QVString, TransliterationToPlainLatin)
{
    // Accents and combining marks are removed, Cyrillic and Greek are romanized, and ASCII,
    // punctuation included, stays as it is.
    const std::vector<TextCase> cases = {
        {"accents", QStringLiteral("Café (copy)?"), QStringLiteral("Cafe (copy)?")},
        {"cyrillic", QStringLiteral("Москва"), QStringLiteral("Moskva")},
        {"greek", QStringLiteral("Αθήνα"), QStringLiteral("Athena")},
        {"combining mark", QStringLiteral("e\u0301te\u0301"), QStringLiteral("ete")},
    };
    for (const TextCase &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(qv::stringByTransformingToPlainLatin(row.input), row.expected);
    }
}

TEST(QVString, TransliterationFromManyThreads)
{
    // The shared transliterator must not be entered by two threads at once.
    std::atomic<int> wrong{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads make 200 calls each. Any result other than the single-threaded one counts
        // as wrong.
        threads.emplace_back(QThread::create([&wrong] {
            for (int i = 0; i < 200; ++i) {
                if (qv::stringByTransformingToPlainLatin(QStringLiteral("Москва Café")) !=
                    QStringLiteral("Moskva Cafe"))
                    ++wrong;
            }
        }));
        threads.back()->start();
    }
    for (auto &thread : threads)
        thread->wait();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(QVString, SanitizedFileNamesStayInTheirFolder)
{
    struct Row {
        const char *name;
        QString input;
        QString folderForm;
        QString nameForm;
    };
    // In folder form, empty, "." and ".." components go, so "../../etc" cannot climb out. The name
    // form deletes slashes and keeps the dots, but without a slash they form no parent reference.
    // " a / b " keeps both inner blanks there, giving "a  b".
    const std::vector<Row> rows = {
        {"slash kept in folder form", QStringLiteral("a/b"), QStringLiteral("a/b"), QStringLiteral("ab")},
        {"accents and forbidden characters", QStringLiteral("Café (copy)?"), QStringLiteral("Cafe copy"),
         QStringLiteral("Cafe copy")},
        {"colons, dots and blanks stay", QStringLiteral("a: b.c"), QStringLiteral("a: b.c"), QStringLiteral("a: b.c")},
        {"parent components dropped", QStringLiteral("../../etc/Café: x?"), QStringLiteral("etc/Cafe: x"),
         QStringLiteral("....etcCafe: x")},
        {"leading slash dropped", QStringLiteral("/etc/passwd"), QStringLiteral("etc/passwd"),
         QStringLiteral("etcpasswd")},
        {"empty and dot components dropped", QStringLiteral("a//./b/../c/"), QStringLiteral("a/b/c"),
         QStringLiteral("a.b..c")},
        {"only dots", QStringLiteral(".."), QString(), QString()},
        {"NUL cannot turn a name into a parent", QStringLiteral("..") + QChar(0) + QStringLiteral("x/y"),
         QStringLiteral("..x/y"), QStringLiteral("..xy")},
        {"control characters dropped", QStringLiteral("a\tb\u0001c\u007f"), QStringLiteral("abc"),
         QStringLiteral("abc")},
        {"C1 controls and noncharacters dropped (a DATEV package kept U+FFFE in its names)",
         QStringLiteral("a\u0085b\ufffec\uffffd\ufdd0e") + QString::fromUcs4(U"\U0001FFFEf"), QStringLiteral("abcdef"),
         QStringLiteral("abcdef")},
        {"single dot", QStringLiteral(" . "), QString(), QString()},
        {"components stripped", QStringLiteral(" a / b "), QStringLiteral("a/b"), QStringLiteral("a  b")},
        {"every forbidden character", QStringLiteral("x\\?%*|\"<>()[]{}y"), QStringLiteral("xy"), QStringLiteral("xy")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(qv::stringBySanitizingFileNameAcceptFolderSlashes(row.input), row.folderForm);
        EXPECT_EQ(qv::stringBySanitizingFileName(row.input), row.nameForm);
    }
}

TEST(QVString, SanitizedFileNamesAreCut)
{
    // 250 units at most, then at most 240 bytes: " 2.pdf" must still fit the 255-byte limit.
    EXPECT_EQ(qv::stringBySanitizingFileName(QString(300, QLatin1Char('x'))), QString(240, QLatin1Char('x')));

    // A cut that would split a character stops before it.
    const QString emojiAtCut = QString(238, QLatin1Char('x')) + QStringLiteral("\U0001F600tail");
    // 238 x's take 238 bytes, and the 4-byte emoji would reach 242, past 240, so the emoji and
    // everything after it are dropped.
    EXPECT_EQ(qv::stringBySanitizingFileName(emojiAtCut), QString(238, QLatin1Char('x')));

    // Two-byte letters: 250 of them would be 500 bytes, above the 255-byte name limit of Linux. The cut leaves
    // room for what callers add: a long title with ß, ø or ł still makes "<name> 12345.pdf".
    const QString wide = qv::stringBySanitizingFileName(QString(250, QChar(0x00F8)));
    // Each ø is 2 UTF-8 bytes, so 120 of them make 240 bytes. Adding the 10 bytes of " 12345.pdf"
    // gives 250, which is within 255.
    EXPECT_EQ(wide, QString(120, QChar(0x00F8)));
    EXPECT_LE((wide + QStringLiteral(" 12345.pdf")).toUtf8().size(), 255);
    // ł and ß are 2 bytes each too. Creating "<title> 2.pdf" for real shows the file system
    // accepts the cut name.
    const QString title = qv::stringBySanitizingFileName(QString(100, QChar(0x0142)) + QString(100, QChar(0x00DF)));
    QTemporaryDir dir;
    QFile made(dir.filePath(title + QStringLiteral(" 2.pdf")));
    EXPECT_TRUE(made.open(QIODevice::WriteOnly)) << made.errorString().toStdString();

    // Each component is capped on its own.
    const QString twoFolders = qv::stringBySanitizingFileNameAcceptFolderSlashes(
        QString(200, QChar(0x00F8)) + QLatin1Char('/') + QString(40, QChar(0x0142)));
    // 200 ø are cut to 120 (240 bytes), while the 40 ł make only 80 bytes and stay whole, so the
    // slash does not share one budget between components.
    EXPECT_EQ(twoFolders, QString(120, QChar(0x00F8)) + QLatin1Char('/') + QString(40, QChar(0x0142)));
}

TEST(QVString, SmallTests)
{
    // contains is case-sensitive and false for a null needle.
    EXPECT_TRUE(qv::contains(QStringLiteral("abc"), QStringLiteral("bc")));
    EXPECT_FALSE(qv::contains(QStringLiteral("abc"), QStringLiteral("B")));
    EXPECT_FALSE(qv::contains(QStringLiteral("abc"), QString()));
    // eq compares types as well as text: "1" is not the number 1, and "" is not an invalid
    // QVariant.
    EXPECT_TRUE(qv::eq(QStringLiteral("1"), QStringLiteral("1")));
    EXPECT_FALSE(qv::eq(QStringLiteral("1"), 1));
    EXPECT_FALSE(qv::eq(QStringLiteral(""), QVariant()));
    // A blank value falls back to the default.
    EXPECT_EQ(qv::stringValueWithDefault(QStringLiteral("  "), QStringLiteral("d")), QStringLiteral("d"));
    // The rows require a local part before @ and a dotted domain after it.
    EXPECT_TRUE(qv::isValidEmail(QStringLiteral("a.b@example.com")));
    EXPECT_FALSE(qv::isValidEmail(QStringLiteral("@example.com")));
    EXPECT_FALSE(qv::isValidEmail(QStringLiteral("a@example")));
    // The predicate decides which leading characters go, and trailing ones stay: "00120" becomes
    // "120".
    EXPECT_EQ(qv::stringByLTrimmingCharactersInSet(QStringLiteral("00120"), [](char32_t c) { return c == U'0'; }),
              QStringLiteral("120"));
}
