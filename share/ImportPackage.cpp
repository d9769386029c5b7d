/*
 * Builds an import package on disk from command-line items. addArgument sorts each argument into
 * files or urls, and urlStrings drops repeated addresses. write assembles the package in a sibling
 * folder ending in ".partial", copies every file into its Files folder, writes Info.plist and
 * renames the folder into place. Any failing step logs, fills the error with its own code in the
 * QVImportPackage domain and removes the partial folder.
 */
#include "share/ImportPackage.h"

#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"
#include "platform/plist/QVPropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVariantMap>

#include <cstdio>

namespace {

const QString kErrorDomain = QStringLiteral("QVImportPackage");

// Logs every failure, even when the caller passes no error to fill.
void fail(QVError *error, int code, const QString &message)
{
    QVLogError(message);
    if (error)
        *error = QVError(kErrorDomain, code, message);
}

// Removes the unfinished package; the rest of the private temporary folder is left alone.
QString abandon(const QString &workPath)
{
    qv::qvRemove(workPath);
    return {};
}

} // namespace

bool ImportPackage::addArgument(const QString &argument, QVError *error)
{
    // Two or more letters before the colon: a one-letter "scheme" is a drive letter of a path, not a URL.
    static const QRegularExpression schemePattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (!schemePattern.match(argument).hasMatch()) {
        files.append(argument);
        return true;
    }
    const QUrl url(argument, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) {
        fail(error, 1, qv::localize(QStringLiteral("Not a web address: %1")).arg(argument));
        return false;
    }
    if (url.isLocalFile())
        files.append(url.toLocalFile());
    else
        urls.append(url);
    return true;
}

QStringList ImportPackage::urlStrings() const
{
    QStringList strings;
    for (const QUrl &url : urls) {
        // Fully encoded strings compare equal when the URLs do, so an address given twice is kept
        // once, at its first place.
        const QString string = url.toString(QUrl::FullyEncoded);
        if (!strings.contains(string))
            strings.append(string);
    }
    return strings;
}

QString ImportPackage::write(QVError *error) const
{
    QString packagePath = qv::qvPrivateTempFolderFileNameWithSuffix(kSuffix);
    if (packagePath.isNull()) {
        fail(error, 2, qv::localize(QStringLiteral("The private temporary folder cannot be made.")));
        return {};
    }
    // The partial folder sits beside the final path, so the rename at the end stays within one
    // folder.
    const QString workPath = packagePath + QStringLiteral(".partial");
    const QString filesPath = workPath + u'/' + kFilesName;
    if (qv::qvMakeDirs(filesPath).isNull()) {
        fail(error, 3, qv::localize(QStringLiteral("The import package cannot be made at %1.")).arg(workPath));
        return abandon(workPath);
    }
    for (const QString &file : files) {
        const QFileInfo info(file);
        if (!info.exists()) {
            fail(error, 4, qv::localize(QStringLiteral("The shared file %1 does not exist.")).arg(file));
            return abandon(workPath);
        }
        // The program takes only regular files from a package: a link is shared as the file it names (its content
        // goes in), and a folder or anything else is refused here, where the user can still be told.
        if (info.isDir()) {
            fail(error, 8, qv::localize(QStringLiteral("%1 is a folder; only files can be shared.")).arg(file));
            return abandon(workPath);
        }
        // A link is read through its resolved target; a plain file is taken by its absolute path,
        // so a relative argument still copies from the working folder.
        const QString source = info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
        // isFile is false for sockets, devices and pipes; an empty canonical path means a link's
        // target could not be resolved.
        if (!info.isFile() || source.isEmpty()) {
            fail(error, 9, qv::localize(QStringLiteral("%1 is not a regular file and cannot be shared.")).arg(file));
            return abandon(workPath);
        }
        const QString target = qv::qvUnusedFileName(filesPath + u'/' + info.fileName());
        if (target.isNull() || !qv::qvCopy(source, target)) {
            fail(
                error, 5,
                qv::localize(QStringLiteral("The shared file %1 cannot be copied into the import package.")).arg(file));
            return abandon(workPath);
        }
    }
    // Info.plist holds the note, even when it is empty, and each address once; local files are
    // recorded only by their copies under Files.
    const QVariantMap info{{kNoteKey, note}, {kUrlsKey, QVariant(urlStrings())}};
    QVError plistError;
    if (!QVPropertyList::writeFile(workPath + u'/' + kInfoName, info, QVPropertyList::Format::Xml, &plistError)) {
        fail(error, 6,
             qv::localize(QStringLiteral("The import package's Info.plist cannot be written: %1"))
                 .arg(plistError.localizedDescription()));
        return abandon(workPath);
    }
    // The rename makes the complete package appear under its final name in one step; on failure
    // only the partial folder exists, and abandon removes it.
    if (std::rename(QFile::encodeName(workPath).constData(), QFile::encodeName(packagePath).constData()) != 0) {
        fail(error, 7,
             qv::localize(QStringLiteral("The import package cannot be moved into place at %1.")).arg(packagePath));
        return abandon(workPath);
    }
    QVLogInfo(QStringLiteral("SHARED Folder: %1").arg(packagePath));
    return packagePath;
}
