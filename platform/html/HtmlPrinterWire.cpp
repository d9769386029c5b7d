/*
 * Writes a job or an answer as one QDataStream record behind a magic number, and reads it back.
 * Each decoder reads the fields in the order its encoder wrote them and refuses bytes that are cut
 * short, run past the record or begin with the other magic. encodeJob and decodeJob handle the
 * job. encodeAnswer and decodeAnswer handle the answer, and decodeAnswer also checks the size, the
 * log count, each log entry and the PDF against the limits in the header.
 */
#include "platform/html/HtmlPrinterWire_p.h"

#include <QDataStream>
#include <QIODevice>
#include <QPageSize>
#include <QSizeF>
#include <QUrl>

namespace htmlprinterwire {

namespace {
// Marks each file, so that a file of an older build or of anything else is not read as one.
constexpr quint32 kJobMagic = 0x4f484a31;    // "OHJ1"
constexpr quint32 kAnswerMagic = 0x4f484131; // "OHA1"

void prepare(QDataStream &stream)
{
    // Both sides call this before writing or reading, so that they lay the fields out the same
    // way.
    stream.setVersion(QDataStream::Qt_6_4);
}
} // namespace

QByteArray encodeJob(const Job &job)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    prepare(out);
    // Enums go out as qint32. decodeJob reads these fields in exactly this order, so adding or
    // moving one here needs the same change there.
    out << kJobMagic << job.input << job.headerCharset << qint32(job.mode) << qint32(job.layout.pageSize().id())
        << job.layout.pageSize().definitionSize() << qint32(job.layout.pageSize().definitionUnits())
        << qint32(job.layout.orientation()) << job.layout.margins() << qint32(job.layout.units())
        << qint64(job.limits.htmlBytes) << qint32(job.limits.nesting) << qint64(job.limits.lines)
        << qint32(job.limits.printTimeoutMs) << qint32(job.limits.loadTimeoutMs) << qint32(job.limits.startTimeoutMs)
        << job.language << job.locale;
    return bytes;
}

bool decodeJob(const QByteArray &bytes, Job *job)
{
    QDataStream in(bytes);
    prepare(in);
    quint32 magic = 0;
    qint32 mode = 0;
    qint32 pageSizeId = 0;
    QSizeF pageSizeDefinition;
    qint32 pageSizeUnits = 0;
    qint32 orientation = 0;
    QMarginsF margins;
    qint32 units = 0;
    qint64 htmlBytes = 0;
    qint64 lines = 0;
    qint32 nesting = 0;
    qint32 printTimeoutMs = 0;
    qint32 loadTimeoutMs = 0;
    qint32 startTimeoutMs = 0;
    in >> magic >> job->input >> job->headerCharset >> mode >> pageSizeId >> pageSizeDefinition >> pageSizeUnits >>
        orientation >> margins >> units >> htmlBytes >> nesting >> lines >> printTimeoutMs >> loadTimeoutMs >>
        startTimeoutMs >> job->language >> job->locale;
    // A short record sets the stream status, and trailing bytes leave it short of atEnd, so either
    // of those or the wrong magic refuses the whole job.
    if (in.status() != QDataStream::Ok || !in.atEnd() || magic != kJobMagic)
        return false;
    // Any stored mode other than OnePage, including an unknown number, decodes as MultiplePages.
    job->mode = mode == qint32(QVProcessHTML::PageMode::OnePage) ? QVProcessHTML::PageMode::OnePage
                                                                 : QVProcessHTML::PageMode::MultiplePages;
    // A named paper by its name, so that the PDF names it too; any other by its size.
    const QPageSize pageSize = pageSizeId != QPageSize::Custom
                                   ? QPageSize(QPageSize::PageSizeId(pageSizeId))
                                   : QPageSize(pageSizeDefinition, QPageSize::Unit(pageSizeUnits));
    job->layout = QPageLayout(pageSize, QPageLayout::Orientation(orientation), margins, QPageLayout::Unit(units));
    job->limits = {htmlBytes, nesting, lines, printTimeoutMs, loadTimeoutMs, startTimeoutMs};
    return true;
}

QByteArray encodeAnswer(const Answer &answer)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    prepare(out);
    // The count goes before the entries so that the reader can check it before looping.
    out << kAnswerMagic << answer.pdf << answer.failure << qint32(answer.log.size());
    for (const auto &[level, message] : answer.log)
        out << qint32(level) << message;
    return bytes;
}

bool decodeAnswer(const QByteArray &bytes, Answer *answer)
{
    // The size is checked first, so an oversized file is refused before any of it is parsed.
    if (bytes.size() > kMaximumAnswerBytes)
        return false;
    QDataStream in(bytes);
    prepare(in);
    quint32 magic = 0;
    qint32 lines = 0;
    in >> magic;
    // A file that is not an answer stops here, before its counts are trusted.
    if (magic != kAnswerMagic)
        return false;
    in >> answer->pdf >> answer->failure >> lines;
    // A count is refused when negative or above kMaximumLogLines: 100 passes, 101 fails.
    if (in.status() != QDataStream::Ok || lines < 0 || lines > kMaximumLogLines)
        return false;
    for (qint32 i = 0; i < lines; ++i) {
        qint32 level = 0;
        QString message;
        in >> level >> message;
        // Levels 0 to 4 are the only ones accepted.
        if (level < 0 || level > 4 || message.size() > kMaximumLogLineLength)
            return false;
        answer->log.append({level, message});
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    // A PDF, or nothing and why.
    if (answer->pdf.isEmpty())
        return !answer->failure.isEmpty();
    // A non-empty PDF is kept only when it fits kMaximumPdfBytes and begins with "%PDF-".
    return answer->pdf.size() <= kMaximumPdfBytes && answer->pdf.startsWith("%PDF-");
}

} // namespace htmlprinterwire
