// store: looks into an object store with the model the store itself records.
//   store info STORE                                 metadata and the number of objects per entity (JSON)
//   store count STORE ENTITY [PREDICATE]             the number of matching objects
//   store fetch STORE ENTITY [PREDICATE] [--sort KEY[:desc][:localized]]... [--limit N]
//                                                    the matching objects with their stored attributes (JSON)
#include "ToolCommand.h"

#include "platform/store/QVManagedObjectContext.h"

#include "kit/QVDecimal.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kStoreUsage =
    QStringLiteral("store info STORE | store count STORE ENTITY [PREDICATE] | store fetch STORE "
                   "ENTITY [PREDICATE] [--sort KEY[:desc][:localized]]... [--limit N]");

// Turns one stored attribute value into JSON. An invalid variant becomes null, a decimal becomes
// its string form rather than a JSON number, a date becomes UTC ISO 8601 with milliseconds, and a
// byte array becomes Base64 text. Anything else goes through QJsonValue::fromVariant.
QJsonValue jsonValue(const QVariant &value)
{
    if (!value.isValid())
        return QJsonValue::Null;
    if (value.typeId() == qMetaTypeId<QVDecimal>())
        return value.value<QVDecimal>().toString();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray().toBase64());
    return QJsonValue::fromVariant(value);
}

int runStore(const QStringList &args)
{
    if (args.size() < 2)
        return tool::usageError(kStoreUsage);
    const QString &command = args[0];
    const QString &path = args[1];
    QVError error;
    // The model is the one the store file records, not the program's current model. The store is
    // opened only if reading that model succeeded, and either failure leaves its reason in error,
    // which is printed with status 1.
    auto model = QVPersistentStoreCoordinator::storedModel(path, &error);
    auto store = model ? QVPersistentStoreCoordinator::open(path, model, &error) : nullptr;
    if (!store) {
        tool::err(QStringLiteral("store: ") + error.localizedDescription());
        return 1;
    }
    // End-of-turn saving is switched off, so the context does not save by itself when the event
    // loop turn ends.
    QVManagedObjectContext moc(store);
    moc.setSavesAtEndOfTurn(false);
    int status = 0;
    if (command == QLatin1String("info")) {
        QJsonObject counts;
        for (const QString &name : model->entityNames()) {
            QVFetchRequest request(name);
            // Each entity is counted without its subentities, so an object counts only under its
            // own entity. A count that fails shows as -1.
            request.includesSubentities = false;
            counts.insert(name, moc.count(request).value_or(-1));
        }
        tool::out(QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("uuid"), store->storeUUID()},
                                                              {QStringLiteral("versionHash"), model->versionHash()},
                                                              {QStringLiteral("objects"), counts}})
                                        .toJson()));
    } else if ((command == QLatin1String("count") || command == QLatin1String("fetch")) && args.size() >= 3) {
        QVFetchRequest request(args[2]);
        // After ENTITY, --limit and --sort each take the next argument, and any other word is
        // parsed as the predicate; a later predicate replaces an earlier one. A trailing --limit
        // or --sort with no value falls through to the predicate branch. A non-numeric limit reads
        // as 0.
        for (int i = 3; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--limit") && i + 1 < args.size()) {
                request.fetchLimit = args[++i].toInt();
            } else if (args[i] == QLatin1String("--sort") && i + 1 < args.size()) {
                const QStringList parts = args[++i].split(QLatin1Char(':'));
                // "date:desc:localized" splits into date, desc and localized, giving key date,
                // descending, with the localized case-insensitive comparison. The sort is
                // ascending unless desc appears anywhere after the key.
                QVSortDescriptor sort = QVSortDescriptor::by(parts[0], !parts.contains(QStringLiteral("desc")));
                if (parts.contains(QStringLiteral("localized")))
                    sort.comparison = QVSortDescriptor::Comparison::LocalizedCaseInsensitive;
                request.sortDescriptors.append(sort);
            } else {
                request.predicate = QVPredicate::parse(args[i], {}, &error);
                if (!request.predicate) {
                    tool::err(QStringLiteral("store: ") + error.localizedDescription());
                    return 2;
                }
            }
        }
        if (command == QLatin1String("count")) {
            // An empty optional means the count failed with error set; status becomes 1 and the
            // shared report below prints it.
            const auto n = moc.count(request, &error);
            if (n)
                tool::out(QString::number(*n));
            else
                status = 1;
        } else {
            const auto objects = moc.fetch(request, &error);
            QJsonArray rows;
            // A failed fetch iterates an empty list and sets status 1. Each object becomes its URI
            // as id, plus every attribute property not marked storedApart; properties without an
            // attribute are left out.
            for (auto *o : objects.value_or(QList<QVManagedObject *>{})) {
                QJsonObject row{{QStringLiteral("id"), o->objectID().uriRepresentation().toString()}};
                for (const auto &p : o->entity()->properties())
                    if (p.attribute && !p.attribute->storedApart)
                        row.insert(p.name(), jsonValue(o->value(p.name())));
                rows.append(row);
            }
            if (objects)
                tool::out(QString::fromUtf8(QJsonDocument(rows).toJson()));
            else
                status = 1;
        }
        // Shared by count and fetch, so both report a failure the same way after any partial
        // output.
        if (status)
            tool::err(QStringLiteral("store: ") + error.localizedDescription());
    } else {
        return tool::usageError(kStoreUsage);
    }
    // Reached by info and by count or fetch; status is 0 unless the count or fetch failed.
    store->close();
    return status;
}

} // namespace

ORDALO_TOOL_COMMAND("store", "store info|count|fetch STORE ...  (object store contents)", ToolApp::Core, runStore);
