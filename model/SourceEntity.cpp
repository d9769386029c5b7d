/*
 * Derives display values for a watched source: an image name by mode, a short path with the home
 * folder as "~", and whether delete-after-import may be offered. derivedValue serves these four
 * keys by name and hands other keys to the base class. keyDependencies lists the stored keys these
 * values are recomputed from.
 */
#include "model/SourceEntity.h"

#include "kit/QVFileManager.h"

#include <QDir>

QString SourceEntity::image() const
{
    switch (mode()) {
    case Files:
        return QStringLiteral("Files");
    case Mail:
        return QStringLiteral("Mail");
    case Folder:
        return QStringLiteral("Folder");
    default:
        return {};
    }
}

QString SourceEntity::subTitle() const
{
    QString path = folderPath();
    // Returns an empty but non-null string rather than a null QString.
    if (path.isEmpty())
        return QString(QLatin1String(""));
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The slash check keeps a sibling folder such as /home/user2 from being shortened as if it lay
    // inside /home/user.
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

bool SourceEntity::canDeleteAfterImport() const
{
    if (deleteAfterImport())
        return true;
    const QString path = folderPath();
    // Only an existing folder whose listing succeeds and holds nothing but dot-names qualifies, so
    // an empty folder does.
    if (path.isEmpty() || !qv::qvIsDir(path))
        return false;
    const auto names = qv::qvListDir(path);
    if (!names)
        return false;
    for (const auto &name : *names)
        if (!name.startsWith(QLatin1Char('.')))
            return false;
    return true;
}

std::optional<QVariant> SourceEntity::derivedValue(const QString &key) const
{
    if (key == QLatin1String("image"))
        return QVariant(image());
    if (key == QLatin1String("subTitle"))
        return QVariant(subTitle());
    if (key == QLatin1String("deleteAfterImport"))
        return QVariant(deleteAfterImport());
    if (key == QLatin1String("canDeleteAfterImport"))
        return QVariant(canDeleteAfterImport());
    return WorkspaceRelatedEntity::derivedValue(key);
}

const QHash<QString, QStringList> &SourceEntity::keyDependencies() const
{
    // Computed on the first call and shared by every SourceEntity afterwards.
    static const QHash<QString, QStringList> s_deps = [this] {
        auto deps = WorkspaceRelatedEntity::keyDependencies();
        deps.insert(QStringLiteral("image"), {QStringLiteral("mode")});
        deps.insert(QStringLiteral("deleteAfterImport"), {QStringLiteral("archived")});
        deps.insert(QStringLiteral("canDeleteAfterImport"), {QStringLiteral("archived")});
        return deps;
    }();
    return s_deps;
}
