/*
 * Reads the import arguments, logs and answers only their type and size, and hands the value to a
 * target according to its type. The program path finds the first open library's import service and
 * wraps it in ServiceTarget, while tests call performWithTarget with a target of their own. Every
 * path answers the same description whether or not anything was imported. A value that fails its
 * type's check is dropped without the answer showing it.
 */
#include "scripting/NSImportCommand.h"

#include "scripting/ScriptArguments.h"

#include "import/QVImport.h"
#include "import/QVImportSession.h"

#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"

#include "platform/types/QVTypeIdentifier.h"

#include "kit/Coercion.h"
#include "kit/Log.h"
#include "kit/QVFileManager.h"
#include "kit/QVJSON.h"

#include <QFileInfo>
#include <QUrl>

namespace {

class ServiceTarget : public NSImportCommand::Target {
public:
    explicit ServiceTarget(QVImport *service) : m_service(service) {}
    void importItems(const QVariantList &items) override { m_service->importFiles(items); }
    void importJSON(const QVariant &json) override
    {
        // Each JSON import gets a fresh session of its own.
        m_service->addImportWithJSON(json, std::make_shared<QVImportSession>());
    }
    void importData(const QByteArray &data, const QString &uti) override
    {
        m_service->addImportWithData(data, uti, nullptr);
    }

private:
    QVImport *m_service;
};

} // namespace

QString NSImportCommand::type() const
{
    const QVariant type = m_arguments.value(QStringLiteral("type"));
    // A missing or null type means a web address.
    return qv::isNil(type) || qv::isNullObject(type) ? QStringLiteral("url") : qv::toString(type);
}

QString NSImportCommand::description() const
{
    const QVariant direct = m_arguments.value(ScriptArguments::kDirect);
    // The size comes from ScriptArguments::sizeOf; the value's text never enters the description.
    const QString size =
        qv::isNil(direct) ? QStringLiteral("none") : QStringLiteral("%1 bytes").arg(ScriptArguments::sizeOf(direct));
    return QStringLiteral("{type = %1; size = %2}").arg(type(), size);
}

QString NSImportCommand::performDefaultImplementation() const
{
    const QList<QVOrdaloLibrary *> libraries = QVLibraryController::sharedController()->documents();
    QVImport *service =
        libraries.isEmpty() ? nullptr : qobject_cast<QVImport *>(libraries.constFirst()->importService());
    return performWithService(service);
}

QString NSImportCommand::performWithService(QVImport *service) const
{
    if (!service)
        return performWithTarget(nullptr);
    ServiceTarget target(service);
    return performWithTarget(&target);
}

QString NSImportCommand::performWithTarget(Target *target) const
{
    QString answer = description();
    QVLogInfo(QStringLiteral("Import Script: %1").arg(answer));
    const QVariant value = m_arguments.value(ScriptArguments::kDirect);
    // Without a value or a target, the command logs and answers but imports nothing.
    if (qv::isNil(value) || qv::isNullObject(value) || !target)
        return answer;

    const QString kind = type();
    if (kind == QLatin1String("url")) {
        // A QUrl is taken as it is, and any other value as trimmed text. A text without a scheme,
        // such as a bare host name, is ignored, so only absolute addresses reach the target.
        const QUrl url = value.typeId() == QMetaType::QUrl ? value.toUrl() : QUrl(qv::toString(value).trimmed());
        if (url.isValid() && !url.scheme().isEmpty())
            target->importItems({QVariant::fromValue(url)});
    } else if (kind == QLatin1String("path")) {
        // Folders are not taken by this command; a relative path means nothing to a running program.
        const QString path = ScriptArguments::absolutePath(value);
        const QFileInfo info(path);
        // A missing path, and anything that is not a regular file, imports nothing.
        if (!path.isEmpty() && info.isFile())
            target->importItems({path});
    } else if (kind == QLatin1String("json")) {
        // Bytes are parsed as JSON directly, and any other value through its text form.
        const QVariant json = value.typeId() == QMetaType::QByteArray ? qv::fromJSON(value.toByteArray())
                                                                      : qv::fromJSON(qv::toString(value));
        if (!qv::isNil(json))
            target->importJSON(json);
        else
            QVLogWarn(QStringLiteral("Import Script: the value is no JSON object or array"));
    } else if (kind == QLatin1String("mail")) {
        // Mail and HTML are handed on as raw bytes tagged with their type identifier; no check of
        // the content happens here.
        target->importData(qv::toData(value), QVTypeIdentifier::MailEmail);
    } else if (kind == QLatin1String("html")) {
        target->importData(qv::toData(value), QVTypeIdentifier::HTML);
    }
    return answer;
}
