#pragma once
// The job QVProcessHTML hands to its printer process (ordalo-html-printer) and the answer it reads back, as files
// in a private folder: no pipe can fill up while the other side is busy. Both ends are the same build, so the
// encoding is QDataStream's of this Qt version, which writes numbers the same in every locale. The answer is read as
// hostile: a process that died or was made to misbehave may leave anything there.

#include "platform/html/QVProcessHTML.h"

#include <QByteArray>
#include <QList>
#include <QPageLayout>
#include <QString>
#include <QVariant>
#include <utility>

namespace htmlprinterwire {

// The file names in the job's folder.
inline constexpr const char *kJobFile = "job";
inline constexpr const char *kAnswerFile = "answer";

// The largest PDF taken back. The largest page the limits let through (8 MB of HTML, 10,000 lines) prints to a few
// MB; a PDF a hundred times that is a printer gone wrong, and it would be held in memory and stored whole.
inline constexpr qsizetype kMaximumPdfBytes = 256 * 1024 * 1024;
// The log lines of the printer passed on, and the length of each.
inline constexpr int kMaximumLogLines = 100;
inline constexpr qsizetype kMaximumLogLineLength = 2000;
// The largest answer file read: the PDF, the log lines and the failure.
inline constexpr qsizetype kMaximumAnswerBytes = kMaximumPdfBytes + 1024 * 1024;

struct Job {
    QVariant input; // QString, QByteArray or QUrl
    QByteArray headerCharset;
    QVProcessHTML::PageMode mode = QVProcessHTML::PageMode::MultiplePages;
    QPageLayout layout;
    QVProcessHTML::Limits limits;
    QString language; // of the texts for the user; empty for English
    QString locale;   // that writes their numbers
};

struct Answer {
    QByteArray pdf;
    QString failure;                    // why nothing was printed, for the user; null when printed
    QList<std::pair<int, QString>> log; // the printer's log lines: level and message
};

QByteArray encodeJob(const Job &job);
bool decodeJob(const QByteArray &bytes, Job *job);
QByteArray encodeAnswer(const Answer &answer);
// False when the bytes are not one whole answer within the bounds above: a PDF that is not one, too many or too
// long log lines, anything after the end.
bool decodeAnswer(const QByteArray &bytes, Answer *answer);

} // namespace htmlprinterwire
