#pragma once
// Detects web links, dates and postal addresses in running text, for the parser's detector step. Links are
// http(s) and www. addresses and e-mail addresses (kind Link, text as written); dates are the forms the date
// finder leaves out (2018/03/12, 2018.03.12, "Monday, March 12, 2018 10:30"); addresses are a street line
// with a house number followed by a line with a postcode and a town (German, Austrian, Swiss forms) or a
// US "Town, ST 12345" line.

#include "recognition/TextRange.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

class QVDataDetector {
public:
    enum class Kind { Date, Link, Address };
    struct Match {
        Kind kind = Kind::Link;
        TextRange range;
        QDateTime date;                // Date
        QString link;                  // Link: the matched text
        QVariantMap addressComponents; // Address: "Street", "ZIP", "City", "State"
    };

    // Every match in text order.
    QList<Match> matchesInString(const QString &text) const;

    // The text form of an address: its parts joined as "Street, ZIP City".
    static QString addressDescription(const QVariantMap &components);
};
