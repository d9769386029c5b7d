/*
 * Lists the bank's documents: the "documents" objects that are DocumentEntity.
 */
#include "model/BankEntity.h"

#include "model/DocumentEntity.h"

QList<DocumentEntity *> BankEntity::documents() const
{
    return related<DocumentEntity>(QStringLiteral("documents"));
}
