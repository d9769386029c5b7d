/*
 * Checks the type identifier helpers against real files in a temporary directory and against fixed
 * tables. typeOfFile gets files whose content and extension are chosen case by case, plus
 * directories whose expected types differ only by extension. conformsTo is checked over a table of
 * type and parent pairs, and the MIME and extension lookups are asserted one at a time. The last
 * test calls installFileTypeRegistry and only after that checks the kit's file tests
 * (qvIsFileOfUTITypes, qvFileUTI, qvIsFilePackage), which are expected to answer with the same
 * types.
 */
#include "platform/types/QVTypeIdentifier.h"

#include "kit/QVFileManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using T = QVTypeIdentifier;

// Writes bytes to name inside dir and returns the full path, so each case can build its file
// inline in the table; the QFile closes when it leaves scope, before anything reads the file.
QString makeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Fixed file contents for the content-based cases; the same bytes are reused under several names,
// so the case "scan", which has no extension, can only be typed from its content.
const QByteArray kPdf = QByteArrayLiteral("%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n");
const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
const QByteArray kJpeg = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000");
const QByteArray kTiff = QByteArray::fromHex("49492a0008000000");
// Header lines, a blank line and a body, all with CRLF endings; the emlx case puts an extra first
// line in front of it, while the a.emlx file in the last test holds it unchanged.
const QByteArray kMail = QByteArrayLiteral("From: a@example.org\r\nSubject: Rechnung\r\n\r\nHallo\r\n");
} // namespace

TEST(QVTypeIdentifier, TypeOfFile)
{
    QTemporaryDir dir;
    // Three directories: a plain one, one with the import package extension that holds a Files
    // subfolder (mkpath creates both levels), and one with the library extension.
    QDir(dir.path()).mkpath(QStringLiteral("Belege"));
    QDir(dir.path()).mkpath(QStringLiteral("x.import2ordalo/Files"));
    QDir(dir.path()).mkpath(QStringLiteral("Buchhaltung.ordalo"));
    // One row of the table: a label for SCOPED_TRACE, the path to type and the expected type.
    struct Case {
        const char *name;
        QString path;
        QString type;
    };
    // Every makeFile call runs while the array is initialised, so all files exist before the loop;
    // the unknown extension with four odd bytes must fall back to Data, and the pnm file to the
    // generic Image.
    const Case cases[] = {
        {"pdf", makeFile(dir, QStringLiteral("a.pdf"), kPdf), T::PDF},
        {"pdf in capitals", makeFile(dir, QStringLiteral("B.PDF"), kPdf), T::PDF},
        {"pdf without extension", makeFile(dir, QStringLiteral("scan"), kPdf), T::PDF},
        {"png", makeFile(dir, QStringLiteral("a.png"), kPng), T::PNG},
        {"jpeg", makeFile(dir, QStringLiteral("a.jpg"), kJpeg), T::JPEG},
        {"tiff", makeFile(dir, QStringLiteral("a.tiff"), kTiff), T::TIFF},
        {"mail message", makeFile(dir, QStringLiteral("a.eml"), kMail), T::MailEmail},
        {"mail emlx", makeFile(dir, QStringLiteral("1234.emlx"), QByteArrayLiteral("51\n") + kMail), T::MailEmlx},
        {"json", makeFile(dir, QStringLiteral("a.json"), QByteArrayLiteral("[{\"id\":1}]")), T::JSON},
        {"html", makeFile(dir, QStringLiteral("a.html"), QByteArrayLiteral("<html></html>")), T::HTML},
        {"text", makeFile(dir, QStringLiteral("a.txt"), QByteArrayLiteral("hello")), T::PlainText},
        {"import list", makeFile(dir, QStringLiteral("Rechnungen.ordaloimport"), QByteArrayLiteral("<plist/>")),
         T::ImportList},
        {"unknown bytes", makeFile(dir, QStringLiteral("a.zq7"), QByteArray("\x00\x01\x02\x03", 4)), T::Data},
        {"pnm image", makeFile(dir, QStringLiteral("a.pnm"), QByteArrayLiteral("P6\n1 1\n255\n\x01\x02\x03")),
         T::Image},
        {"folder", dir.filePath(QStringLiteral("Belege")), T::Folder},
        {"import package", dir.filePath(QStringLiteral("x.import2ordalo")), T::ImportPackage},
        {"library", dir.filePath(QStringLiteral("Buchhaltung.ordalo")), T::Library},
    };
    for (const Case &c : cases) {
        // All cases share one EXPECT line, so the trace adds the case label to any failure inside
        // this loop pass.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(T::typeOfFile(c.path), c.type);
    }
    // A path that does not exist gives an empty type and fills the error; the calls in the loop
    // pass no error object.
    QVError error;
    EXPECT_TRUE(T::typeOfFile(dir.filePath(QStringLiteral("missing.pdf")), &error).isEmpty());
    EXPECT_TRUE(error.isValid());
}

TEST(QVTypeIdentifier, Conformance)
{
    // One pair to check: type, candidate parent and the expected answer.
    struct Case {
        QString type;
        QString parent;
        bool conforms;
    };
    // Conformance must reach across more than one level (TIFF to Item), hold for a type against
    // itself, separate MailEmlx from MailEmail even though both reach EmailMessage, and reject a
    // folder as a package; an unknown dyn type and two empty strings conform to nothing.
    const Case cases[] = {
        {T::PNG, T::Image, true},
        {T::JPEG, T::Data, true},
        {T::TIFF, T::Item, true},
        {T::PDF, T::Image, false},
        {T::PDF, T::PDF, true},
        {T::MailEmlx, T::MailEmail, false},
        {T::MailEmlx, T::EmailMessage, true},
        {T::MailEmail, T::Data, true},
        {T::Library, T::Package, true},
        {T::ImportPackage, T::Package, true},
        {T::Folder, T::Package, false},
        {T::ImportList, T::PropertyList, true},
        {T::JSON, T::Text, true},
        {T::HTML, T::Image, false},
        {QStringLiteral("dyn.unknown"), T::Data, false},
        {QString(), QString(), false},
    };
    // The table has no labels, so the failure message prints both type strings.
    for (const Case &c : cases)
        EXPECT_EQ(T::conformsTo(c.type, c.parent), c.conforms)
            << c.type.toStdString() << " / " << c.parent.toStdString();
}

// Lookups in both directions: an alias MIME type maps to the same type as the main one, a
// source-code MIME type falls back to PlainText, extension lookup ignores case ("TIF"), and an
// unknown extension gives an empty string.
TEST(QVTypeIdentifier, MimeTypesAndExtensions)
{
    EXPECT_EQ(T::preferredMIMEType(T::PDF), QStringLiteral("application/pdf"));
    EXPECT_EQ(T::preferredMIMEType(T::MailEmail), QStringLiteral("message/rfc822"));
    EXPECT_EQ(T::typeForMIMEType(QStringLiteral("image/jpeg")), T::JPEG);
    EXPECT_EQ(T::typeForMIMEType(QStringLiteral("image/pjpeg")), T::JPEG); // alias
    EXPECT_EQ(T::typeForMIMEType(QStringLiteral("text/x-csrc")), T::PlainText);
    EXPECT_EQ(T::preferredFilenameExtension(T::PDF), QStringLiteral("pdf"));
    EXPECT_EQ(T::preferredFilenameExtension(T::ImportPackage), QStringLiteral("import2ordalo"));
    EXPECT_TRUE(T::filenameExtensions(T::JPEG).contains(QStringLiteral("jpeg")));
    EXPECT_TRUE(T::filenameExtensions(T::JPEG).contains(QStringLiteral("jpg")));
    EXPECT_EQ(T::typeForFilenameExtension(QStringLiteral("emlx")), T::MailEmlx);
    EXPECT_EQ(T::typeForFilenameExtension(QStringLiteral("TIF")), T::TIFF);
    EXPECT_EQ(T::typeForFilenameExtension(QStringLiteral("ordalo"), true), T::Library);
    EXPECT_TRUE(T::typeForFilenameExtension(QStringLiteral("zq7")).isEmpty());
    // An extension is valid for a parent type when it belongs to a subtype (jpeg for Image), but
    // not for an unrelated type.
    EXPECT_TRUE(T::filenameExtensionIsValidForType(QStringLiteral("pdf"), T::PDF));
    EXPECT_TRUE(T::filenameExtensionIsValidForType(QStringLiteral("jpeg"), T::Image));
    EXPECT_FALSE(T::filenameExtensionIsValidForType(QStringLiteral("pdf"), T::Image));
    EXPECT_FALSE(T::filenameExtensionIsValidForType(QStringLiteral("html"), T::PDF));
}

TEST(QVTypeIdentifier, PackagesAndTheKitsFileTests)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("x.import2ordalo"));
    QDir(dir.path()).mkpath(QStringLiteral("plain"));
    const QString pdf = makeFile(dir, QStringLiteral("a.pdf"), kPdf);
    const QString mail = makeFile(dir, QStringLiteral("a.emlx"), kMail);
    // A directory with the import package extension counts as a package; a plain directory and a
    // regular file do not.
    EXPECT_TRUE(T::isFilePackage(dir.filePath(QStringLiteral("x.import2ordalo"))));
    EXPECT_FALSE(T::isFilePackage(dir.filePath(QStringLiteral("plain"))));
    EXPECT_FALSE(T::isFilePackage(pdf));

    T::installFileTypeRegistry();
    // The list mixes specific types with the parent Image.
    const QStringList importable{T::PDF, T::Image, T::MailEmail, T::MailEmlx};
    EXPECT_TRUE(qv::qvIsFileOfUTITypes(pdf, importable));
    EXPECT_TRUE(qv::qvIsFileOfUTITypes(mail, importable));
    // JSON conforms to Text, and nothing in the list, so the file is rejected.
    EXPECT_FALSE(qv::qvIsFileOfUTITypes(makeFile(dir, QStringLiteral("a.json"), "{}"), importable));
    EXPECT_EQ(qv::qvFileUTI(pdf), T::PDF);
    EXPECT_TRUE(qv::qvIsFilePackage(dir.filePath(QStringLiteral("x.import2ordalo"))));
    // With {ImportPackage} as the second argument, the same directory is no longer reported as a
    // package.
    EXPECT_FALSE(qv::qvIsFilePackage(dir.filePath(QStringLiteral("x.import2ordalo")), {T::ImportPackage}));
}
