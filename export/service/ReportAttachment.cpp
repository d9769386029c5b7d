#include "export/service/ReportAttachment.h"

#include "platform/pdf/PdfComposer.h"

#include "kit/QVFileManager.h"
#include "kit/QVLocalize.h"

#include <QFile>

#include <vector>

ReportAttachment ReportAttachment::capture(const QList<DocumentEntity *> &documents, bool formatted,
                                           const ExportSettings &settings)
{
    ReportAttachment attachment;
    attachment.m_formatted = formatted;
    attachment.m_paper = settings.paperSize;
    attachment.m_sources = ExportPdfFiles(settings).sources(documents, formatted);
    return attachment;
}

bool ReportAttachment::write(const QString &reportPDF, const QString &target, QVError *error) const
{
    if (PdfComposer().addSource(reportPDF) < 0) {
        // The documents alone are no report: nothing is written.
        if (error)
            *error = QVError::make(0, qv::localize(QStringLiteral("The report's pages cannot be read")));
        return false;
    }
    QList<PdfComposer::Input> files{{reportPDF}};
    QString formattedFile;
    // Each stored PDF is read through the package's folder; one that cannot be (a link at its name) is left out.
    std::vector<StoredFile> stored;
    if (m_formatted) {
        formattedFile = qv::qvPrivateTempFolderFileNameWithSuffix(QStringLiteral("pdf"));
        // Without any PDF pages among the documents there is nothing to append; the report stands alone.
        if (ExportPdfFiles::composeSources(m_sources, m_paper, false, true, formattedFile, nullptr))
            files.append({formattedFile});
    } else {
        for (const ExportPdfFiles::Source &source : m_sources) {
            StoredFile file = source.file.isEmpty() ? StoredFile() : StoredFile::open(source.file);
            if (!file.isOpen())
                continue;
            files.append({source.file.path(), file.descriptor()});
            stored.push_back(std::move(file));
        }
    }
    const bool ok = PdfComposer::join(files, target, nullptr, error);
    if (!formattedFile.isEmpty())
        QFile::remove(formattedFile);
    return ok;
}
