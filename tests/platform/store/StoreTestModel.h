/*
 * Builds the entity descriptions the store tests open their stores with: `entities()` returns a
 * new list on each call, and `model()` passes that list to `QVManagedObjectModel::make`. Every
 * entity but "Base" passes "Base" as its second constructor argument, and every relationship names
 * its inverse, which the other side declares back under that name. Callers may change the returned
 * list before making a model from it, as the search tests do when they add a text index to
 * "Document".
 */
#pragma once
// The entity model the store tests share: documents with senders, categories (ordered children),
// tags (many-to-many) and tax values (cascade), over one abstract base entity.

#include "platform/store/QVManagedObjectContext.h"
#include "platform/store/QVManagedObjectModel.h"

#include <QTemporaryDir>
#include <memory>

namespace storetest {

// Each call builds new descriptions, so a caller's changes never reach another caller's list. With
// `withExtraAttribute` true, "Document" gets one more string attribute, "notes", which gives two
// models that differ in a single attribute.
inline QList<QVEntityDescription> entities(bool withExtraAttribute = false)
{
    QVEntityDescription base(QStringLiteral("Base"));
    base.addAttribute(QStringLiteral("uid"), QVAttributeType::String, true)
        .addAttribute(QStringLiteral("title"), QVAttributeType::String)
        .addAttribute(QStringLiteral("archived"), QVAttributeType::Boolean)
        .addAttribute(QStringLiteral("dateCreated"), QVAttributeType::Date);
    QVEntityDescription document(QStringLiteral("Document"), QStringLiteral("Base"));
    document.addAttribute(QStringLiteral("gross"), QVAttributeType::Decimal)
        .addAttribute(QStringLiteral("date"), QVAttributeType::Date, true)
        .addAttribute(QStringLiteral("confirmed"), QVAttributeType::Boolean)
        .addAttribute(QStringLiteral("statusCode"), QVAttributeType::Integer32)
        .addAttribute(QStringLiteral("rating"), QVAttributeType::Double)
        .addAttribute(QStringLiteral("index"), QVAttributeType::Integer64)
        .addAttribute(QStringLiteral("keyValueData"), QVAttributeType::Binary)
        .addAttribute(QStringLiteral("info"), QVAttributeType::Transformable)
        .addLongAttribute(QStringLiteral("content"))
        .addToOne(QStringLiteral("sender"), QStringLiteral("Sender"), QStringLiteral("documents"))
        .addToOne(QStringLiteral("category"), QStringLiteral("Category"), QStringLiteral("documents"))
        .addToMany(QStringLiteral("tags"), QStringLiteral("Tag"), QStringLiteral("document"))
        .addToMany(QStringLiteral("taxValues"), QStringLiteral("TaxValue"), QStringLiteral("document"),
                   QVDeleteRule::Cascade);
    if (withExtraAttribute)
        document.addAttribute(QStringLiteral("notes"), QVAttributeType::String, true);
    QVEntityDescription sender(QStringLiteral("Sender"), QStringLiteral("Base"));
    sender.addAttribute(QStringLiteral("iban"), QVAttributeType::String)
        .addToMany(QStringLiteral("documents"), QStringLiteral("Document"), QStringLiteral("sender"));
    QVEntityDescription category(QStringLiteral("Category"), QStringLiteral("Base"));
    category.addToMany(QStringLiteral("documents"), QStringLiteral("Document"), QStringLiteral("category"))
        .addToOne(QStringLiteral("parent"), QStringLiteral("Category"), QStringLiteral("children"))
        .addToMany(QStringLiteral("children"), QStringLiteral("Category"), QStringLiteral("parent"),
                   QVDeleteRule::Cascade, true);
    QVEntityDescription tag(QStringLiteral("Tag"), QStringLiteral("Base"));
    // Both sides of this pair are to-many, which makes tags and documents many-to-many.
    tag.addToMany(QStringLiteral("document"), QStringLiteral("Document"), QStringLiteral("tags"));
    QVEntityDescription taxValue(QStringLiteral("TaxValue"), QStringLiteral("Base"));
    taxValue.addAttribute(QStringLiteral("percent"), QVAttributeType::Decimal)
        .addAttribute(QStringLiteral("amount"), QVAttributeType::Decimal)
        .addToOne(QStringLiteral("document"), QStringLiteral("Document"), QStringLiteral("taxValues"));
    return {base, document, sender, category, tag, taxValue};
}

// Every call builds a new model from a new list, so two calls never share one instance.
inline std::shared_ptr<QVManagedObjectModel> model(bool withExtraAttribute = false)
{
    return QVManagedObjectModel::make(entities(withExtraAttribute));
}

} // namespace storetest
