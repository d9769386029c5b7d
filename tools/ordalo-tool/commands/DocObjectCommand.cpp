// docobject write [--library PATH] [--plist]: prints the document objects of the library package at PATH (or of
// a store of sample documents) as a JSON array. docobject read FILE.json: reads the objects of a JSON array into
// a new store (assets only from files below the JSON file's folder) and prints them as written from there.
// docobject roundtrip [--library PATH]: writes the objects into a private folder (never into the package), reads them
// into a new store, writes them again and reports every object that differs apart from the fields that name the store.
#include "ToolCommand.h"

#include "model/DocumentEntity.h"
#include "model/DocumentObject.h"
#include "model/SampleDocuments.h"

#include "kit/AtomicSaveFile.h"
#include "kit/QVJSON.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {
const QString kDocObjectUsage =
    QStringLiteral("docobject write [--library PATH] [--plist] | read FILE.json | roundtrip [--library PATH]");

QVariantList objectsOf(const QList<DocumentEntity *> &documents, bool plist)
{
    QVariantList objects;
    for (const auto *document : documents)
        objects.append(plist ? DocumentObject::toPlistObject(*document) : DocumentObject::toJSONObject(*document));
    return objects;
}

QString jsonText(const QVariant &value)
{
    return qv::toJSONPretty(qv::jsonObject(value)).value_or(QStringLiteral("null"));
}

// The objects of the array read into the store; a count of objects skipped (not objects, or uids already there).
int readInto(SampleDocuments &store, const QVariantList &objects, const QString &assetFolder)
{
    // Saved in steps: every fetch weighs the context's unsaved objects in memory, so one huge unsaved batch
    // would make the read grow with the square of its size.
    constexpr int kObjectsPerSave = 250;
    int skipped = 0;
    int unsaved = 0;
    for (const QVariant &object : objects) {
        if (object.typeId() != QMetaType::QVariantMap ||
            !DocumentObject::insertFromJSONObject(store.context(), object.toMap(), assetFolder))
            ++skipped;
        else if (++unsaved == kObjectsPerSave) {
            store.save();
            unsaved = 0;
        }
    }
    store.save();
    return skipped;
}

// Writes the objects of the documents as JSON into a private folder, reads them into a new store (files taken
// from the package folder), writes them again and compares, store fields left out.
int roundTrip(const QList<DocumentEntity *> &documents, const QString &packageFolder)
{
    QTemporaryDir scratch;
    const QVariantList first = objectsOf(documents, false);
    const QString file = QDir(scratch.path()).filePath(QStringLiteral("documents.json"));
    AtomicSaveFile out(file);
    const auto data = qv::toJSONData(qv::jsonObject(first));
    if (!data || !out.open(QIODevice::WriteOnly) || out.write(*data) != data->size() || !out.commit()) {
        tool::err(QStringLiteral("Not written: %1").arg(file));
        return 1;
    }
    SampleDocuments copy;
    if (!copy.isValid()) {
        tool::err(copy.error());
        return 1;
    }
    const int skipped = readInto(copy, qv::fromJSON(QByteArray(*data)).toList(), packageFolder);
    const QVariantList second = objectsOf(copy.documents(), false);

    QHash<QString, QVariantMap> again;
    for (const QVariant &object : second)
        again.insert(object.toMap().value(QStringLiteral("id")).toString(), object.toMap());
    int differing = 0;
    for (const QVariant &object : first) {
        const QVariantMap a = object.toMap();
        const QString id = a.value(QStringLiteral("id")).toString();
        // The export name follows the library's own template, which the scratch store does not have.
        auto comparable = [](const QVariantMap &object) {
            QVariantMap fields = DocumentObject::withoutStoreFields(object);
            fields.remove(QStringLiteral("exportFileName"));
            return jsonText(fields);
        };
        const QString before = comparable(a);
        const QString after = comparable(again.value(id));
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

ORDALO_TOOL_COMMAND(
    "docobject", "docobject write [--library PATH] [--plist] | read FILE.json | roundtrip [--library PATH]",
    ToolApp::Core, [](const QStringList &args) {
        if (args.isEmpty())
            return tool::usageError(kDocObjectUsage);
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
        const QString &verb = args.first();
        if (verb == QLatin1String("write") && rest.isEmpty()) {
            return tool::withDocuments(
                library, [&](QVManagedObjectContext &, const QList<DocumentEntity *> &documents, const QString &) {
                    tool::out(jsonText(objectsOf(documents, plist)));
                    return 0;
                });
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
            SampleDocuments store;
            const int skipped = readInto(store, objects.toList(), QFileInfo(rest.first()).absolutePath());
            tool::out(jsonText(objectsOf(store.documents(), false)));
            if (skipped)
                tool::err(QStringLiteral("%1 objects skipped").arg(skipped));
            return 0;
        }
        if (verb == QLatin1String("roundtrip") && rest.isEmpty())
            return tool::withDocuments(library, [&](QVManagedObjectContext &, const QList<DocumentEntity *> &documents,
                                                    const QString &folder) { return roundTrip(documents, folder); });
        return tool::usageError(kDocObjectUsage);
    });
