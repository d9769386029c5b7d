#include "platform/html/QVProcessHTML.h"

#include "platform/html/HtmlRenderJob_p.h"

#include "kit/Assert.h"
#include "kit/Log.h"
#include "kit/QVLocalize.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QMarginsF>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {
std::atomic<qsizetype> s_htmlBytes{QVProcessHTML::Limits().htmlBytes};
std::atomic<int> s_nesting{QVProcessHTML::Limits().nesting};
std::atomic<qsizetype> s_lines{QVProcessHTML::Limits().lines};
// Printing an already loaded page takes well under a second; this bounds a stuck renderer or a main thread that
// never gets back to its event loop, so the caller cannot hang for good.
std::atomic<int> s_printTimeoutMs{QVProcessHTML::Limits().printTimeoutMs};
std::atomic<int> s_loadTimeoutMs{QVProcessHTML::Limits().loadTimeoutMs};
std::atomic<int> s_startTimeoutMs{QVProcessHTML::Limits().startTimeoutMs};

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool isAsciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Elements that do not nest: void ones, and those the parser closes by themselves at the next of their kind
// (paragraphs, list items, table rows and cells), which a page often leaves open.
bool nestsNot(QByteArrayView name)
{
    static const QSet<QByteArray> kFlat{"area", "base", "br",    "col",    "embed", "hr",     "img",      "input",
                                        "link", "meta", "param", "source", "track", "wbr",    "p",        "li",
                                        "dt",   "dd",   "tr",    "td",     "th",    "option", "optgroup", "colgroup"};
    return kFlat.contains(name.toByteArray());
}

// Elements whose content is text, not markup.
bool holdsRawText(QByteArrayView name)
{
    return name == "script" || name == "style" || name == "textarea" || name == "title" || name == "xmp";
}

// Where `needle` (lower case) starts in [from, end), case-insensitively; end when nowhere.
const char *findCaseless(const char *from, const char *end, QByteArrayView needle)
{
    return std::search(from, end, needle.begin(), needle.end(), [](char a, char b) { return asciiLower(a) == b; });
}

// Elements that start a line of their own.
bool breaksLine(QByteArrayView name)
{
    return name == "br" || name == "p" || name == "div" || name == "tr" || name == "li";
}

struct Shape {
    int deepest = 0; // levels of nesting
    qsizetype lines = 0;
};

// The shape of `html`, read in one pass and up to just past the limits: the deepest nesting of its elements (a start
// tag opens a level and an end tag closes one; comments, declarations, self-closing tags and elements that do not
// nest count nothing) and its lines (line ends of the text, line breaks and the elements that start a line). As the
// parser sees it roughly, which is enough to tell a page built to be deep or long.
Shape shapeOf(const QByteArray &html, int maxNesting, qsizetype maxLines)
{
    const char *at = html.constData();
    const char *const end = at + html.size();
    int depth = 0;
    Shape shape;
    char name[16];
    while (at < end && shape.deepest <= maxNesting && shape.lines <= maxLines) {
        const char *text = at;
        at = static_cast<const char *>(std::memchr(at, '<', size_t(end - at)));
        shape.lines += std::count(text, at ? at : end, '\n');
        if (!at || ++at == end)
            break;
        if (*at == '!') {
            const bool comment = end - at >= 3 && at[1] == '-' && at[2] == '-';
            const char *close = comment ? findCaseless(at + 3, end, "-->") : findCaseless(at, end, ">");
            at = close == end ? end : close + 1;
            continue;
        }
        const bool closing = *at == '/';
        if (closing)
            ++at;
        qsizetype length = 0;
        while (at < end && isAsciiLetterOrDigit(*at) && length < qsizetype(sizeof name))
            name[length++] = asciiLower(*at++);
        if (length == 0)
            continue; // a "<" of the text
        const char *tagEnd = static_cast<const char *>(std::memchr(at, '>', size_t(end - at)));
        if (!tagEnd)
            break;
        const QByteArrayView tag(name, length);
        const bool selfClosing = tagEnd[-1] == '/';
        at = tagEnd + 1;
        if (!closing && breaksLine(tag))
            ++shape.lines;
        if (nestsNot(tag))
            continue;
        if (closing) {
            depth = std::max(depth - 1, 0);
            continue;
        }
        if (selfClosing)
            continue;
        shape.deepest = std::max(shape.deepest, ++depth);
        if (holdsRawText(tag)) {
            char endTag[sizeof name + 2] = {'<', '/'};
            std::memcpy(endTag + 2, name, size_t(length));
            at = findCaseless(at, end, QByteArrayView(endTag, length + 2));
        }
    }
    return shape;
}

} // namespace

QVProcessHTML::QVProcessHTML() = default;

QVProcessHTML::~QVProcessHTML() = default;

namespace {
bool s_sandboxTurnedOff = false;
} // namespace

void QVProcessHTML::prepareApplication()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        HtmlRenderJob::registerContentScheme();
        if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
            s_sandboxTurnedOff = true;
        }
    });
}

bool QVProcessHTML::sandboxTurnedOffByUs()
{
    return s_sandboxTurnedOff;
}

void QVProcessHTML::noteEngineStart()
{
    static bool s_logged = false;
    if (s_logged || qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        return;
    s_logged = true;
    QVLogWarn(sandboxTurnedOffByUs()
                  ? QStringLiteral("ProcessHTML: WebEngine sandbox turned off (running as root)")
                  : QStringLiteral("ProcessHTML: WebEngine sandbox turned off by QTWEBENGINE_DISABLE_SANDBOX"));
}

QPageSize QVProcessHTML::userPaperSize()
{
    QByteArray name = qgetenv("PAPERSIZE").trimmed().toLower();
    if (name.isEmpty()) {
        QFile file(QStringLiteral("/etc/papersize"));
        if (file.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = file.readAll().split('\n');
            for (const QByteArray &line : lines) {
                const QByteArray trimmed = line.trimmed().toLower();
                if (!trimmed.isEmpty() && !trimmed.startsWith('#')) {
                    name = trimmed;
                    break;
                }
            }
        }
    }
    if (name == "letter")
        return QPageSize(QPageSize::Letter);
    if (name == "legal")
        return QPageSize(QPageSize::Legal);
    if (name == "a5")
        return QPageSize(QPageSize::A5);
    if (name == "a3")
        return QPageSize(QPageSize::A3);
    return QPageSize(QPageSize::A4);
}

QPageLayout QVProcessHTML::defaultPageLayout()
{
    // 1 cm top, right and bottom, 2 cm on the left, in points.
    return QPageLayout(userPaperSize(), QPageLayout::Portrait, QMarginsF(56.7, 28.35, 28.35, 28.35),
                       QPageLayout::Point);
}

QVProcessHTML::Limits QVProcessHTML::limits()
{
    return {s_htmlBytes.load(),      s_nesting.load(),       s_lines.load(),
            s_printTimeoutMs.load(), s_loadTimeoutMs.load(), s_startTimeoutMs.load()};
}

void QVProcessHTML::setLimits(const Limits &limits)
{
    s_htmlBytes = limits.htmlBytes;
    s_nesting = limits.nesting;
    s_lines = limits.lines;
    s_printTimeoutMs = limits.printTimeoutMs;
    s_loadTimeoutMs = limits.loadTimeoutMs;
    s_startTimeoutMs = limits.startTimeoutMs;
}

QString QVProcessHTML::refusal(const QByteArray &html)
{
    const Limits limit = limits();
    if (html.size() > limit.htmlBytes)
        return qv::localize(QStringLiteral("The page is too large to print: more than %1."))
            .arg(QLocale().formattedDataSize(limit.htmlBytes, 0, QLocale::DataSizeTraditionalFormat));
    const Shape shape = shapeOf(html, limit.nesting, limit.lines);
    if (shape.deepest > limit.nesting)
        return qv::localize(QStringLiteral("The page is nested too deeply to print: more than %1 levels."))
            .arg(limit.nesting);
    if (shape.lines > limit.lines)
        return qv::localize(QStringLiteral("The page is too long to print: more than %1 lines.")).arg(limit.lines);
    return {};
}
