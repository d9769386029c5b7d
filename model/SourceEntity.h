#pragma once
// A watched folder: the folder path, its kind (files, mail, folder), whether it is active and whether files
// imported from it are deleted afterwards (kept in the archived flag).

#include "model/WorkspaceRelatedEntity.h"

class SourceEntity : public WorkspaceRelatedEntity {
public:
    static QString entityName() { return QStringLiteral("SourceEntity"); }
    static QVFetchRequest fetchRequest() { return QVFetchRequest(entityName()); }

    enum Mode { Files = 0, Mail = 1, Folder = 2 };

    QString folderPath() const { return stringValue(QStringLiteral("folderPath")); }
    void setFolderPath(const QString &path) { setValue(QStringLiteral("folderPath"), path); }
    int mode() const { return value(QStringLiteral("mode")).toInt(); }
    void setMode(int mode) { setValue(QStringLiteral("mode"), mode); }
    bool isActive() const { return flag(QStringLiteral("active")); }
    void setActive(bool active) { setValue(QStringLiteral("active"), active); }

    // "Files", "Mail" or "Folder" by mode; empty for any other mode.
    QString image() const;
    // The folder path with the home folder as "~"; "" without a folder.
    QString subTitle() const;
    bool deleteAfterImport() const { return isArchived(); }
    void setDeleteAfterImport(bool on) { setArchived(on); }
    // YES when already on; otherwise only for an existing folder without visible entries.
    bool canDeleteAfterImport() const;

protected:
    std::optional<QVariant> derivedValue(const QString &key) const override;
    const QHash<QString, QStringList> &keyDependencies() const override;
};
