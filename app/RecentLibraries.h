#pragma once
// The recently used libraries, kept where the desktop keeps every program's recent files: the XBEL bookmark
// file "recently-used.xbel" in the user's data folder ($XDG_DATA_HOME, ~/.local/share). A library opened is
// noted there as used by "Ordalo"; the first-launch window offers them. Entries of other programs are kept
// as they are, and a file that does not read as XBEL is never written over.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

class RecentLibraries {
public:
    static QString defaultFilePath();

    // The libraries this program noted, most recently used first, only those still there; at most `limit`.
    static QList<QUrl> libraries(const QString &file = defaultFilePath(), int limit = 10);
    // Notes the library as used at `when` (a new entry, or the program's count and times of an existing one).
    // False when the file does not read as XBEL or cannot be written.
    static bool noteLibrary(const QUrl &library, const QString &file = defaultFilePath(),
                            const QDateTime &when = QDateTime::currentDateTimeUtc());
};
