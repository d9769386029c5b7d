// plist: prints a property list or keyed archive as JSON, or converts a property list to XML or binary.

#include "ToolCommand.h"
#include "kit/QVJSON.h"
#include "platform/plist/QVKeyedUnarchiver.h"
#include "platform/plist/QVPlistUID.h"
#include "platform/plist/QVPropertyList.h"

#include <QFile>

namespace {
const QString kPlistUsage = QStringLiteral("plist [--archive] FILE | plist --xml|--binary IN OUT");

// Bytes and UIDs have no JSON form: show them as tagged texts.
QVariant printable(const QVariant &value)
{
    // Maps and lists are rebuilt with each item made printable in turn, at any depth.
    switch (value.metaType().id()) {
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = printable(it.value());
        return map;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = printable(item);
        return list;
    }
    case QMetaType::QByteArray:
        // Bytes are shown as base64 inside a "<data ...>" tag.
        return QStringLiteral("<data %1>").arg(QString::fromLatin1(value.toByteArray().toBase64()));
    default:
        // A UID becomes a "<uid N>" tag holding its number. Every other value passes through
        // unchanged.
        if (value.metaType() == QMetaType::fromType<QVPlistUID>())
            return QStringLiteral("<uid %1>").arg(value.value<QVPlistUID>().value);
        return value;
    }
}

int plistCommand(const QStringList &args)
{
    QVError error;
    // Conversion needs exactly three arguments. Both a read that fails and a write that fails
    // report the same error object.
    if (args.size() == 3 && (args.at(0) == QLatin1String("--xml") || args.at(0) == QLatin1String("--binary"))) {
        const QVariant value = QVPropertyList::readFile(args.at(1), &error);
        const auto format =
            args.at(0) == QLatin1String("--xml") ? QVPropertyList::Format::Xml : QVPropertyList::Format::Binary;
        if (!value.isValid() || !QVPropertyList::writeFile(args.at(2), value, format, &error)) {
            tool::err(error.localizedDescription());
            return 1;
        }
        return 0;
    }
    // --archive reads the file as a keyed archive and needs exactly two arguments. Otherwise
    // exactly one file is read as a property list.
    const bool archive = args.size() == 2 && args.at(0) == QLatin1String("--archive");
    if (args.size() != 1 && !archive)
        return tool::usageError(kPlistUsage);
    QVariant value;
    if (archive) {
        QFile file(args.at(1));
        if (!file.open(QIODevice::ReadOnly)) {
            tool::err(QStringLiteral("%1: %2").arg(args.at(1), file.errorString()));
            return 1;
        }
        value = QVKeyedUnarchiver::unarchivedObject(file.readAll(), &error);
    } else {
        value = QVPropertyList::readFile(args.at(0), &error);
    }
    if (!value.isValid()) {
        tool::err(error.localizedDescription());
        return 1;
    }
    const std::optional<QString> json = qv::toJSONPretty(qv::jsonObject(printable(value)));
    // A value with no JSON form prints a placeholder text but still returns status 0.
    tool::out(json.value_or(QStringLiteral("(no JSON form)")));
    return 0;
}
} // namespace

ORDALO_TOOL_COMMAND("plist", "plist [--archive] FILE | plist --xml|--binary IN OUT", ToolApp::Core, plistCommand);
