// The library's repair: the script run on a damaged store, the choice a partial salvage offers, and the restore of
// a store that is missing beside a backup or an earlier repair's folder.
#include "model/QVLibrary.h"
#include "model/QVLibrary_p.h"

#include "model/LibraryPresenter.h"
#include "model/QVStorage.h"

#include "platform/store/QVPersistentStoreCoordinator.h"
#include "platform/store/StoreSalvage.h"

#include "kit/Log.h"
#include "kit/PackageFolder.h"
#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {
QMutex s_scriptMutex;
QString s_repairScriptPath;

// The script resource written out once to a private, executable file.
QString repairScript()
{
    QMutexLocker lock(&s_scriptMutex);
    if (!s_repairScriptPath.isEmpty())
        return s_repairScriptPath;
    QFile resource(QStringLiteral(":/library/repair-ordalo-database.sh"));
    if (!resource.open(QIODevice::ReadOnly))
        return {};
    QString path = qv::qvPrivateTempFolderFileNameWithSuffix(QStringLiteral("sh"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(resource.readAll()) < 0)
        return {};
    out.close();
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    s_repairScriptPath = path;
    return path;
}
// The program's store repair helper, which the script runs: named in the environment (tests), beside the program,
// or where the build made it.
QString repairHelper()
{
    const QString named = qEnvironmentVariable("ORDALO_STORE_REPAIR");
    if (!named.isEmpty())
        return named;
    if (QCoreApplication::instance()) {
        const QString beside =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ordalo-store-repair"));
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
    return QStringLiteral(ORDALO_STORE_REPAIR_PATH);
}
} // namespace

QString QVLibrary::leftOutText() const
{
    if (m_repairLeftOut.isEmpty())
        return {};
    const QString type = m_repairLeftOut.section(QLatin1Char(' '), 0, 0);
    const QString name = m_repairLeftOut.section(QLatin1Char(' '), 1);
    return QVPersistentStoreCoordinator::foreignObjectText(type, name, joinPath(kStoreFileName)) + QLatin1Char(' ') +
           qv::localize(QStringLiteral("It was left out of the data read from it, and nothing of it was run."));
}

bool QVLibrary::repairAndReport(bool announceRestore, bool foreignNamed)
{
    if (!repairDatabase() && m_repairOutcome != RepairOutcome::Partial) {
        // A repair that recovered nothing is no success: the library does not open as an empty one.
        const QString message =
            m_repairOutcome == RepairOutcome::NothingRecovered
                ? qv::localize(QStringLiteral("Nothing could be recovered from the damaged database, and no usable "
                                              "backup was found. The damaged files were kept in the library folder. "
                                              "Please contact support."))
                : qv::localize(
                      QStringLiteral("An error occured while repairing the database. Please contact support."));
        LibraryPresenter::ask(LibraryPresenter::alertWithError(QVError::make(QVError::Ordinary, message)));
        return false;
    }
    if (m_repairOutcome == RepairOutcome::Partial) {
        if (!choosePartialRepair())
            return false;
    } else if (m_repairOutcome == RepairOutcome::Recovered && !foreignNamed && !m_repairLeftOut.isEmpty()) {
        // Named as an open that could read the schema names it before the repair.
        LibraryPresenter::ask({LibraryPresenter::Style::Warning,
                               qv::localize(QStringLiteral("The database holds something this program does not make")),
                               leftOutText(),
                               {qv::localize(QStringLiteral("OK"))}});
    } else if (m_repairOutcome == RepairOutcome::RestoredBackup && announceRestore) {
        const QDateTime when = QFileInfo(m_restoredBackup).lastModified();
        LibraryPresenter::ask(
            {LibraryPresenter::Style::Warning,
             qv::localize(QStringLiteral("The database was restored from a backup")),
             qv::localize(QStringLiteral("Nothing could be read from the damaged database. The backup of %1 was "
                                         "restored; changes made since then are missing. The damaged files were kept "
                                         "in the library folder."))
                 .arg(QLocale().toString(when, QLocale::ShortFormat)),
             {qv::localize(QStringLiteral("OK"))}});
    }
    const QString storePath = joinPath(kStoreFileName);
    if (m_checksInBackground && QFileInfo(storePath).size() >= libraryopen::backgroundCheckFrom()) {
        // A backup restored from an earlier build is changed as it opens, beside the main loop.
        QString noBackup;
        if (!openStoreForWindow(noBackup, false))
            return false;
        if (m_moc)
            m_moc.load()->persistentStoreCoordinator()->endWriteHold(true);
    } else {
        m_coredata = std::make_unique<QVCoreData>(QVariant(storePath));
        m_moc = m_coredata->moc();
    }
    if (!m_moc || !storeLooksSound()) {
        LibraryPresenter::ask(LibraryPresenter::alertWithError(QVError::make(
            QVError::Ordinary,
            qv::localize(QStringLiteral("The repair did not solve the problem. Please contact support.")))));
        releaseStore();
        return false;
    }
    return true;
}

bool QVLibrary::choosePartialRepair()
{
    const PartialRepair &found = m_partial;
    const QString useSalvage = qv::localize(QStringLiteral("Use Recovered Data"));
    const QString useBackup = qv::localize(QStringLiteral("Use Backup"));
    // Never fewer than were lost: a figure from the file's statistics or its highest key can be far below it.
    // Each sentence takes the plural form of the count it speaks of (the lost ones where it names two).
    QString text =
        found.lost <= 0
            ? qv::localizeCount(QStringLiteral("%n document could be read from the damaged database, which could not "
                                               "be read whole; what it held besides is not known."),
                                QStringLiteral("%n documents could be read from the damaged database, which could "
                                               "not be read whole; what it held besides is not known."),
                                found.salvaged)
            : (found.exact ? qv::localizeCount(QStringLiteral("Only %1 of the %2 documents could be read from the "
                                                              "damaged database; %n is lost from it."),
                                               QStringLiteral("Only %1 of the %2 documents could be read from the "
                                                              "damaged database; %n are lost from it."),
                                               found.lost)
                           : qv::localizeCount(QStringLiteral("Only %1 of at least %2 documents could be read from "
                                                              "the damaged database; at least %n is lost from it."),
                                               QStringLiteral("Only %1 of at least %2 documents could be read from "
                                                              "the damaged database; at least %n are lost from it."),
                                               found.lost))
                  .arg(QLocale().toString(found.salvaged), QLocale().toString(found.salvaged + found.lost));
    QStringList buttons{useSalvage};
    if (!found.backup.isEmpty()) {
        text += QLatin1Char(' ') +
                qv::localizeCount(QStringLiteral("The backup of %1 holds %n document; changes made since then are "
                                                 "missing from it."),
                                  QStringLiteral("The backup of %1 holds %n documents; changes made since then are "
                                                 "missing from it."),
                                  found.backupCount)
                    .arg(QLocale().toString(QFileInfo(found.backup).lastModified(), QLocale::ShortFormat));
        // What choosing it loses, counted as the recovered data's loss is.
        text += QLatin1Char(' ') +
                (found.backupLost > 0
                     ? qv::localizeCount(QStringLiteral("At least %n document of the library is missing from it."),
                                         QStringLiteral("At least %n documents of the library are missing from it."),
                                         found.backupLost)
                     : qv::localize(QStringLiteral("No document of the library is known to be missing from it.")));
        // The one that holds more comes first.
        if (found.backupCount > found.salvaged)
            buttons.prepend(useBackup);
        else
            buttons.append(useBackup);
    }
    // The stored files are the only copy left of what the database lost: neither choice removes any. Where every
    // stored file is named, there is nothing to bring back and nothing is said ("the 0 stored files are brought
    // back" read as a loss).
    if (found.backup.isEmpty() && found.unnamedFiles > 0)
        text += QLatin1Char(' ') +
                qv::localizeCount(QStringLiteral("The one stored file the recovered data does not name is brought "
                                                 "back as a document and analysed again; it is not deleted."),
                                  QStringLiteral("The %n stored files the recovered data does not name are brought "
                                                 "back as documents and analysed again; none is deleted."),
                                  found.unnamedFiles);
    else if (!found.backup.isEmpty() && (found.unnamedFiles > 0 || found.backupUnnamedFiles > 0))
        text += QLatin1Char(' ') +
                qv::localize(QStringLiteral("Whichever you choose, the stored files it does not name (%1 beside the "
                                            "recovered data, %2 beside the backup) are brought back as documents and "
                                            "analysed again; none is deleted."))
                    .arg(QLocale().toString(found.unnamedFiles), QLocale().toString(found.backupUnnamedFiles));
    text += QLatin1Char(' ') +
            qv::localize(QStringLiteral("The damaged files were kept in the library folder; Cancel leaves the "
                                        "library closed and offers the choice again at the next open."));
    buttons.append(qv::localize(QStringLiteral("Cancel")));
    if (const QString leftOut = leftOutText(); !leftOut.isEmpty())
        text += QLatin1Char(' ') + leftOut;
    QVLogError(QStringLiteral("Partial repair: %1 documents read, %2%3 lost, %4 stored files unnamed; backup %5 with "
                              "%6, at least %8 lost, %7 stored files unnamed")
                   .arg(found.salvaged)
                   .arg(found.exact ? QString() : QStringLiteral("at least "))
                   .arg(found.lost)
                   .arg(found.unnamedFiles)
                   .arg(found.backup.isEmpty() ? QStringLiteral("none") : found.backup)
                   .arg(found.backupCount)
                   .arg(found.backupUnnamedFiles)
                   .arg(found.backupLost));
    const QString answer = LibraryPresenter::ask({LibraryPresenter::Style::Critical,
                                                  qv::localize(QStringLiteral("Only part of the database could be "
                                                                              "recovered")),
                                                  text, buttons});
    QString chosen;
    if (answer == useSalvage)
        chosen = found.salvage;
    else if (answer == useBackup && !found.backup.isEmpty())
        chosen = found.backup;
    // The repair offered the backup from a read of its schema and its count: every page and index entry of it is
    // checked now that it is chosen, before it is put in place. One that fails is told, and the choice is asked
    // again without it; nothing has been changed.
    if (!chosen.isEmpty() && chosen == found.backup && !StoreSalvage::isSound(chosen)) {
        QVLogError(QStringLiteral("Repair: the chosen backup %1 failed the full check").arg(chosen));
        LibraryPresenter::ask(
            {LibraryPresenter::Style::Warning,
             qv::localize(QStringLiteral("The backup could not be used")),
             qv::localize(QStringLiteral("The backup of %1 is damaged, so it was not put in place; nothing was "
                                         "changed. Choose again without it."))
                 .arg(QLocale().toString(QFileInfo(found.backup).lastModified(), QLocale::ShortFormat)),
             {qv::localize(QStringLiteral("OK"))}});
        m_partial.backup.clear();
        m_partial.backupCount = 0;
        m_partial.backupUnnamedFiles = 0;
        m_partial.backupLost = 0;
        return choosePartialRepair();
    }
    if (chosen.isEmpty())
        return false;
    if (!installRepairCandidate(chosen)) {
        LibraryPresenter::ask(LibraryPresenter::alertWithError(QVError::make(
            QVError::Ordinary,
            qv::localize(QStringLiteral("The chosen database could not be put in place. Please contact support.")))));
        return false;
    }
    m_repairOutcome = chosen == found.backup ? RepairOutcome::RestoredBackup : RepairOutcome::Recovered;
    m_restoredBackup = chosen == found.backup ? chosen : QString();
    return true;
}

bool QVLibrary::installRepairCandidate(const QString &candidate)
{
    if (storeFileIsPresent())
        return false;
    // A candidate is a file of the package's own folders ("Damaged …", "Backup"), reached without following a link.
    const QString prefix = packagePath() + QLatin1Char('/');
    const QString relative = candidate.startsWith(prefix) ? candidate.mid(prefix.size()) : QString();
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    QString why = QStringLiteral("not a file of the library");
    const PackageFolder package = PackageFolder::open(packagePath(), &why);
    const PackageFolder from =
        slash > 0 ? package.folder(relative.left(slash), PackageFolder::Make::No, &why) : PackageFolder();
    if (!from.isOpen()) {
        QVLogError(QStringLiteral("Repair candidate %1 could not be put in place: %2").arg(candidate, why));
        return false;
    }
    for (const QString &side : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        package.remove(kStoreFileName + side);
    package.remove(kStoreFileName); // empty, or it would be present
    // Copied, so the "Damaged …" folder keeps what it offered; written beside and renamed in, so a kill leaves no
    // half store.
    if (!package.copyFile(from, relative.mid(slash + 1), kStoreFileName, &why)) {
        QVLogError(QStringLiteral("Repair candidate %1 could not be put in place: %2").arg(candidate, why));
        return false;
    }
    QVLogInfo(QStringLiteral("Repair candidate %1 put in place").arg(candidate));
    return true;
}

bool QVLibrary::storeFileIsPresent() const
{
    const QFileInfo store(joinPath(kStoreFileName));
    if (store.exists() && store.size() > 0)
        return true;
    // A store killed while it was first made is empty beside a log that holds its pages: sqlite reads them back.
    const QFileInfo log(joinPath(kStoreFileName + QStringLiteral("-wal")));
    return store.exists() && log.exists() && log.size() > 0;
}

QVLibrary::MissingStore QVLibrary::offerRestoreOfMissingStore()
{
    if (storeFileIsPresent())
        return MissingStore::Proceed;
    const QString store = joinPath(kStoreFileName);
    const PackageFolder package = PackageFolder::open(packagePath());
    static const QRegularExpression s_backup(QStringLiteral("^Database(-.*)?\\.sqlite$"));
    QList<PackageFolder::Entry> candidates;
    for (const PackageFolder::Entry &entry : package.folder(kBackupFolderName)
                                                 .entries(PackageFolder::Details::Stat)
                                                 .value_or(QList<PackageFolder::Entry>()))
        if (entry.kind == PackageFolder::Kind::File && s_backup.match(entry.name).hasMatch())
            candidates.append(entry);
    std::sort(candidates.begin(), candidates.end(),
              [](const PackageFolder::Entry &a, const PackageFolder::Entry &b) { return a.modified > b.modified; });
    // A repair that was interrupted or declined left its folder: the library is damaged, not new.
    const auto entries = package.entries().value_or(QList<PackageFolder::Entry>());
    const bool repairedBefore = std::any_of(entries.cbegin(), entries.cend(), [](const PackageFolder::Entry &entry) {
        return entry.kind == PackageFolder::Kind::Folder && entry.name.startsWith(QLatin1String("Damaged "));
    });
    if (candidates.isEmpty() && !repairedBefore)
        return MissingStore::Proceed; // a new library: its store is made now
    QVLogError(QStringLiteral("Store missing or empty beside %1: %2")
                   .arg(repairedBefore ? QStringLiteral("an earlier repair") : QStringLiteral("a backup"), store));
    const QString restore = qv::localize(QStringLiteral("Restore"));
    const QString text =
        repairedBefore
            ? qv::localize(QStringLiteral("The library holds no database, but what an earlier repair found was kept. "
                                          "Would you like to restore the library from it?"))
            : qv::localize(QStringLiteral("The library holds no database, but a backup of %1 was found. Would you like "
                                          "to restore it? Changes made since then are missing."))
                  .arg(QLocale().toString(QDateTime::fromMSecsSinceEpoch(candidates.first().modified),
                                          QLocale::ShortFormat));
    const QString answer = LibraryPresenter::ask({LibraryPresenter::Style::Critical,
                                                  qv::localize(QStringLiteral("The database of this library is "
                                                                              "missing")),
                                                  text,
                                                  {restore, qv::localize(QStringLiteral("Cancel"))}});
    if (answer != restore)
        return MissingStore::Refused;
    if (!repairAndReport(false))
        return MissingStore::Refused;
    return MissingStore::Opened;
}

bool QVLibrary::repairDatabase()
{
    m_repairOutcome = RepairOutcome::Failed;
    m_restoredBackup.clear();
    m_repairLeftOut.clear();
    const QString script = repairScript();
    const QString package = packagePath();
    if (script.isEmpty() || package.isEmpty())
        return false;
    // The folder that keeps the damaged store is made here, where nothing stands: a name made in advance inside the
    // package (a link to another library) is passed over, and the script moves only into this one.
    QString damagedName;
    PackageFolder damaged;
    const PackageFolder root = PackageFolder::open(package);
    const auto size = [&root](const QString &name) {
        const auto found = root.entry(name);
        return found && found->kind == PackageFolder::Kind::File ? found->size : 0;
    };
    if (size(kStoreFileName) > 0 || size(kStoreFileName + QStringLiteral("-wal")) > 0) {
        QString why;
        damaged =
            root.newFolder(QStringLiteral("Damaged %1")
                               .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))),
                           &damagedName, &why);
        if (!damaged.isOpen()) {
            QVLogError(QStringLiteral("Repair has no folder for the damaged store: %1").arg(why));
            return false;
        }
    }
    QProcess task;
    task.setProgram(script);
    task.setArguments(damaged.isOpen() ? QStringList{package, damaged.path()} : QStringList{package});
    task.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORDALO_STORE_REPAIR"), repairHelper());
    task.setProcessEnvironment(environment);
    task.start();
    if (!task.waitForFinished(-1)) {
        QVLogError(QStringLiteral("Repair script failed: %1").arg(task.errorString()));
        return false;
    }
    QVLogInfo(QStringLiteral("Repair script exited with %1").arg(task.exitCode()));
    // A folder the script had no use for (it stopped first) is not taken for an earlier repair's at the next open.
    if (damaged.isOpen() && root.removeEmptyFolder(damagedName))
        QVLogInfo(QStringLiteral("Empty repair folder removed: %1").arg(damaged.path()));
    // The store the repair leaves may lack records of files noted in flight that were saved: none of them may be
    // taken for debris of a kill any more. (The info files' notes stay, so that the script's count of what was lost
    // leaves them out also when the choice is made at a later open: they may be debris.)
    QVStorage::forgetKeysInFlight(package);
    if (task.exitStatus() != QProcess::NormalExit)
        return false;
    // 0: read from the damaged file; 10: a backup (named on standard output) restored; 20: nothing recovered.
    const QString output = QString::fromLocal8Bit(task.readAllStandardOutput());
    // The script names files relative to the package, percent-encoded.
    const auto inPackage = [&package](const QString &told) {
        return package + QLatin1Char('/') + QUrl::fromPercentEncoding(told.trimmed().toLatin1());
    };
    const QStringList lines = output.split(QLatin1Char('\n'));
    if (task.exitCode() == 0 || task.exitCode() == 30)
        for (const QString &line : lines)
            if (line.startsWith(QLatin1String("leftOut=")))
                m_repairLeftOut = line.mid(8);
    switch (task.exitCode()) {
    case 0:
        m_repairOutcome = RepairOutcome::Recovered;
        return true;
    case 10:
        m_repairOutcome = RepairOutcome::RestoredBackup;
        m_restoredBackup = inPackage(output);
        return true;
    case 20:
        m_repairOutcome = RepairOutcome::NothingRecovered;
        return false;
    case 30: {
        m_partial = {};
        for (const QString &line : lines) {
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            const QString key = line.left(equals);
            const QString value = line.mid(equals + 1);
            if (key == QLatin1String("salvage"))
                m_partial.salvage = inPackage(value);
            else if (key == QLatin1String("salvaged"))
                m_partial.salvaged = value.toLongLong();
            else if (key == QLatin1String("lost"))
                m_partial.lost = value.toLongLong();
            else if (key == QLatin1String("exact"))
                m_partial.exact = value == QLatin1String("1");
            else if (key == QLatin1String("unnamedFiles"))
                m_partial.unnamedFiles = value.toLongLong();
            else if (key == QLatin1String("backup"))
                m_partial.backup = inPackage(value);
            else if (key == QLatin1String("backupCount"))
                m_partial.backupCount = value.toLongLong();
            else if (key == QLatin1String("backupUnnamedFiles"))
                m_partial.backupUnnamedFiles = value.toLongLong();
            else if (key == QLatin1String("backupLost"))
                m_partial.backupLost = value.toLongLong();
        }
        if (m_partial.salvage.isEmpty())
            return false;
        m_repairOutcome = RepairOutcome::Partial;
        return false;
    }
    default:
        return false;
    }
}

void QVLibrary::setRepairScriptPath(const QString &path)
{
    QMutexLocker lock(&s_scriptMutex);
    s_repairScriptPath = path;
}
