#pragma once
// A library made through the model for the export tests: documents read from document objects, each with a
// one-page vector PDF (or another stored file) written by the test, opened headless in a temporary folder.

#include "tests/support/LibraryTestSupport.h"

#include "export/service/ExportColumnCatalogue.h"
#include "export/service/ExportSettings.h"

#include "TestValues.h"
#include "model/DocumentEntity.h"
#include "model/DocumentFiles.h"
#include "model/DocumentObject.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <functional>

// Readable QString values in failure messages.

namespace exporttest {

// One page of text per entry of `pages`, as vectors with searchable text.
inline QByteArray textPDF(const QStringList &pages, const QSizeF &size = QSizeF(595.28, 841.89))
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(size, QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            painter.drawText(QPointF(40, 60), pages.at(i));
        }
    }
    return data;
}

// What a document of the fixture is made of; an empty `file` gives a document without stored file.
struct Doc {
    QString title{};
    QString sender{};
    QString category{};
    QString gross{};
    QString tax{};
    QString rate{};
    bool credit = false;
    QByteArray file{};                             // the stored document file
    QString ext = QStringLiteral("pdf");           // its extension
    QString uti = QStringLiteral("com.adobe.pdf"); // its type
    QByteArray original{};                         // the file as received, when any
    QString originalExt{};
    QString date = QStringLiteral("2024-03-05T11:00:00.000Z");
    QString currency = QStringLiteral("EUR");
    QString reference{};
};

class ExportLibraryTest : public librarytest::LibraryTest {
protected:
    void SetUp() override
    {
        m_library = open(create());
        ASSERT_TRUE(m_library);
    }

    DocumentEntity *add(const Doc &doc)
    {
        const QString folder = m_dir.filePath(QStringLiteral("assets"));
        QDir().mkpath(folder);
        const QString name = QString::number(m_assets++);
        QVariantMap original{{QStringLiteral("gross"), doc.gross}, {QStringLiteral("currency"), doc.currency}};
        if (!doc.tax.isEmpty()) {
            original.insert(QStringLiteral("tax"), doc.tax);
            original.insert(
                QStringLiteral("taxDetails"),
                QVariantList{QVariantMap{{QStringLiteral("percent"), doc.rate}, {QStringLiteral("value"), doc.tax}}});
        }
        QVariantMap object{{QStringLiteral("title"), doc.title},
                           {QStringLiteral("reference"), doc.reference},
                           {QStringLiteral("isCredit"), doc.credit},
                           {QStringLiteral("date"), doc.date},
                           {QStringLiteral("amountsOriginal"), original}};
        if (!doc.sender.isEmpty())
            object.insert(QStringLiteral("provider"), QVariantMap{{QStringLiteral("title"), doc.sender}});
        if (!doc.category.isEmpty())
            object.insert(QStringLiteral("category"), QVariantMap{{QStringLiteral("title"), doc.category}});
        auto asset = [&](const QByteArray &bytes, const QString &suffix, const QString &ext, const QString &uti) {
            QFile file(QDir(folder).filePath(name + suffix));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            QVariantMap map{{QStringLiteral("url"), name + suffix}, {QStringLiteral("uti"), uti}};
            if (!ext.isEmpty())
                map.insert(QStringLiteral("ext"), ext);
            return map;
        };
        if (!doc.file.isEmpty())
            object.insert(QStringLiteral("asset"), asset(doc.file, QStringLiteral(".doc"), doc.ext, doc.uti));
        if (!doc.original.isEmpty())
            object.insert(QStringLiteral("assetOriginal"),
                          asset(doc.original, QStringLiteral(".orig"), doc.originalExt, QStringLiteral("public.data")));
        auto *document = DocumentObject::insertFromJSONObject(*m_library->moc(), object, folder);
        EXPECT_TRUE(document);
        m_library->moc()->processPendingChanges();
        return document;
    }

    ExportSettings settings() const { return ExportSettings::fromLibrarySettings(*m_library->settings()); }
    // The settings with the rates 19, 7 and 20 %, expenses negative, the catalogue's columns in euros that `shows`
    // picks by identifier shown and the others hidden.
    ExportSettings signedSettings(const std::function<bool(const QString &id)> &shows) const
    {
        ExportSettings values = settings();
        values.taxRates = {QVDecimal::fromInteger(19), QVDecimal::fromInteger(7), QVDecimal::fromInteger(20)};
        values.sign = true;
        values.columns.clear();
        for (const QVariant &column : ExportColumnCatalogue::catalogue(values.taxRates, QStringLiteral("EUR"))) {
            QVariantMap shown = column.toMap();
            shown.insert(QStringLiteral("hidden"), !shows(shown.value(QStringLiteral("id")).toString()));
            values.columns.append(shown);
        }
        return values;
    }
    QString out(const QString &name) const { return m_dir.filePath(name); }

    QVOrdaloLibrary *m_library = nullptr;
    int m_assets = 0;
};

// The "id" of every column definition, in order.
inline QStringList ids(const QVariantList &columns)
{
    QStringList list;
    for (const QVariant &column : columns)
        list.append(column.toMap().value(QStringLiteral("id")).toString());
    return list;
}

inline QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace exporttest
