#pragma once
// Reduces a document to a short token string that tells who sent it: its IBANs or, without any, the hosts
// of its web links (only for documents with real text) and its first two meaningful text lines. Documents
// with equal token strings are taken to come from the same sender. Pure functions of a document snapshot.

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The values of a document the classifier reads.
struct ClassifierDocument {
    QVariantMap recognition; // the recognition result: "banks" (maps with "iban"), "links" (address texts)
    bool ocr = false;        // the text came from OCR
    QString content;         // the recognised or extracted plain text
};

class QVClassifier {
public:
    // The tokens in the order made: "$<iban>" per bank entry; else "<host>" per qualifying link (not for OCR
    // documents) and one line token of the first two qualifying lines.
    static QStringList tokensForPosition(const ClassifierDocument &document);
    // The tokens lower-cased, white space collapsed, without duplicates, sorted and joined by line feeds;
    // empty when that is 16 characters or shorter.
    static QString tokenStringForPosition(const ClassifierDocument &document);
};
