/*
 * Exports the objects of one entity of a library as a property list, JSON or extended JSON. The
 * result is returned as text or streamed to a sink, and when a path is given it is written to that
 * file first. readArguments checks and converts the script arguments, fetchRequest turns them into
 * a fetch with a predicate for documents, and writeExport wraps the fetched items in an envelope,
 * reading them a batch at a time through forEachObject. The perform methods pick the context,
 * catch exceptions and turn every outcome into a Result of a success flag and a text.
 */
#include "scripting/QVExportCommand.h"

#include "scripting/ScriptArguments.h"

#include "model/BaseEntity.h"
#include "model/DocumentObject.h"
#include "model/ManagedObjectContextKit.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/plist/QVPropertyList.h"
#include "platform/store/QVFetchRequest.h"
#include "platform/store/QVManagedObjectContext.h"
#include "platform/store/QVManagedObjectModel.h"

#include "kit/AtomicSaveFile.h"
#include "kit/Coercion.h"
#include "kit/FileWrite.h"
#include "kit/Log.h"
#include "kit/QVEJSON.h"
#include "kit/QVJSON.h"

#include <QFile>

#include <exception>
#include <memory>

namespace {

const QString kDocumentEntity = QStringLiteral("DocumentEntity");

// Codes start at 1 and their order fixes each code's number, so a new code goes at the end.
enum Code { BadArgument = 1, UnknownEntity, UnknownDateType, NoLibrary, EncodingFailed, WriteFailed };

QVError failure(int code, const QString &description)
{
    return QVError(QStringLiteral("com.morvask.ordalo.scripting"), code, description);
}

// A bound of "from" or "to": a date as it is, a bare day as the start of that day, else ISO 8601 date and time.
std::optional<QDateTime> readDate(const QVariant &value)
{
    // Invalid date objects are refused rather than passed on as an open bound.
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().isValid() ? std::optional(value.toDateTime()) : std::nullopt;
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().isValid() ? std::optional(value.toDate().startOfDay()) : std::nullopt;
    const QString text = qv::toString(value).trimmed();
    // Ten characters is the length of a year-month-day text. Such a text is read as a day alone,
    // and any other length as a date with a time.
    if (text.size() == 10) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        return day.isValid() ? std::optional(day.startOfDay()) : std::nullopt;
    }
    const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

} // namespace

std::optional<QVExportCommand::Options> QVExportCommand::readArguments(const QVariantMap &arguments, QVError *error)
{
    // Every argument error shares the BadArgument code, and reading stops at the first problem
    // found.
    auto refuse = [error](const QString &description) -> std::optional<Options> {
        if (error)
            *error = failure(BadArgument, description);
        return std::nullopt;
    };
    Options options;
    const QVariant direct = arguments.value(ScriptArguments::kDirect);
    // Without a direct parameter, the entity keeps its default from Options.
    if (!qv::isNil(direct) && !qv::isNullObject(direct)) {
        // A value that is not text, or an empty name, is refused rather than coerced.
        if (direct.typeId() != QMetaType::QString || direct.toString().isEmpty())
            return refuse(QStringLiteral("The entity to export must be given by its name."));
        options.entity = direct.toString();
    }
    options.paid = qv::toBool(arguments.value(QStringLiteral("paid")));
    options.confirmed = qv::toBool(arguments.value(QStringLiteral("confirmed")));
    options.mark = qv::toBool(arguments.value(QStringLiteral("mark")));
    if (arguments.contains(QStringLiteral("dateType")))
        options.dateType = qv::toString(arguments.value(QStringLiteral("dateType")));
    // Each bound that is present must read as a date. An absent bound stays invalid and adds no
    // condition later.
    for (const QString &key : {QStringLiteral("from"), QStringLiteral("to")}) {
        if (!arguments.contains(key))
            continue;
        const std::optional<QDateTime> date = readDate(arguments.value(key));
        if (!date)
            return refuse(QStringLiteral("\"%1\" is no date: %2").arg(key, qv::toString(arguments.value(key))));
        (key == QLatin1String("from") ? options.from : options.to) = *date;
    }
    const QString format = qv::toString(arguments.value(QStringLiteral("format")));
    // Any other or missing format, a misspelled one included, falls back to a property list.
    options.format = format == QLatin1String("json")    ? Format::Json
                     : format == QLatin1String("ejson") ? Format::EJson
                                                        : Format::Plist;
    if (arguments.contains(QStringLiteral("file"))) {
        options.file = ScriptArguments::absolutePath(arguments.value(QStringLiteral("file")));
        // An empty result means the value was no absolute path or file URL, as the message says.
        // An absent "file" key keeps the export in memory.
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
    // Only documents are filtered. Every other entity exports all of its objects, and the date
    // type and the flags are ignored for it.
    if (options.entity != kDocumentEntity)
        return request;

    const PropertyRef *dateProperty = entity->property(options.dateType);
    // The date type must name a Date attribute of documents; a relationship or an attribute of
    // another type is refused before any predicate is built.
    if (!dateProperty || !dateProperty->attribute || dateProperty->attribute->type != QVAttributeType::Date) {
        if (error)
            *error = failure(UnknownDateType,
                             QStringLiteral("Documents have no date attribute \"%1\".").arg(options.dateType));
        return std::nullopt;
    }
    // The date attribute goes in as a key path argument and the bounds as values: nothing of the caller's text
    // becomes predicate or SQL text.
    QList<QVPredicate> parts{*QVPredicate::parse(QStringLiteral("archived == nil OR archived == false"))};
    // Each flag adds one condition and all parts are joined with AND, so paid and confirmed
    // together keep only documents that are both.
    if (options.paid)
        parts.append(*QVPredicate::parse(QStringLiteral("paymentDate != nil")));
    if (options.confirmed)
        parts.append(*QVPredicate::parse(QStringLiteral("confirmed == TRUE")));
    if (options.mark)
        parts.append(*QVPredicate::parse(QStringLiteral("inbox == TRUE")));
    // Both bounds are inclusive.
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
    // Any other entity, documents included, gets the general envelope type.
    return QStringLiteral("ordalo");
}

namespace {

// What the export of each kind of object reads beyond its own row, read for a whole batch at once.
QStringList prefetchedKeys(const QString &entity)
{
    // Other entities fetch their own rows only.
    if (entity != kDocumentEntity)
        return {};
    return {QStringLiteral("notes"),
            QStringLiteral("content"),
            QStringLiteral("keyValueData"),
            QStringLiteral("category"),
            QStringLiteral("sender"),
            QStringLiteral("tags"),
            QStringLiteral("taxValues"),
            QStringLiteral("banks"),
            QStringLiteral("documentFile.storage"),
            QStringLiteral("originalFile.storage")};
}

// Hands every object of the request to `each`, in the fetch's order, read a batch at a time with what its export
// reads. Without unsaved changes in `context` each batch is read in a context of its own, dropped after it, so that
// the objects of a large export are never all held at once.
bool forEachObject(QVManagedObjectContext &context, const QVFetchRequest &request,
                   const std::function<bool(const QVManagedObject *)> &each, QVError *error)
{
    QVError fetchError;
    // Only object IDs are fetched first, so the whole result is never held as objects.
    const std::optional<QList<QVManagedObjectID>> ids = context.fetchObjectIDs(request, &fetchError);
    if (!ids) {
        // A read that failed is no empty library.
        QVLogError(QStringLiteral("Error %1").arg(fetchError.toString()));
        if (error)
            *error =
                fetchError ? fetchError : failure(EncodingFailed, QStringLiteral("The library could not be read."));
        return false;
    }
    const bool ownContexts = !context.hasChanges();
    const QStringList keys = prefetchedKeys(request.entityName);
    // Example: if kBatchSize were 1,000 and there were 2,500 IDs, the passes would read 0–999,
    // 1,000–1,999 and 2,000–2,499, with mid clipping the last batch.
    for (qsizetype start = 0; start < ids->size(); start += QVExportCommand::kBatchSize) {
        // `own` is destroyed at the end of each pass, dropping that batch's objects before the
        // next one is read.
        std::unique_ptr<QVManagedObjectContext> own;
        if (ownContexts)
            own = std::make_unique<QVManagedObjectContext>(&context);
        QVManagedObjectContext &batch = own ? *own : context;
        const QList<QVManagedObject *> objects =
            batch.existingObjects(ids->mid(start, QVExportCommand::kBatchSize), keys);
        for (const QVManagedObject *object : objects)
            if (!each(object))
                return false;
    }
    return true;
}

QVariantMap itemOf(const QVManagedObject *object, bool plist)
{
    const auto *entity = dynamic_cast<const BaseEntity *>(object);
    // An object that is not a BaseEntity is exported as an empty map, so the item count still
    // matches the fetch.
    return !entity ? QVariantMap() : plist ? entity->toPlistObject() : entity->toJSONObject();
}

} // namespace

std::optional<QByteArray> QVExportCommand::exportData(QVManagedObjectContext &context, QVError *error) const
{
    QByteArray data;
    const bool written = writeExport(
        context,
        [&data](const QByteArray &bytes) {
            data += bytes;
            return true;
        },
        error);
    return written ? std::optional(data) : std::nullopt;
}

bool QVExportCommand::writeExport(QVManagedObjectContext &context, const Sink &sink, QVError *error) const
{
    // The arguments are read again on every call, so an argument error is reported before any
    // output exists.
    const std::optional<Options> options = readArguments(m_arguments, error);
    if (!options)
        return false;
    const std::optional<QVFetchRequest> request = fetchRequest(*options, context, error);
    if (!request)
        return false;

    QVariantMap envelope = DocumentObject::apiEnvelope(context);
    // A program without a version (a developer tool) leaves "creatorVersion" without a value; no format takes that.
    envelope.removeIf([](const QVariantMap::iterator &it) { return qv::isNil(it.value()); });
    envelope.insert(QStringLiteral("type"), envelopeType(options->entity));

    // The file object is always made, but it is opened only when a path is given.
    AtomicSaveFile file(options->file);
    if (!options->file.isEmpty() && !file.open(QIODevice::WriteOnly)) {
        const QString reason = file.errorString();
        QVLogError(QStringLiteral("Export Script: could not write %1: %2").arg(options->file, reason));
        if (error)
            *error = failure(WriteFailed, QStringLiteral("Could not write %1: %2").arg(options->file, reason));
        return false;
    }
    // With a file, the file first: the answer is handed on only once the file is complete.
    bool fileFailed = false;
    // With a file, every write goes to the file, and the caller's sink receives nothing until the
    // read-back below. fileFailed tells a failed write apart from a failed walk.
    const Sink out = options->file.isEmpty() ? sink : Sink([&](const QByteArray &bytes) {
        fileFailed = !qv::writeAll(file, bytes);
        return !fileFailed;
    });
    auto encodingFailed = [error] {
        if (error)
            *error = failure(EncodingFailed, QStringLiteral("The export holds a value its format cannot carry."));
        return false;
    };

    bool ok = true;
    if (options->format == Format::Json) {
        // The envelope around an empty list, cut where the items go: each item is written as it is made, exactly
        // as it would stand in the whole document.
        envelope.insert(QStringLiteral("items"), QVariantList());
        const std::optional<QByteArray> around = qv::toJSONData(qv::jsonObject(envelope));
        static const QByteArray kItems = QByteArrayLiteral("\"items\":[");
        // The envelope is encoded with an empty items list and cut just after "\"items\":[", and
        // the rest, starting with "]", closes the document. Example: {"a":1,"items":[]} splits
        // into {"a":1,"items":[ and ]}. Text that does not contain that exact sequence counts as
        // an encoding failure.
        const qsizetype at = around ? around->indexOf(kItems + ']') : -1;
        if (at < 0)
            return encodingFailed();
        // Items go out in chunks, not one write (and flush) each.
        constexpr qsizetype kChunkBytes = 256 * 1024;
        QByteArray chunk;
        // The chunk is flushed only after it crosses the limit, so it can grow past the limit by
        // one item; the extra quarter of room is reserved for that.
        chunk.reserve(kChunkBytes + kChunkBytes / 4);
        chunk += around->left(at + kItems.size());
        bool first = true;
        bool encoded = true;
        ok = forEachObject(
            context, *request,
            [&](const QVManagedObject *object) {
                // Commas go only between items, never before the first.
                if (!first)
                    chunk += ',';
                first = false;
                // Written straight into the chunk, as the whole document's writer would write it.
                const auto *entity = dynamic_cast<const BaseEntity *>(object);
                if (!(entity ? entity->appendJSONData(chunk) : qv::appendJSONData(chunk, QVariantMap()))) {
                    encoded = false;
                    return false;
                }
                // Below the limit nothing is written yet. At or over it, the whole chunk goes out
                // and is emptied.
                if (chunk.size() < kChunkBytes)
                    return true;
                const bool written = out(chunk);
                chunk.resize(0); // keeps its room, unlike clear()
                return written;
            },
            error);
        // An item that could not be encoded is reported as an encoding error, although
        // forEachObject also answered false.
        if (!encoded)
            return encodingFailed();
        // The last partial chunk and the closing text go out together, and an earlier failure
        // skips this write.
        ok = ok && out(chunk + around->mid(at + kItems.size()));
    } else {
        const bool plist = options->format == Format::Plist;
        // The other formats build the whole item list in memory and encode it once.
        QVariantList items;
        ok = forEachObject(
            context, *request,
            [&](const QVManagedObject *object) {
                items.append(itemOf(object, plist));
                return true;
            },
            error);
        if (!ok)
            return false;
        envelope.insert(QStringLiteral("items"), items);
        std::optional<QByteArray> data;
        if (!plist) {
            // Extended JSON is encoded whole, and a result of nothing becomes an encoding error
            // below.
            data = QVEJSON::toJSONDataShared(envelope);
        } else {
            QVError plistError;
            const QByteArray encoded = QVPropertyList::serialize(envelope, QVPropertyList::Format::Xml, &plistError);
            // An empty result counts as a failure, and the serializer's own error is passed on.
            if (encoded.isEmpty()) {
                QVLogError(QStringLiteral("PList Error %1").arg(plistError.toString()));
                if (error)
                    *error = plistError;
                return false;
            }
            data = encoded;
        }
        if (!data)
            return encodingFailed();
        ok = out(*data);
    }

    if (!options->file.isEmpty()) {
        // A failure not caused by writing the file came from reading the library, which already
        // set `error`. The file is then left uncommitted.
        if (!ok && !fileFailed)
            return false;
        // A failed write and a failed commit both report the file's own error text.
        if (!ok || !file.commit()) {
            const QString reason = file.errorString();
            QVLogError(QStringLiteral("Export Script: could not write %1: %2").arg(options->file, reason));
            if (error)
                *error = failure(WriteFailed, QStringLiteral("Could not write %1: %2").arg(options->file, reason));
            return false;
        }
        // The file as written, handed on a piece at a time.
        QFile written(options->file);
        if (!written.open(QIODevice::ReadOnly)) {
            if (error)
                *error =
                    failure(WriteFailed,
                            QStringLiteral("Could not read %1 back: %2").arg(options->file, written.errorString()));
            return false;
        }
        while (ok && !written.atEnd())
            ok = sink(written.read(1 << 20));
    }
    // A sink that refused without giving a reason still leaves an error here, so every failure has
    // a description.
    if (!ok && error && !*error)
        *error = failure(WriteFailed, QStringLiteral("The export could not be written."));
    return ok;
}

QVExportCommand::Result QVExportCommand::performWithContext(QVManagedObjectContext &context, const Sink *sink) const
{
    // The guard of the scripting entry: whatever a dependency throws becomes the answer, never a crash.
    try {
        QVError error;
        // With a sink, the output streams there and the answer text stays empty. Without one, the
        // whole export comes back as UTF-8 text.
        if (sink) {
            if (!writeExport(context, *sink, &error)) {
                QVLogError(QStringLiteral("Error %1").arg(error.localizedDescription()));
                return {false, error.localizedDescription()};
            }
            return {true, QString()};
        }
        const std::optional<QByteArray> data = exportData(context, &error);
        if (!data) {
            QVLogError(QStringLiteral("Error %1").arg(error.localizedDescription()));
            return {false, error.localizedDescription()};
        }
        return {true, QString::fromUtf8(*data)};
    } catch (const std::exception &exception) {
        // what() is read in the local 8-bit encoding.
        const QString description = QString::fromLocal8Bit(exception.what());
        QVLogError(QStringLiteral("Error %1").arg(description));
        return {false, description};
    }
}

QVExportCommand::Result QVExportCommand::performDefaultImplementation() const
{
    const QList<QVOrdaloLibrary *> libraries = QVLibraryController::sharedController()->documents();
    // Only the first open library is used. With none, the next call answers that no library is
    // open.
    return performOnLibrary(libraries.isEmpty() ? nullptr : libraries.constFirst());
}

QVExportCommand::Result QVExportCommand::performOnLibrary(QVOrdaloLibrary *library) const
{
    // An empty sink makes the export come back as the answer text.
    return performOnLibrary(library, Sink());
}

QVExportCommand::Result QVExportCommand::performOnLibrary(QVOrdaloLibrary *library, const Sink &sink) const
{
    QVLogInfo(QStringLiteral("Export Script: %1").arg(ScriptArguments::describe(m_arguments)));
    QVManagedObjectContext *context = library ? library->moc() : nullptr;
    if (!context) {
        const QString description = QStringLiteral("No library is open.");
        QVLogError(QStringLiteral("Error %1").arg(description));
        return {false, description};
    }
    // A sink without a callable target counts as none.
    return performWithContext(*context, sink ? &sink : nullptr);
}

QVExportCommand::Result QVExportCommand::performInChildOf(QVManagedObjectContext &mainContext) const
{
    QVLogInfo(QStringLiteral("Export Script: %1").arg(ScriptArguments::describe(m_arguments)));
    // The export runs in a child of the main context, held only for the length of this call.
    const auto child = qv::privateMOC(mainContext);
    return performWithContext(*child);
}
