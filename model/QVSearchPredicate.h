#pragma once
// Turns the text of a search field into one fetch predicate. The text is a small query language: tokens
// with an optional sign ("+", "-" negates), an optional domain ("cat:", "provider:"…) and a word or a phrase
// in double quotes; the tokens are ANDed. Which fields a token searches is up to the subclass.

#include "platform/predicate/QVPredicate.h"

#include <QString>
#include <QStringList>

#include <optional>

class QVSearchPredicate {
public:
    virtual ~QVSearchPredicate() = default;

    // Nil for an empty text and for a text whose tokens all are ignored.
    std::optional<QVPredicate> predicateFromSearchString(const QString &text) const;

    // The key paths a token searches, or nothing to ignore the token; may change the value. "ANY tags.title"
    // stands for a to-many key matched with ANY. The base only reports that a subclass must answer.
    virtual std::optional<QStringList> attributeNamesForDomain(const QString &domain, QString &value) const;
    // The predicate of an option token ("/paid"); nil to ignore it.
    virtual std::optional<QVPredicate> predicateForOption(const QString &option) const;
    virtual bool isSpotlight() const;

    // The field of a key path with "ANY " in front.
    static inline const QString kAnyPrefix = QStringLiteral("ANY ");
};
