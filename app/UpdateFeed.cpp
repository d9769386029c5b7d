/*
 * Parses version strings and an RSS update feed, then picks the newest applicable release.
 * parseVersion() turns a string into numeric parts plus a beta flag and number; the public version
 * checks and compareVersions all rely on it. parse() streams the XML and fills an Item for each
 * item element, keeping only those whose version parses; any error discards every item. Release
 * notes are reduced to plain text by plainText(). newestUpdate() filters and compares items
 * against the current version and against the best found so far.
 */
#include "app/UpdateFeed.h"
#include "app/QVWorkspace.h"

#include "kit/QVLocalize.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

struct Version {
    QList<qint64> numbers;
    bool beta = false;
    qint64 betaNumber = 0;
};

std::optional<Version> parseVersion(const QString &text)
{
    // Nine digits per part keep every number far from overflow.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,9}(?:\\.[0-9]{1,9})*)(?:b([0-9]{0,9}))?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    Version version;
    for (const QString &part : match.captured(1).split(QLatin1Char('.')))
        version.numbers.append(part.toLongLong());
    // "1.2.0" is "1.2".
    while (version.numbers.size() > 1 && version.numbers.last() == 0)
        version.numbers.removeLast();
    // A bare "b" also counts as beta: "3.2b" matches an empty group 2, so beta is true and
    // betaNumber is 0.
    version.beta = match.capturedStart(2) >= 0;
    version.betaNumber = match.captured(2).toLongLong();
    return version;
}

// Release notes may come as HTML; the dialog shows text only and loads nothing.
QString plainText(QString text)
{
    if (!text.contains(QLatin1Char('<')))
        return text.trimmed();
    static const QRegularExpression breaks(QStringLiteral("<\\s*(br|/p|/li|/h[1-6]|/div)\\b[^>]*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression items(QStringLiteral("<\\s*li\\b[^>]*>"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression blankLines(QStringLiteral("\\n\\s*\\n\\s*\\n+"));
    text.replace(breaks, QStringLiteral("\n"));
    text.replace(items, QStringLiteral("• "));
    text.remove(tags);
    // "&amp;" is replaced last, so "&amp;lt;" becomes the text "&lt;" rather than a "<".
    text.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&#39;"), QLatin1String("'"))
        .replace(QLatin1String("&nbsp;"), QLatin1String(" "))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    // Runs of three or more line breaks, even with spaces between them, shrink to a single blank
    // line.
    text.replace(blankLines, QStringLiteral("\n\n"));
    return text.trimmed();
}

} // namespace

bool UpdateFeed::isWellFormedVersion(const QString &version)
{
    return parseVersion(version).has_value();
}

bool UpdateFeed::isBetaVersion(const QString &version)
{
    const std::optional<Version> parsed = parseVersion(version);
    return parsed && parsed->beta;
}

std::optional<int> UpdateFeed::compareVersions(const QString &a, const QString &b)
{
    const std::optional<Version> left = parseVersion(a);
    const std::optional<Version> right = parseVersion(b);
    if (!left || !right)
        return std::nullopt;
    const qsizetype count = std::max(left->numbers.size(), right->numbers.size());
    for (qsizetype i = 0; i < count; ++i) {
        // A missing part counts as 0, so "1.2" against "1.2.1" compares 0 with 1 and gives -1.
        const qint64 l = left->numbers.value(i, 0);
        const qint64 r = right->numbers.value(i, 0);
        if (l != r)
            return l < r ? -1 : 1;
    }
    // With equal numbers, a beta sorts first: "3.2b4" against "3.2" gives -1, and "3.2b4" against
    // "3.2b5" gives -1 through the beta number.
    if (left->beta != right->beta)
        return left->beta ? -1 : 1;
    if (left->betaNumber != right->betaNumber)
        return left->betaNumber < right->betaNumber ? -1 : 1;
    return 0;
}

UpdateFeed::Result UpdateFeed::parse(const QByteArray &feed)
{
    Result result;
    if (feed.trimmed().isEmpty()) {
        result.error = qv::localize(QStringLiteral("The update feed is empty."));
        return result;
    }
    if (feed.size() > kMaxFeedBytes) {
        // With kMaxFeedBytes at 1024 * 1024, the message names 1024 KB.
        result.error = qv::localize(QStringLiteral("The update feed is larger than %1 KB.")).arg(kMaxFeedBytes / 1024);
        return result;
    }
    QXmlStreamReader reader(feed);
    bool sawRss = false;
    std::optional<Item> item;
    QString itemVersion;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            // Entities declared there could expand without bound; a feed needs none.
            reader.raiseError(qv::localize(QStringLiteral("it declares a document type")));
            break;
        }
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = reader.name();
            // The first element has to be rss; anything else ends parsing with an error.
            if (!sawRss) {
                if (name != QLatin1String("rss")) {
                    reader.raiseError(qv::localize(QStringLiteral("it is no RSS document")));
                    break;
                }
                sawRss = true;
            } else if (name == QLatin1String("item")) {
                // A new item start discards any item still open and unfinished.
                item = Item{};
            } else if (item && name == QLatin1String("version")) {
                // readElementText consumes through the element's end tag, so nested markup never
                // reaches the loop.
                item->version = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            } else if (item && name == QLatin1String("title") && reader.namespaceUri().isEmpty()) {
                item->title = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            } else if (item && name == QLatin1String("link") && reader.namespaceUri().isEmpty()) {
                item->downloadPage =
                    QVWorkspace::webAddress(reader.readElementText(QXmlStreamReader::IncludeChildElements));
            } else if (item && name == QLatin1String("description") && reader.namespaceUri().isEmpty()) {
                item->releaseNotes = plainText(reader.readElementText(QXmlStreamReader::IncludeChildElements));
            }
        } else if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("item") && item) {
            // Items whose version does not parse are dropped silently instead of invalidating the
            // feed.
            if (isWellFormedVersion(item->version))
                result.items.append(*item);
            item.reset();
        }
    }
    // A feed with no start element at all gets an error here, so the message below still carries a
    // line number.
    if (!reader.hasError() && !sawRss)
        reader.raiseError(qv::localize(QStringLiteral("it holds no elements")));
    if (reader.hasError()) {
        result.items.clear();
        result.error = qv::localize(QStringLiteral("The update feed is not valid: %1 (line %2)."))
                           .arg(reader.errorString())
                           .arg(reader.lineNumber());
        return result;
    }
    if (result.items.isEmpty())
        result.error = qv::localize(QStringLiteral("The update feed lists no versions."));
    return result;
}

std::optional<UpdateFeed::Item> UpdateFeed::newestUpdate(const QList<Item> &items, const QString &current,
                                                         bool includeBeta)
{
    std::optional<Item> newest;
    for (const Item &item : items) {
        if (!includeBeta && isBetaVersion(item.version))
            continue;
        // A version that cannot be compared yields 0 and is skipped; if `current` itself does not
        // parse, no item qualifies.
        if (compareVersions(item.version, current).value_or(0) <= 0)
            continue;
        if (!newest || compareVersions(item.version, newest->version).value_or(0) > 0)
            newest = item;
    }
    return newest;
}
