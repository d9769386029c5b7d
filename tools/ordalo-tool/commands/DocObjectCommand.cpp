// docobject write [--library PATH] [--plist]: prints the document objects of the library package at PATH (or of
// a store of sample documents) as a JSON array. docobject read FILE.json: reads the objects of a JSON array into
// a new store (assets only from files below the JSON file's folder) and prints them as written from there.
// docobject roundtrip [--library PATH]: writes the objects beside the store, reads them into a new store, writes
// them again and reports every object that differs apart from the fields that name the store.
#include "ToolCommand.h"

#include "model/DocumentEntity.h"
#include "model/QVDocumentObject.h"
#include "model/QVSampleDocuments.h"

#include "kit/QVJSON.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
const QString kUsage =
    QStringLiteral("docobject write [--library PATH] [--plist] | read FILE.json | roundtrip [--library PATH]");

QVariantList objectsOf(QVSampleDocuments &store, bool plist)
{
    QVariantList objects;
    for (const auto *document : store.documents())
        objects.append(plist ? QVDocumentObject::toPlistObject(*document) : QVDocumentObject::toJSONObject(*document));
    return objects;
}

QString jsonText(const QVariant &value)
{
    return qv::toJSONPretty(qv::jsonObject(value)).value_or(QStringLiteral("null"));
}

// The objects of the array read into the store; a count of objects skipped (not objects, or uids already there).
int readInto(QVSampleDocuments &store, const QVariantList &objects, const QString &assetFolder)
{
    int skipped = 0;
    for (const QVariant &object : objects)
        if (object.typeId() != QMetaType::QVariantMap ||
            !QVDocumentObject::insertFromJSONObject(store.context(), object.toMap(), assetFolder))
            ++skipped;
    store.save();
    return skipped;
}

std::unique_ptr<QVSampleDocuments> openSource(const QString &library)
{
    auto store = std::make_unique<QVSampleDocuments>(library);
    if (store->isValid() && library.isEmpty())
        store->fill();
    return store;
}

int roundTrip(const QString &library)
{
    auto source = openSource(library);
    if (!source->isValid()) {
        tool::err(source->error());
        return 1;
    }
    const QVariantList first = objectsOf(*source, false);
    const QString file = QDir(source->packageFolder()).filePath(QStringLiteral("documents.json"));
    QSaveFile out(file);
    const auto data = qv::toJSONData(qv::jsonObject(first));
    if (!data || !out.open(QIODevice::WriteOnly) || out.write(*data) != data->size() || !out.commit()) {
        tool::err(QStringLiteral("Not written: %1").arg(file));
        return 1;
    }
    QVSampleDocuments copy;
    if (!copy.isValid()) {
        tool::err(copy.error());
        return 1;
    }
    const int skipped = readInto(copy, qv::fromJSON(QByteArray(*data)).toList(), QFileInfo(file).absolutePath());
    QFile::remove(file);
    const QVariantList second = objectsOf(copy, false);

    QHash<QString, QVariantMap> again;
    for (const QVariant &object : second)
        again.insert(object.toMap().value(QStringLiteral("id")).toString(), object.toMap());
    int differing = 0;
    for (const QVariant &object : first) {
        const QVariantMap a = object.toMap();
        const QString id = a.value(QStringLiteral("id")).toString();
        const QString before = jsonText(QVDocumentObject::withoutStoreFields(a));
        const QString after = jsonText(QVDocumentObject::withoutStoreFields(again.value(id)));
        if (before != after) {
            ++differing;
            tool::out(QStringLiteral("differs: %1\n--- first\n%2\n--- again\n%3").arg(id, before, after));
        }
    }
    tool::out(QStringLiteral("round trip: %1 documents written, %2 read back, %3 skipped, %4 differ")
                  .arg(first.size())
                  .arg(second.size())
                  .arg(skipped)
                  .arg(differing));
    return differing == 0 && first.size() == second.size() ? 0 : 2;
}
} // namespace

ORDALO_TOOL_COMMAND("docobject",
                    "docobject write [--library PATH] [--plist] | read FILE.json | roundtrip [--library PATH]",
                    ToolApp::Core, [](const QStringList &args) {
                        if (args.isEmpty())
                            return tool::usageError(kUsage);
                        QString library;
                        bool plist = false;
                        QStringList rest;
                        for (int i = 1; i < args.size(); ++i) {
                            if (args.at(i) == QLatin1String("--library") && i + 1 < args.size())
                                library = args.at(++i);
                            else if (args.at(i) == QLatin1String("--plist"))
                                plist = true;
                            else
                                rest.append(args.at(i));
                        }
                        const QString verb = args.first();
                        if (verb == QLatin1String("write") && rest.isEmpty()) {
                            auto source = openSource(library);
                            if (!source->isValid()) {
                                tool::err(source->error());
                                return 1;
                            }
                            tool::out(jsonText(objectsOf(*source, plist)));
                            return 0;
                        }
                        if (verb == QLatin1String("read") && rest.size() == 1) {
                            QFile in(rest.first());
                            if (!in.open(QIODevice::ReadOnly)) {
                                tool::err(QStringLiteral("Not readable: %1").arg(rest.first()));
                                return 1;
                            }
                            const QVariant objects = qv::fromJSON(in.readAll());
                            if (objects.typeId() != QMetaType::QVariantList) {
                                tool::err(QStringLiteral("No JSON array of document objects: %1").arg(rest.first()));
                                return 1;
                            }
                            QVSampleDocuments store;
                            const int skipped =
                                readInto(store, objects.toList(), QFileInfo(rest.first()).absolutePath());
                            tool::out(jsonText(objectsOf(store, false)));
                            if (skipped)
                                tool::err(QStringLiteral("%1 objects skipped").arg(skipped));
                            return 0;
                        }
                        if (verb == QLatin1String("roundtrip") && rest.isEmpty())
                            return roundTrip(library);
                        return tool::usageError(kUsage);
                    });
