#pragma once
// Recognises one file in a single call, as the import does: a PDF (or a plain-text fixture, ".txt", pages
// separated by form feeds) is wrapped in the text model with its OCR flag and read by a receipt parser with
// the given default currency and VAT rates. For the developer tool, the benchmark and tests.

#include "kit/QVError.h"
#include "recognition/TextSource.h"

#include <QVariantList>
#include <QVariantMap>

#include <optional>

class Recognizer {
public:
    struct Options {
        QString defaultCurrency = QStringLiteral("EUR");
        QVariantList taxes = {19, 7};
        bool dateFormatMDY = false;
    };

    // The text source of a file: a PDF, or a plain-text fixture when the name ends in ".txt".
    static TextSourcePtr openSource(const QString &path, QVError *error = nullptr);
    // The recognition result; nothing (and `error` set) when the file cannot be read.
    static std::optional<QVariantMap> recognizeFile(const QString &path, const Options &options,
                                                    QVError *error = nullptr);
    static QVariantMap recognizeSource(const TextSourcePtr &source, const Options &options);
    // "19,7" or "19;7.7" to rates; nothing when a part is no number.
    static std::optional<QVariantList> parseTaxes(const QString &text);
};
