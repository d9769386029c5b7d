#include "model/BankEntity.h"

#include "model/DocumentEntity.h"

QList<DocumentEntity *> BankEntity::documents() const
{
    QList<DocumentEntity *> result;
    for (auto *o : toMany(QStringLiteral("documents")))
        if (auto *d = dynamic_cast<DocumentEntity *>(o))
            result.append(d);
    return result;
}
