// DocumentInfo's reading of info files, apart from its cache and the documents' records (DocumentInfo.cpp): the
// repair helper reads the package's info files with it and links none of the rest of the model.
#include "model/DocumentInfo.h"
#include "model/DocumentInfo_p.h"

#include "platform/plist/QVKeyedUnarchiver.h"

#include "kit/Coercion.h"
#include "kit/Log.h"
#include "kit/PackageFolder.h"

#include <atomic>

namespace {
// An info file is a keyed archive of the recognition result and the page text: a few megabytes at most. A larger one
// is no info of ours and is not read.
std::atomic<qint64> s_maxInfoBytes{DocumentInfo::kMaxInfoBytes};
} // namespace

namespace documentinfo {

std::optional<QByteArray> infoFileBytes(const PackageFolder &infos, const QString &uid)
{
    QString why;
    std::optional<QByteArray> bytes = infos.readFile(uid + QStringLiteral(".plist"), s_maxInfoBytes.load(), &why);
    if (!bytes && infos.kindOf(uid + QStringLiteral(".plist")) == PackageFolder::Kind::File)
        QVLogWarn(QStringLiteral("Document info of %1 not read: %2").arg(uid, why));
    return bytes;
}

std::optional<QVariantMap> unarchivedInfo(const QVariant &data)
{
    if (data.typeId() != QMetaType::QByteArray || data.toByteArray().isEmpty())
        return std::nullopt;
    const QVariant root = QVKeyedUnarchiver::unarchivedObject(data.toByteArray());
    if (root.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root.toMap();
}

bool isPlainName(const QString &uid)
{
    return !uid.isEmpty() && uid != QLatin1String(".") && uid != QLatin1String("..") &&
           !uid.contains(QLatin1Char('/')) && !uid.contains(QLatin1Char('\\')) && !uid.contains(QChar(0));
}

} // namespace documentinfo

std::optional<QVariantMap> DocumentInfo::infoObjectOfFile(const PackageFolder &infos, const QString &uid)
{
    if (!documentinfo::isPlainName(uid))
        return std::nullopt;
    const std::optional<QByteArray> bytes = documentinfo::infoFileBytes(infos, uid);
    return bytes ? documentinfo::unarchivedInfo(*bytes) : std::nullopt;
}

QString DocumentInfo::recognisedText(const std::optional<QVariantMap> &info)
{
    return info ? qv::key(*info, QStringLiteral("info")).toMap().value(QStringLiteral("text")).toString() : QString();
}

qint64 DocumentInfo::maxInfoBytes()
{
    return s_maxInfoBytes.load();
}

void DocumentInfo::setMaxInfoBytes(qint64 bytes)
{
    s_maxInfoBytes = bytes;
}
