/*
 * Maps files, extensions and MIME types to type identifiers, using one fixed table of the
 * program's types. Each entry names its parent types, its MIME types and, where shared-mime-info
 * cannot tell the type, its own extensions. Lookups check the table's own extensions first, then
 * ask QMimeDatabase, and map the MIME name back to a table entry through its MIME ancestors.
 * Conformance walks the parent lists. TypeRegistry passes typeOfFile, conformsTo and isFilePackage
 * on to the kit once installFileTypeRegistry is called.
 */
#include "platform/types/QVTypeIdentifier.h"

#include "kit/FileTypeRegistry.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"

#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <memory>

namespace {

struct TypeEntry {
    QString identifier;
    QStringList parents;
    QStringList mimeTypes;  // first is preferred
    QStringList extensions; // only for what shared-mime-info does not know; first is preferred
    // Marks folder types: extensions of such entries match only folders, and those of the other
    // entries only files.
    bool directory = false;
};

using T = QVTypeIdentifier;

// Built once on first use and never changed afterwards, so the pointers that entry() and the other
// lookups hand out stay valid for the life of the program.
const QList<TypeEntry> &table()
{
    static const QList<TypeEntry> s_table = [] {
        auto l = [](std::initializer_list<const char *> items) {
            QStringList list;
            for (const char *item : items)
                list.append(QString::fromLatin1(item));
            return list;
        };
        return QList<TypeEntry>{
            {T::Item, {}, {}, {}},
            {T::Content, {T::Item}, {}, {}},
            {T::Data, {T::Item}, l({"application/octet-stream"}), {}},
            {T::Directory, {T::Item}, l({"inode/directory"}), {}, true},
            {T::Folder, {T::Directory}, {}, {}, true},
            {T::Package, {T::Directory}, {}, {}, true},
            {QStringLiteral("public.composite-content"), {T::Content}, {}, {}},
            {T::PDF, {T::Data, QStringLiteral("public.composite-content")}, l({"application/pdf"}), {}},
            {T::Image, {T::Data, T::Content}, {}, {}},
            {T::JPEG, {T::Image}, l({"image/jpeg"}), {}},
            {T::PNG, {T::Image}, l({"image/png"}), {}},
            {T::TIFF, {T::Image}, l({"image/tiff"}), {}},
            {T::GIF, {T::Image}, l({"image/gif"}), {}},
            {T::BMP, {T::Image}, l({"image/bmp"}), {}},
            {T::HEIC, {T::Image}, l({"image/heif"}), {}},
            {T::WebP, {T::Image}, l({"image/webp"}), {}},
            {T::JPEG2000, {T::Image}, l({"image/jp2"}), {}},
            {T::Text, {T::Data, T::Content}, {}, {}},
            {T::PlainText, {T::Text}, l({"text/plain"}), {}},
            {T::HTML, {T::Text}, l({"text/html", "application/xhtml+xml"}), {}},
            {T::XML, {T::Text}, l({"application/xml"}), {}},
            {T::JSON, {T::Text}, l({"application/json"}), {}},
            {T::CSV, {T::Text}, l({"text/csv"}), {}},
            {T::PropertyList, {T::Data}, {}, {}},
            {T::XMLPropertyList, {T::XML, T::PropertyList}, l({"application/x-plist"}), l({"plist"})},
            {T::Message, {T::Data, T::Content}, {}, {}},
            {T::EmailMessage, {T::Message}, {}, {}},
            {T::MailEmail, {T::EmailMessage, T::Data}, l({"message/rfc822"}), {}},
            // shared-mime-info reads a real .emlx (byte count, message, property list) as plain text.
            {T::MailEmlx, {T::EmailMessage, T::Data}, l({"message/x-emlx"}), l({"emlx"})},
            {T::ZIP, {T::Data}, l({"application/zip"}), {}},
            {T::XLSX,
             {T::Data, QStringLiteral("public.composite-content")},
             l({"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}),
             {}},
            {T::Library, {T::Package}, l({"application/x-ordalo-library"}), l({"ordalo"}), true},
            {T::ImportPackage, {T::Package}, l({"application/x-ordalo-import-package"}), l({"import2ordalo"}), true},
            {T::ImportList, {T::XMLPropertyList}, l({"application/x-ordalo-import"}), l({"ordaloimport"})},
        };
    }();
    return s_table;
}

// Answers null for an identifier the table does not list, so callers treat unknown types as having
// no parents, MIME types or extensions.
const TypeEntry *entry(const QString &identifier)
{
    static const QHash<QString, const TypeEntry *> s_index = [] {
        QHash<QString, const TypeEntry *> index;
        for (const TypeEntry &e : table())
            index.insert(e.identifier, &e);
        return index;
    }();
    return s_index.value(identifier);
}

// Table order decides when two entries share an extension. The table's extensions are lower case,
// so "EMLX" finds MailEmlx. "ordalo" is found only with directory true; a plain file named
// x.ordalo falls through to the MIME database.
const TypeEntry *entryForOwnExtension(const QString &extension, bool directory)
{
    const QString lower = extension.toLower();
    for (const TypeEntry &e : table())
        if (e.directory == directory && e.extensions.contains(lower))
            return &e;
    return nullptr;
}

// Exact string match against each entry's list; aliases must already be resolved by the caller
// (typeForMIMEType does so).
const TypeEntry *entryForMime(const QString &mimeName)
{
    for (const TypeEntry &e : table())
        if (e.mimeTypes.contains(mimeName))
            return &e;
    return nullptr;
}

// The kit's view of the table.
class TypeRegistry : public qv::FileTypeRegistry {
public:
    // Calls typeOfFile without an error pointer, so a missing file gives an empty type and no
    // message.
    QString typeOfFile(const QString &path) const override { return QVTypeIdentifier::typeOfFile(path); }
    bool typeConformsTo(const QString &type, const QString &parentType) const override
    {
        return QVTypeIdentifier::conformsTo(type, parentType);
    }
    bool isPackage(const QString &path) const override { return QVTypeIdentifier::isFilePackage(path); }
};

} // namespace

QString QVTypeIdentifier::typeOfFile(const QString &path, QVError *error)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        if (error)
            *error =
                QVError::make(QVError::Ordinary, qv::localize(QStringLiteral("The file %1 does not exist.")).arg(path));
        return {};
    }
    // Folders never reach the MIME database: a package extension gives its type, and any other
    // folder, with or without an extension, is public.folder.
    if (info.isDir()) {
        const TypeEntry *e = entryForOwnExtension(info.suffix(), true);
        return e ? e->identifier : Folder;
    }
    // Runs before the content check because shared-mime-info would take a real .emlx for plain
    // text.
    if (const TypeEntry *e = entryForOwnExtension(info.suffix(), false))
        return e->identifier;
    static const QMimeDatabase database;
    // Reads the name and, when needed, the content. A MIME type the table cannot place ends as
    // public.data, never empty.
    return typeForMIMEType(database.mimeTypeForFile(info).name());
}

QString QVTypeIdentifier::typeForFilenameExtension(const QString &extension, bool directory)
{
    if (const TypeEntry *e = entryForOwnExtension(extension, directory))
        return e->identifier;
    // A folder with an extension the table does not own is still a folder, even when the extension
    // is empty.
    if (directory)
        return Folder;
    if (extension.isEmpty())
        return {};
    static const QMimeDatabase database;
    // Builds a dummy name so that only glob patterns decide; for example "jpg" becomes "file.jpg",
    // which gives image/jpeg and so public.jpeg. When several patterns match, the first candidate
    // wins.
    const QList<QMimeType> candidates = database.mimeTypesForFileName(QStringLiteral("file.") + extension);
    if (candidates.isEmpty())
        return {};
    return typeForMIMEType(candidates.first().name());
}

QString QVTypeIdentifier::typeForMIMEType(const QString &mimeType)
{
    static const QMimeDatabase database;
    const QMimeType mime = database.mimeTypeForName(mimeType);
    // An alias gives its canonical name. A name the database does not know is kept as given, so
    // the table's own MIME types still match even if no shared-mime-info entry declares them.
    const QString name = mime.isValid() ? mime.name() : mimeType;
    if (const TypeEntry *e = entryForMime(name))
        return e->identifier;
    // Raster formats the table does not list (PNM, ICO…) still go to the image road.
    if (name.startsWith(QLatin1String("image/")))
        return Image;
    // Reached only for non-image names with no table entry. The ancestors are tried in the order
    // the database lists them, and the first one in the table wins.
    if (mime.isValid())
        for (const QString &ancestor : mime.allAncestors())
            if (const TypeEntry *e = entryForMime(ancestor))
                return e->identifier;
    return Data;
}

// Breadth-first walk over the parent lists. For ImportList it gives XMLPropertyList, XML,
// PropertyList, Text, Data, Content, Item. The contains check drops a type reached by two roads
// (Data via Text and via PropertyList) and also ends any cycle.
QStringList QVTypeIdentifier::supertypes(const QString &type)
{
    QStringList result;
    QStringList pending{type};
    while (!pending.isEmpty()) {
        const TypeEntry *e = entry(pending.takeFirst());
        if (!e)
            continue;
        for (const QString &parent : e->parents)
            if (!result.contains(parent)) {
                result.append(parent);
                pending.append(parent);
            }
    }
    return result;
}

bool QVTypeIdentifier::conformsTo(const QString &type, const QString &parentType)
{
    // Two empty strings do not conform, though they are equal.
    if (type.isEmpty() || parentType.isEmpty())
        return false;
    return type == parentType || supertypes(type).contains(parentType);
}

QStringList QVTypeIdentifier::mimeTypes(const QString &type)
{
    const TypeEntry *e = entry(type);
    return e ? e->mimeTypes : QStringList();
}

QString QVTypeIdentifier::preferredMIMEType(const QString &type)
{
    return mimeTypes(type).value(0);
}

// The table's own extensions come first, then each MIME type's suffixes in list order, without
// duplicates.
QStringList QVTypeIdentifier::filenameExtensions(const QString &type)
{
    const TypeEntry *e = entry(type);
    if (!e)
        return {};
    QStringList extensions = e->extensions;
    static const QMimeDatabase database;
    for (const QString &mimeName : e->mimeTypes) {
        const QMimeType mime = database.mimeTypeForName(mimeName);
        if (!mime.isValid())
            continue;
        for (const QString &suffix : mime.suffixes())
            if (!extensions.contains(suffix))
                extensions.append(suffix);
    }
    return extensions;
}

QString QVTypeIdentifier::preferredFilenameExtension(const QString &type)
{
    const TypeEntry *e = entry(type);
    if (!e)
        return {};
    // An own extension wins over the MIME database, so Library answers "ordalo".
    if (!e->extensions.isEmpty())
        return e->extensions.first();
    static const QMimeDatabase database;
    for (const QString &mimeName : e->mimeTypes) {
        const QMimeType mime = database.mimeTypeForName(mimeName);
        if (mime.isValid() && !mime.preferredSuffix().isEmpty())
            return mime.preferredSuffix();
    }
    return {};
}

bool QVTypeIdentifier::filenameExtensionIsValidForType(const QString &extension, const QString &type)
{
    const TypeEntry *e = entry(type);
    // The target type decides whether the extension is looked up for a folder. For example
    // ("ordalo", Package) looks it up as a folder, giving Library, which conforms to Package. An
    // unknown type is looked up as a file.
    return conformsTo(typeForFilenameExtension(extension, e && e->directory), type);
}

bool QVTypeIdentifier::isFilePackage(const QString &path)
{
    const QFileInfo info(path);
    // The isDir test comes first, so a plain file is never a package whatever its name.
    return info.isDir() && conformsTo(typeOfFile(path), Package);
}

// Each call installs a new adapter; it holds no state, since it only forwards to the static
// methods.
void QVTypeIdentifier::installFileTypeRegistry()
{
    qv::setFileTypeRegistry(std::make_shared<TypeRegistry>());
}
