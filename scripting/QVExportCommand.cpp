#include "scripting/QVExportCommand.h"

#include "scripting/ScriptArguments.h"

#include "model/BaseEntity.h"
#include "model/DocumentObject.h"
#include "model/QVLibraryController.h"
#include "model/QVManagedObjectContextKit.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/plist/QVPropertyList.h"
#include "platform/store/QVFetchRequest.h"
#include "platform/store/QVManagedObjectContext.h"
#include "platform/store/QVManagedObjectModel.h"

#include "kit/FileWrite.h"
#include "kit/QVCoercion.h"
#include "kit/QVEJSON.h"
#include "kit/QVJSON.h"
#include "kit/QVLog.h"

#include <QSaveFile>

#include <exception>

namespace {

const QString kDocumentEntity = QStringLiteral("DocumentEntity");

enum Code { BadArgument = 1, UnknownEntity, UnknownDateType, NoLibrary, EncodingFailed, WriteFailed };

QVError failure(int code, const QString &description)
{
    return QVError(QStringLiteral("com.morvask.ordalo.scripting"), code, description);
}

// A bound of "from" or "to": a date as it is, a bare day as the start of that day, else ISO 8601 date and time.
std::optional<QDateTime> readDate(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().isValid() ? std::optional(value.toDateTime()) : std::nullopt;
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().isValid() ? std::optional(value.toDate().startOfDay()) : std::nullopt;
    const QString text = qv::toString(value).trimmed();
    if (text.size() == 10) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        return day.isValid() ? std::optional(day.startOfDay()) : std::nullopt;
    }
    const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

bool writeAtomically(const QString &path, const QByteArray &data, QString *reason)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !qv::writeAll(file, data) || !file.commit()) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

} // namespace

std::optional<QVExportCommand::Options> QVExportCommand::readArguments(const QVariantMap &arguments, QVError *error)
{
    auto refuse = [error](const QString &description) -> std::optional<Options> {
        if (error)
            *error = failure(BadArgument, description);
        return std::nullopt;
    };
    Options options;
    const QVariant direct = arguments.value(ScriptArguments::kDirect);
    if (!qv::isNil(direct) && !qv::isNullObject(direct)) {
        if (direct.typeId() != QMetaType::QString || direct.toString().isEmpty())
            return refuse(QStringLiteral("The entity to export must be given by its name."));
        options.entity = direct.toString();
    }
    options.paid = qv::toBool(arguments.value(QStringLiteral("paid")));
    options.confirmed = qv::toBool(arguments.value(QStringLiteral("confirmed")));
    options.mark = qv::toBool(arguments.value(QStringLiteral("mark")));
    if (arguments.contains(QStringLiteral("dateType")))
        options.dateType = qv::toString(arguments.value(QStringLiteral("dateType")));
    for (const QString &key : {QStringLiteral("from"), QStringLiteral("to")}) {
        if (!arguments.contains(key))
            continue;
        const std::optional<QDateTime> date = readDate(arguments.value(key));
        if (!date)
            return refuse(QStringLiteral("\"%1\" is no date: %2").arg(key, qv::toString(arguments.value(key))));
        (key == QLatin1String("from") ? options.from : options.to) = *date;
    }
    const QString format = qv::toString(arguments.value(QStringLiteral("format")));
    options.format = format == QLatin1String("json")    ? Format::Json
                     : format == QLatin1String("ejson") ? Format::EJson
                                                        : Format::Plist;
    if (arguments.contains(QStringLiteral("file"))) {
        options.file = ScriptArguments::absolutePath(arguments.value(QStringLiteral("file")));
        if (options.file.isEmpty())
            return refuse(QStringLiteral("\"file\" must be an absolute path or a file URL: %1")
                              .arg(qv::toString(arguments.value(QStringLiteral("file")))));
    }
    return options;
}

std::optional<QVFetchRequest> QVExportCommand::fetchRequest(const Options &options,
                                                            const QVManagedObjectContext &context, QVError *error)
{
    const QVEntityDescription *entity = context.model().entity(options.entity);
    if (!entity) {
        if (error)
            *error = failure(UnknownEntity, QStringLiteral("The library has no entity \"%1\".").arg(options.entity));
        return std::nullopt;
    }
    QVFetchRequest request(options.entity);
    if (options.entity != kDocumentEntity)
        return request;

    const PropertyRef *dateProperty = entity->property(options.dateType);
    if (!dateProperty || !dateProperty->attribute || dateProperty->attribute->type != QVAttributeType::Date) {
        if (error)
            *error = failure(UnknownDateType,
                             QStringLiteral("Documents have no date attribute \"%1\".").arg(options.dateType));
        return std::nullopt;
    }
    // The date attribute goes in as a key path argument and the bounds as values: nothing of the caller's text
    // becomes predicate or SQL text.
    QList<QVPredicate> parts{*QVPredicate::parse(QStringLiteral("archived == nil OR archived == false"))};
    if (options.paid)
        parts.append(*QVPredicate::parse(QStringLiteral("paymentDate != nil")));
    if (options.confirmed)
        parts.append(*QVPredicate::parse(QStringLiteral("confirmed == TRUE")));
    if (options.mark)
        parts.append(*QVPredicate::parse(QStringLiteral("inbox == TRUE")));
    if (options.to.isValid())
        parts.append(*QVPredicate::parse(QStringLiteral("%K <= %@"), {options.dateType, options.to}));
    if (options.from.isValid())
        parts.append(*QVPredicate::parse(QStringLiteral("%K >= %@"), {options.dateType, options.from}));
    request.predicate = QVPredicate::andPredicate(parts);
    return request;
}

QString QVExportCommand::envelopeType(const QString &entity)
{
    if (entity == QLatin1String("CategoryEntity"))
        return QStringLiteral("categories");
    if (entity == QLatin1String("SenderEntity"))
        return QStringLiteral("providers");
    if (entity == QLatin1String("TagEntity"))
        return QStringLiteral("tags");
    return QStringLiteral("ordalo");
}

std::optional<QByteArray> QVExportCommand::exportData(QVManagedObjectContext &context, QVError *error) const
{
    const std::optional<Options> options = readArguments(m_arguments, error);
    if (!options)
        return std::nullopt;
    const std::optional<QVFetchRequest> request = fetchRequest(*options, context, error);
    if (!request)
        return std::nullopt;

    QVError fetchError;
    const QList<QVManagedObject *> objects = context.fetch(*request, &fetchError).value_or(QList<QVManagedObject *>());
    if (fetchError)
        QVLogError(QStringLiteral("Error %1").arg(fetchError.toString()));

    QVariantMap envelope = DocumentObject::apiEnvelope(context);
    // A program without a version (a developer tool) leaves "creatorVersion" without a value; no format takes that.
    envelope.removeIf([](const QVariantMap::iterator &it) { return qv::isNil(it.value()); });
    envelope.insert(QStringLiteral("type"), envelopeType(options->entity));
    const bool plist = options->format == Format::Plist;
    QVariantList items;
    items.reserve(objects.size());
    for (QVManagedObject *object : objects) {
        const auto *entity = dynamic_cast<const BaseEntity *>(object);
        items.append(!entity ? QVariantMap() : plist ? entity->toPlistObject() : entity->toJSONObject());
    }
    envelope.insert(QStringLiteral("items"), items);

    std::optional<QByteArray> data;
    if (options->format == Format::Json) {
        data = qv::toJSONData(qv::jsonObject(envelope));
    } else if (options->format == Format::EJson) {
        data = QVEJSON::toJSONDataShared(envelope);
    } else {
        QVError plistError;
        const QByteArray encoded = QVPropertyList::serialize(envelope, QVPropertyList::Format::Xml, &plistError);
        if (encoded.isEmpty()) {
            QVLogError(QStringLiteral("PList Error %1").arg(plistError.toString()));
            if (error)
                *error = plistError;
            return std::nullopt;
        }
        data = encoded;
    }
    if (!data) {
        if (error)
            *error = failure(EncodingFailed, QStringLiteral("The export holds a value its format cannot carry."));
        return std::nullopt;
    }

    if (!options->file.isEmpty()) {
        QString reason;
        if (!writeAtomically(options->file, *data, &reason)) {
            QVLogError(QStringLiteral("Export Script: could not write %1: %2").arg(options->file, reason));
            if (error)
                *error = failure(WriteFailed, QStringLiteral("Could not write %1: %2").arg(options->file, reason));
            return std::nullopt;
        }
    }
    return data;
}

QVExportCommand::Result QVExportCommand::performWithContext(QVManagedObjectContext &context) const
{
    // The guard of the scripting entry: whatever a dependency throws becomes the answer, never a crash.
    try {
        QVError error;
        const std::optional<QByteArray> data = exportData(context, &error);
        if (!data) {
            QVLogError(QStringLiteral("Error %1").arg(error.localizedDescription()));
            return {false, error.localizedDescription()};
        }
        return {true, QString::fromUtf8(*data)};
    } catch (const std::exception &exception) {
        const QString description = QString::fromLocal8Bit(exception.what());
        QVLogError(QStringLiteral("Error %1").arg(description));
        return {false, description};
    }
}

QVExportCommand::Result QVExportCommand::performDefaultImplementation() const
{
    const QList<QVOrdaloLibrary *> libraries = QVLibraryController::sharedController()->documents();
    return performOnLibrary(libraries.isEmpty() ? nullptr : libraries.constFirst());
}

QVExportCommand::Result QVExportCommand::performOnLibrary(QVOrdaloLibrary *library) const
{
    QVLogInfo(QStringLiteral("Export Script: %1").arg(ScriptArguments::describe(m_arguments)));
    QVManagedObjectContext *context = library ? library->moc() : nullptr;
    if (!context) {
        const QString description = QStringLiteral("No library is open.");
        QVLogError(QStringLiteral("Error %1").arg(description));
        return {false, description};
    }
    return performWithContext(*context);
}

QVExportCommand::Result QVExportCommand::performInChildOf(QVManagedObjectContext &mainContext) const
{
    QVLogInfo(QStringLiteral("Export Script: %1").arg(ScriptArguments::describe(m_arguments)));
    const auto child = qv::privateMOC(mainContext);
    return performWithContext(*child);
}
