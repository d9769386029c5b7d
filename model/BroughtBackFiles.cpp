/*
 * Tracks stored files brought back into a package, with every member taking the one mutex.
 * keepAside moves a file into a "Recovered Files" folder that is named on first success and reused
 * after that. uidsWithText indexes the info files' recognised texts by digest once. claim reserves
 * keys all or nothing, and placed counts the outcomes until the expected total is reached.
 */
#include "model/BroughtBackFiles.h"

#include "model/DocumentInfo.h"
#include "model/QVStorage.h"

#include "kit/Digest.h"
#include "kit/Log.h"
#include "kit/PackageFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {
// Texts are indexed by their MD5 hex digest, so the index keys are short and of one length.
QByteArray textKey(const QString &text)
{
    return qv::md5HexString(text).toLatin1();
}
} // namespace

BroughtBackFiles::BroughtBackFiles(QString packagePath) : m_packagePath(std::move(packagePath)) {}

void BroughtBackFiles::expect(qint64 files)
{
    QMutexLocker lock(&m_lock);
    m_expected += files;
}

QString BroughtBackFiles::asideFolderName() const
{
    QMutexLocker lock(&m_lock);
    return m_asideName;
}

bool BroughtBackFiles::keepAside(const QString &key)
{
    // The lock is held over the folder work too, so two threads cannot both make an aside folder.
    QMutexLocker lock(&m_lock);
    // Through the package's own folders only, never a link: a package may come from elsewhere.
    QString why;
    const PackageFolder package = PackageFolder::open(m_packagePath, &why);
    const PackageFolder documents = package.isOpen()
                                        ? package.folder(QVStorage::kDocumentsFolderName, PackageFolder::Make::No, &why)
                                        : PackageFolder();
    PackageFolder aside;
    if (documents.isOpen()) {
        // The name is remembered only after the folder opened, so a failed attempt lets the next
        // call try a new folder.
        if (m_asideName.isEmpty()) {
            // A new folder of its own: a name made in advance (a link to elsewhere) is passed over for the next one.
            const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
            QString used;
            aside = package.newFolder(QStringLiteral("Recovered Files %1").arg(stamp), &used, &why);
            if (aside.isOpen())
                m_asideName = used;
        } else {
            // Later calls reopen that folder and do not make it again.
            aside = package.folder(m_asideName, PackageFolder::Make::No, &why);
        }
    }
    // A folder that could not be made or opened, or a failed move, leaves the file in "Documents"
    // and logs its full path with the reason.
    if (!aside.isOpen() || !documents.move(key, aside, key, &why)) {
        QVLogError(
            QStringLiteral("Stored file without a record left in place: %1 (%2)")
                .arg(QDir(m_packagePath).filePath(QVStorage::kDocumentsFolderName + QLatin1Char('/') + key), why));
        return false;
    }
    QVLogInfo(QStringLiteral("Stored file without a record kept in %1: %2").arg(m_asideName, key));
    return true;
}

QStringList BroughtBackFiles::uidsWithText(const QString &text)
{
    QMutexLocker lock(&m_lock);
    // The index is built on the first call only; an empty index still counts as built.
    if (!m_texts) {
        m_texts.emplace();
        // Through the package's own folder, as every other name in it: a link at "Infos" or inside it is neither
        // followed nor read.
        const PackageFolder infos = QVStorage::folderOf(m_packagePath, DocumentInfo::kInfosFolder);
        for (const PackageFolder::Entry &entry : infos.entries().value_or(QList<PackageFolder::Entry>())) {
            if (entry.kind != PackageFolder::Kind::File || !entry.name.endsWith(QLatin1String(".plist")))
                continue;
            // Drops the six characters of ".plist": "abc.plist" gives the uid "abc".
            const QString uid = entry.name.chopped(6);
            const QString recognised = DocumentInfo::recognisedText(DocumentInfo::infoObjectOfFile(infos, uid));
            // Info files without recognised text are not indexed, so an empty text finds no uids.
            if (!recognised.isEmpty())
                (*m_texts)[textKey(recognised)].append(uid);
        }
    }
    return m_texts->value(textKey(text));
}

bool BroughtBackFiles::claim(const QStringList &keys)
{
    QMutexLocker lock(&m_lock);
    // Every key is checked before any is inserted, so a conflict claims nothing.
    for (const QString &key : keys)
        if (m_claims.contains(key))
            return false;
    for (const QString &key : keys)
        m_claims.insert(key);
    return true;
}

bool BroughtBackFiles::placed(Place place)
{
    QMutexLocker lock(&m_lock);
    switch (place) {
    case Place::ItsDocument:
        ++m_counts.itsDocument;
        break;
    case Place::NewDocument:
        ++m_counts.newDocument;
        break;
    case Place::Aside:
        ++m_counts.aside;
        break;
    }
    // True exactly when the placed count equals the expected count: with 3 expected, the third
    // call answers true.
    return m_counts.itsDocument + m_counts.newDocument + m_counts.aside == m_expected;
}

BroughtBackFiles::Counts BroughtBackFiles::counts() const
{
    QMutexLocker lock(&m_lock);
    return m_counts;
}
