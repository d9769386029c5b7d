#pragma once
// What the next start asks after a crash: send the report to the configured address (the user default
// "CrashReportAddress"; the mail program opens with the report, and the user sends it), save it to a file, or
// not send it. Without an address only saving is offered. The start goes on after an answer, or after two
// minutes without one; the report is then offered again at the next start.

#include <QString>
#include <QStringList>

class CrashReportOffer {
public:
    static inline const QString kAddressKey = QStringLiteral("CrashReportAddress");
    static constexpr int kWaitSeconds = 120;

    // Makes this the crash reporting's offer.
    static void install();
    // The reports as one text, each headed by its file name.
    static QString reportText(const QStringList &reports);
};
