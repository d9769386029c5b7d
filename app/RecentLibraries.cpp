/*
 * Reads and updates a shared XBEL bookmark file through QDom, with no state kept between calls.
 * read either parses the file or builds an empty root carrying the bookmark and mime namespace
 * declarations. libraries filters the bookmarks down to existing local folders that this program
 * touched and orders them by time. noteLibrary finds or creates the folder's bookmark, bumps this
 * program's count and stamps, and writes the whole document back.
 */
#include "app/RecentLibraries.h"

#include "kit/AtomicSaveFile.h"
#include "kit/Log.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {
const QString kBookmarkNS = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString kMimeNS = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString kProgram = QStringLiteral(ORDALO_PRODUCT_NAME);
const QString kLibraryType = QStringLiteral("application/x-ordalo-library");

// Stamps are in UTC with milliseconds, so stamps from different runs compare correctly as plain
// text.
QString stamp(const QDateTime &when)
{
    return when.toUTC().toString(Qt::ISODateWithMs);
}

// The file as a document; an empty one when there is no file; false when it is there but no XBEL.
bool read(const QString &path, QDomDocument &document)
{
    QFile file(path);
    // A missing file is not an error: the caller gets a skeleton to add to, and noteLibrary
    // creates the file when it saves.
    if (!file.exists()) {
        document = QDomDocument();
        document.appendChild(document.createProcessingInstruction(
            QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
        QDomElement root = document.createElement(QStringLiteral("xbel"));
        root.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        root.setAttribute(QStringLiteral("xmlns:bookmark"), kBookmarkNS);
        root.setAttribute(QStringLiteral("xmlns:mime"), kMimeNS);
        document.appendChild(root);
        return true;
    }
    // A file that exists but cannot be opened or parsed gives false, so it is never replaced by a
    // skeleton; XML with another root element is refused too.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Prefixed names are read as they are written, as the desktop's own reader does: the declarations stay on
    // the root element.
    if (!document.setContent(&file, false))
        return false;
    return document.documentElement().tagName() == QLatin1String("xbel");
}

// The program's application element of a bookmark, when it has one.
QDomElement programOf(const QDomElement &bookmark)
{
    // Searches every descendant and matches the prefixed tag name, since namespace processing is
    // off; the first element with this program's name wins.
    const QDomNodeList applications = bookmark.elementsByTagName(QStringLiteral("bookmark:application"));
    for (int i = 0; i < applications.size(); ++i) {
        const QDomElement application = applications.at(i).toElement();
        if (application.attribute(QStringLiteral("name")) == kProgram)
            return application;
    }
    return {};
}
} // namespace

QString RecentLibraries::defaultFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("recently-used.xbel"));
}

QList<QUrl> RecentLibraries::libraries(const QString &file, int limit)
{
    QDomDocument document;
    // Checked first because read would otherwise hand back an empty skeleton; either way the
    // result is an empty list.
    if (!QFileInfo::exists(file) || !read(file, document))
        return {};
    QList<QPair<QString, QUrl>> found;
    const QDomNodeList bookmarks = document.documentElement().elementsByTagName(QStringLiteral("bookmark"));
    for (int i = 0; i < bookmarks.size(); ++i) {
        const QDomElement bookmark = bookmarks.at(i).toElement();
        const QDomElement program = programOf(bookmark);
        const QUrl url(bookmark.attribute(QStringLiteral("href")));
        // Skips bookmarks of other programs, non-file URLs, and paths that are gone or are not
        // folders.
        if (program.isNull() || !url.isLocalFile() || !QFileInfo(url.toLocalFile()).isDir())
            continue;
        // The sort key is the program's own modified stamp, or the bookmark's visited stamp when
        // that attribute is absent.
        found.append(
            {program.attribute(QStringLiteral("modified"), bookmark.attribute(QStringLiteral("visited"))), url});
    }
    // ISO times in UTC sort as text.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<QUrl> urls;
    // found is newest first, so keeping the first copy of each URL keeps its latest use: with
    // limit 2 and entries (t3, X), (t2, X), (t1, Y) the result is X, Y.
    for (const auto &[when, url] : std::as_const(found))
        if (urls.size() < limit && !urls.contains(url))
            urls.append(url);
    return urls;
}

bool RecentLibraries::noteLibrary(const QUrl &library, const QString &file, const QDateTime &when)
{
    // A non-local URL returns false without touching the file.
    if (!library.isLocalFile())
        return false;
    QDomDocument document;
    if (!read(file, document)) {
        QVLogWarn(QStringLiteral("Recent files: %1 does not read as XBEL; left as it is").arg(file));
        return false;
    }
    // The href is the absolute path as a fully encoded file URL, so relative and absolute
    // spellings of a folder map to one entry; the match below is exact string comparison.
    const QString href =
        QUrl::fromLocalFile(QFileInfo(library.toLocalFile()).absoluteFilePath()).toString(QUrl::FullyEncoded);
    QDomElement root = document.documentElement();
    // The prefixes this entry uses are declared once, on the root.
    if (!root.hasAttribute(QStringLiteral("xmlns:bookmark")))
        root.setAttribute(QStringLiteral("xmlns:bookmark"), kBookmarkNS);
    if (!root.hasAttribute(QStringLiteral("xmlns:mime")))
        root.setAttribute(QStringLiteral("xmlns:mime"), kMimeNS);
    QDomElement bookmark;
    const QDomNodeList bookmarks = root.elementsByTagName(QStringLiteral("bookmark"));
    // Stops at the first bookmark with this href; a later duplicate is never updated.
    for (int i = 0; i < bookmarks.size() && bookmark.isNull(); ++i)
        if (bookmarks.at(i).toElement().attribute(QStringLiteral("href")) == href)
            bookmark = bookmarks.at(i).toElement();
    const QString now = stamp(when);
    // A new entry gets the info/metadata block with the library MIME type and an empty
    // applications list for the step below to fill.
    if (bookmark.isNull()) {
        bookmark = document.createElement(QStringLiteral("bookmark"));
        bookmark.setAttribute(QStringLiteral("href"), href);
        bookmark.setAttribute(QStringLiteral("added"), now);
        QDomElement info = document.createElement(QStringLiteral("info"));
        QDomElement metadata = document.createElement(QStringLiteral("metadata"));
        metadata.setAttribute(QStringLiteral("owner"), QStringLiteral("http://freedesktop.org"));
        QDomElement mime = document.createElement(QStringLiteral("mime:mime-type"));
        mime.setAttribute(QStringLiteral("type"), kLibraryType);
        metadata.appendChild(mime);
        metadata.appendChild(document.createElement(QStringLiteral("bookmark:applications")));
        info.appendChild(metadata);
        bookmark.appendChild(info);
        root.appendChild(bookmark);
    }
    bookmark.setAttribute(QStringLiteral("modified"), now);
    bookmark.setAttribute(QStringLiteral("visited"), now);
    QDomElement program = programOf(bookmark);
    if (program.isNull()) {
        QDomNodeList lists = bookmark.elementsByTagName(QStringLiteral("bookmark:applications"));
        // A bookmark without any applications list is not repaired: the call returns false and
        // nothing is written.
        if (lists.isEmpty())
            return false;
        program = document.createElement(QStringLiteral("bookmark:application"));
        program.setAttribute(QStringLiteral("name"), kProgram);
        program.setAttribute(QStringLiteral("exec"), QStringLiteral("'%1 %u'").arg(kProgram));
        program.setAttribute(QStringLiteral("count"), 0);
        lists.at(0).appendChild(program);
    }
    program.setAttribute(QStringLiteral("modified"), now);
    // toInt reads a missing or non-numeric count as 0, so a new element ends at 1 and a count of 4
    // becomes 5.
    program.setAttribute(QStringLiteral("count"), program.attribute(QStringLiteral("count")).toInt() + 1);

    // On a fresh account the parent folder may not exist yet.
    QDir().mkpath(QFileInfo(file).absolutePath());
    AtomicSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(document.toByteArray(2));
    // The document is serialised with two-space indentation; the result is whatever commit
    // reports.
    return out.commit();
}
