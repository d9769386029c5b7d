#pragma once
// A document object (the JSON or plist form a document leaves the library in) seen under the document's
// own key names, so that a template expands the same against an exported document as against a stored
// one: "reference" is read as "name", "provider" (or "contact") as "sender", "amountsOriginal" and
// "amounts" as "gross", "net", "tax" and their "…Normalized" twins, ISO date texts as dates.

#include <QVariantMap>

class TokenDocumentObject {
public:
    // The document's key names over a copy of the object; keys the object already has under the
    // document's names are kept as they are.
    static QVariantMap entityValues(const QVariantMap &documentObject);
};
