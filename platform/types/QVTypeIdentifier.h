#pragma once
// Type identifiers (UTIs) of files: the table of the types the program names, each with its
// supertypes, MIME types and file-name extensions. Standard types take their extensions and content
// detection from shared-mime-info; types it does not know (Mail's .emlx, the library and import
// packages, the import list) are declared here by extension. Folders with a package type's extension
// are packages. installFileTypeRegistry() hands the table to the kit's file tests.

#include "kit/QVError.h"

#include <QString>
#include <QStringList>

class QVTypeIdentifier {
public:
    static inline const QString Item = QStringLiteral("public.item");
    static inline const QString Content = QStringLiteral("public.content");
    static inline const QString Data = QStringLiteral("public.data");
    static inline const QString Directory = QStringLiteral("public.directory");
    static inline const QString Folder = QStringLiteral("public.folder");
    static inline const QString Package = QStringLiteral("com.apple.package");
    static inline const QString PDF = QStringLiteral("com.adobe.pdf");
    static inline const QString Image = QStringLiteral("public.image");
    static inline const QString JPEG = QStringLiteral("public.jpeg");
    static inline const QString PNG = QStringLiteral("public.png");
    static inline const QString TIFF = QStringLiteral("public.tiff");
    static inline const QString GIF = QStringLiteral("com.compuserve.gif");
    static inline const QString BMP = QStringLiteral("com.microsoft.bmp");
    static inline const QString HEIC = QStringLiteral("public.heic");
    static inline const QString WebP = QStringLiteral("org.webmproject.webp");
    static inline const QString JPEG2000 = QStringLiteral("public.jpeg-2000");
    static inline const QString Text = QStringLiteral("public.text");
    static inline const QString PlainText = QStringLiteral("public.plain-text");
    static inline const QString HTML = QStringLiteral("public.html");
    static inline const QString XML = QStringLiteral("public.xml");
    static inline const QString JSON = QStringLiteral("public.json");
    static inline const QString CSV = QStringLiteral("public.comma-separated-values-text");
    static inline const QString PropertyList = QStringLiteral("com.apple.property-list");
    static inline const QString XMLPropertyList = QStringLiteral("com.apple.xml-property-list");
    static inline const QString Message = QStringLiteral("public.message");
    static inline const QString EmailMessage = QStringLiteral("public.email-message");
    static inline const QString MailEmail = QStringLiteral("com.apple.mail.email");
    static inline const QString MailEmlx = QStringLiteral("com.apple.mail.emlx");
    static inline const QString ZIP = QStringLiteral("public.zip-archive");
    static inline const QString XLSX = QStringLiteral("org.openxmlformats.spreadsheetml.sheet");
    static inline const QString Library = QStringLiteral("com.morvask.ordalo.library");
    static inline const QString ImportPackage = QStringLiteral("com.morvask.ordalo.import-package");
    static inline const QString ImportList = QStringLiteral("com.morvask.ordalo.import");

    // The type of the item at the path: a folder by its extension (a package type) or public.folder; a
    // file by its name, else by its content; public.data when nothing is known. Empty with `error` when
    // nothing is at the path.
    static QString typeOfFile(const QString &path, QVError *error = nullptr);
    // The type of a file (or, with `directory`, a folder) with that extension; empty when unknown.
    static QString typeForFilenameExtension(const QString &extension, bool directory = false);
    // The type of a MIME type (aliases and parent MIME types followed); public.data when unknown.
    static QString typeForMIMEType(const QString &mimeType);

    // True when `type` is `parentType` or one of its supertypes is.
    static bool conformsTo(const QString &type, const QString &parentType);
    // Every supertype, nearest first.
    static QStringList supertypes(const QString &type);

    static QStringList mimeTypes(const QString &type);
    static QString preferredMIMEType(const QString &type);
    static QStringList filenameExtensions(const QString &type);
    static QString preferredFilenameExtension(const QString &type);
    // True when a name with that extension is of the type or of a type conforming to it.
    static bool filenameExtensionIsValidForType(const QString &extension, const QString &type);

    // True for a folder whose type conforms to com.apple.package.
    static bool isFilePackage(const QString &path);

    // Makes the kit's type and package tests (qvIsFile:ofUTITypes: and kin) use this table.
    static void installFileTypeRegistry();
};
