/*
 * Looks up the tax line's to-one "document" relationship and casts it to a document.
 */
#include "model/TaxValueEntity.h"

#include "model/DocumentEntity.h"

DocumentEntity *TaxValueEntity::document() const
{
    return dynamic_cast<DocumentEntity *>(toOne(QStringLiteral("document")));
}
