/*
 * Builds the parts of a support request and writes them as one ZIP bundle. Static helpers make the
 * attachments: preferences as an XML property list, the masked log tail, and documents referenced
 * by path. attach() merges these into the request by bundle name, and metadata() gathers the UDID,
 * memory size and session-bus names. writeBundle() fills a fresh temporary folder with
 * Request.json and every attachment, reading documents only at that point, then zips the folder to
 * the target and removes it. The mail helpers build the subject, the body and a bundle path beside
 * the log folder.
 */
#include "app/SupportRequest.h"

#include "app/QVCrashReporting.h"

#include "kit/AtomicSaveFile.h"
#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"
#include "kit/QVLogFormatter.h"
#include "platform/defaults/QVUserDefaults.h"
#include "platform/plist/QVPropertyList.h"
#include "platform/zip/ZipArchive.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QSysInfo>

namespace {
bool writeEntry(const QString &folder, const QString &name, const QByteArray &data)
{
    // Names may hold a subfolder ("Documents/a.pdf"), so the entry's parent folder is created
    // first.
    const QString path = QDir(folder).filePath(name);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    AtomicSaveFile file(path);
    // The entry counts as written only if opening, writing every byte and committing all succeed;
    // a short write fails it.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}
} // namespace

QString SupportRequest::subjectTitle(Subject subject)
{
    return subject == Subject::Problem ? qv::localize(QStringLiteral("Problem"))
                                       : qv::localize(QStringLiteral("Feature Request"));
}

SupportRequest::Attachment SupportRequest::preferencesAttachment()
{
    QVError error;
    // When the defaults cannot be written as a property list the attachment stays empty.
    const QByteArray data = QVPropertyList::serialize(QVUserDefaults::standardUserDefaults().dictionaryRepresentation(),
                                                      QVPropertyList::Format::Xml, &error);
    if (data.isEmpty())
        QVLogWarn(QStringLiteral("Preferences for the support request: %1").arg(error.localizedDescription()));
    // The entry is returned even with empty data, so the request then carries an empty
    // Preferences.plist.
    return {QStringLiteral("Preferences.plist"), data, {}};
}

SupportRequest::Attachment SupportRequest::logAttachment()
{
    // At most kLogAttachmentSize (10240) of log content is taken, and it passes through
    // QVCrashReporting::masked before UTF-8 encoding.
    const QString tail = QVLogFormatter::getLogFilesContentWithMaxSize(kLogAttachmentSize);
    return {QStringLiteral("app.log"), QVCrashReporting::masked(tail).toUtf8(), {}};
}

QList<SupportRequest::Attachment> SupportRequest::documentAttachments(const QStringList &paths)
{
    QList<Attachment> list;
    QSet<QString> names;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // Symbolic links, folders and missing paths are skipped with a warning instead of failing
        // the whole list.
        if (info.isSymLink() || !info.isFile()) {
            QVLogWarn(QStringLiteral("Support request: %1 is no regular file and is not attached").arg(path));
            continue;
        }
        QString name = info.fileName();
        // Clashing names get a counter before the complete suffix: a second "report.pdf" becomes
        // "report 2.pdf", and "a.tar.gz" becomes "a 2.tar.gz". The check is case-sensitive.
        for (int n = 2; names.contains(name); ++n)
            name = info.completeSuffix().isEmpty()
                       ? QStringLiteral("%1 %2").arg(info.baseName()).arg(n)
                       : QStringLiteral("%1 %2.%3").arg(info.baseName()).arg(n).arg(info.completeSuffix());
        names.insert(name);
        // Data stays empty and only the absolute path is kept, so the file is read when the bundle
        // is written, not when it is attached.
        list.append({QStringLiteral("Documents/") + name, {}, info.absoluteFilePath()});
    }
    return list;
}

void SupportRequest::attach(const Attachment &attachment)
{
    for (Attachment &existing : attachments) {
        // A same-named attachment is overwritten in place, so the list keeps its original order
        // and each name appears once.
        if (existing.name == attachment.name) {
            existing = attachment;
            return;
        }
    }
    attachments.append(attachment);
}

void SupportRequest::attach(const QList<Attachment> &list)
{
    for (const Attachment &attachment : list)
        attach(attachment);
}

QStringList SupportRequest::runningApplicationsBundleIdentifiers()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return {};
    QSet<QString> seen;
    QStringList identifiers;
    // If the call fails, value() gives an empty list and the result is empty.
    for (const QString &name : bus.interface()->registeredServiceNames().value()) {
        // Unique connection names (":1.42") are no identifiers; the bus names itself.
        if (name.startsWith(QLatin1Char(':')) || name == QLatin1String("org.freedesktop.DBus"))
            continue;
        // Duplicates are detected without regard to case; the first spelling seen is the one kept.
        if (!seen.contains(name.toLower())) {
            seen.insert(name.toLower());
            identifiers.append(name);
        }
    }
    std::sort(identifiers.begin(), identifiers.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return identifiers;
}

QVariantMap SupportRequest::metadata()
{
    QVariantMap map;
    // The key is left out entirely rather than stored with an empty value.
    if (const QString udid = QVCrashReporting::UDID(); !udid.isEmpty())
        map.insert(QStringLiteral("UDID"), udid);
    map.insert(QStringLiteral("Physical Memory"),
               QStringLiteral("%1 GB").arg(QVCrashReporting::systemPhysicalMemoryInGB()));
    map.insert(QStringLiteral("Running Apps"), runningApplicationsBundleIdentifiers());
    return map;
}

QByteArray SupportRequest::requestJSON(const QVariantMap &metadata) const
{
    QStringList names;
    for (const Attachment &attachment : attachments)
        names.append(attachment.name);
    // Only the attachment names go into the JSON; their contents are separate entries in the
    // bundle.
    QJsonObject request{
        {QStringLiteral("product"), QStringLiteral(ORDALO_PRODUCT_NAME)},
        {QStringLiteral("version"), QCoreApplication::applicationVersion()},
        {QStringLiteral("build"), QStringLiteral(ORDALO_BUILD_NUMBER)},
        {QStringLiteral("system"), QSysInfo::prettyProductName()},
        {QStringLiteral("language"),
         QLocale().name().startsWith(QLatin1String("de")) ? QStringLiteral("de") : QStringLiteral("en")},
        {QStringLiteral("subject"),
         subject == Subject::Problem ? QStringLiteral("problem") : QStringLiteral("feature request")},
        {QStringLiteral("name"), name},
        {QStringLiteral("mail"), mail},
        {QStringLiteral("text"), text},
        {QStringLiteral("attachments"), QJsonValue::fromVariant(names)},
        {QStringLiteral("metadata"), QJsonObject::fromVariantMap(metadata)},
    };
    return QJsonDocument(request).toJson(QJsonDocument::Indented);
}

bool SupportRequest::writeBundle(const QString &path, QVError *error) const
{
    // Metadata is collected anew on each call, so the running applications reflect the moment of
    // writing.
    return writeBundle(path, metadata(), error);
}

bool SupportRequest::writeBundle(const QString &path, const QVariantMap &metadata, QVError *error) const
{
    const QString folder = qv::qvNewEmptyTempFolder();
    if (folder.isEmpty()) {
        if (error)
            *error = QVError::make(1, qv::localize(QStringLiteral("No private temporary folder could be made.")));
        return false;
    }
    // Every failure after the temporary folder exists removes that folder before reporting, so a
    // partly filled folder never lingers.
    auto fail = [&](const QString &reason) {
        QDir(folder).removeRecursively();
        if (error)
            *error = QVError::make(1, reason);
        return false;
    };
    // Request.json is written before any attachment, so a failure there stops the bundle before a
    // single document is read.
    if (!writeEntry(folder, QStringLiteral("Request.json"), requestJSON(metadata)))
        return fail(qv::localize(QStringLiteral("The request could not be written.")));
    for (const Attachment &attachment : attachments) {
        QByteArray data = attachment.data;
        // A document's path takes precedence over the data; an unreadable document fails the whole
        // bundle.
        if (!attachment.path.isEmpty()) {
            QFile file(attachment.path);
            if (!file.open(QIODevice::ReadOnly))
                return fail(qv::localize(QStringLiteral("The document %1 could not be read.")).arg(attachment.path));
            data = file.readAll();
        }
        if (!writeEntry(folder, attachment.name, data))
            return fail(qv::localize(QStringLiteral("The attachment %1 could not be written.")).arg(attachment.name));
    }
    QVError zipError;
    const bool written = ZipArchive::writeFolderContents(folder, path, &zipError);
    // The temporary folder is removed whether zipping succeeded or not; the archive's own error is
    // passed on unchanged.
    QDir(folder).removeRecursively();
    if (!written && error)
        *error = zipError;
    return written;
}

QString SupportRequest::supportAddress()
{
    // Trimming makes an address of only whitespace count as none.
    return QVUserDefaults::standardUserDefaults().stringForKey(kAddressKey).trimmed();
}

QString SupportRequest::mailSubject() const
{
    // The multi-argument arg() fills all placeholders in one pass, so a "%" inside the version or
    // title is not substituted again.
    return QStringLiteral("%1 %2: %3")
        .arg(QStringLiteral(ORDALO_PRODUCT_NAME), QCoreApplication::applicationVersion(), subjectTitle(subject));
}

QString SupportRequest::mailBody(const QString &bundlePath) const
{
    QString body = text;
    // "-- " with its trailing space is the usual signature separator, which lets mail programs
    // recognise name and address as a signature.
    body += QStringLiteral("\n\n-- \n%1 <%2>\n").arg(name, mail);
    // Some mail programs take no attachment from xdg-email; the bundle is where the user can find it.
    body += qv::localize(QStringLiteral("The attachments and system facts are in %1.")).arg(bundlePath);
    return body;
}

QString SupportRequest::outgoingBundlePath()
{
    // The support folder sits beside the log folder, not inside it.
    const QString folder = QDir::cleanPath(QVLogFormatter::logFolder() + QStringLiteral("/../support"));
    QDir().mkpath(folder);
    // Only the owner may read, write or enter the folder, since bundles can hold documents and
    // preferences.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The name has one-second resolution, so two bundles made within the same second get the same
    // path.
    return QDir(folder).filePath(QStringLiteral("%1 support request %2.zip")
                                     .arg(QStringLiteral(ORDALO_PRODUCT_NAME),
                                          QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HHmmss"))));
}
