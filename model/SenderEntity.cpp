#include "model/SenderEntity.h"

#include "model/DocumentEntity.h"

#include "platform/notify/QVNotificationCenter.h"
#include "platform/notify/QVNotificationNames.h"

QList<DocumentEntity *> SenderEntity::documents() const
{
    QList<DocumentEntity *> result;
    for (auto *o : toMany(QStringLiteral("documents")))
        if (auto *d = dynamic_cast<DocumentEntity *>(o))
            result.append(d);
    return result;
}

QVariantMap SenderEntity::toObjectWithTransformer(const ValueConverter &convert) const
{
    return {{QStringLiteral("id"), convert(value(QStringLiteral("uid")))}, {QStringLiteral("title"), convert(title())}};
}

void SenderEntity::awakeFromInsert()
{
    WorkspaceRelatedEntity::awakeFromInsert();
    setTitle(uniqueTitle(managedObjectContext(), entityName()));
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldTrackEvent, QStringLiteral("data_new_provider"));
}
