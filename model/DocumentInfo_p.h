#pragma once
// The reading of info files that DocumentInfo's two sources share: DocumentInfoFile.cpp, which the repair helper
// links without the rest of the model, and DocumentInfo.cpp.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class PackageFolder;

namespace documentinfo {

// The bytes of the uid's info file, or nothing (no file, or one beyond the limit, which is logged).
std::optional<QByteArray> infoFileBytes(const PackageFolder &infos, const QString &uid);
// The info of a keyed archive's bytes, or nothing when they hold none.
std::optional<QVariantMap> unarchivedInfo(const QVariant &data);
// A uid that is one plain file name; anything else must never become part of a path.
bool isPlainName(const QString &uid);

} // namespace documentinfo
