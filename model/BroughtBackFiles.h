#pragma once
// The stored files an open found that no record names (after a repair or a restore), brought back as documents and
// analysed: whose each one is. The folder "Recovered Files <time>" of the package where the files that become no
// document are kept (named once, made on first use); the recognised texts of the package's info files, read once,
// by which a file's text is told to be a kept document's or a lost one's; and the texts and digests the files
// analysed so far took, so that two of one text or content make one document, never twins. Counts where each went.
// Any thread.

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class BroughtBackFiles {
public:
    explicit BroughtBackFiles(QString packagePath);
    // More stored files brought back, whose analyses are queued.
    void expect(qint64 files);

    // The folder's name ("Recovered Files 20260101T120000Z"); empty until the first file went there.
    QString asideFolderName() const;
    // Moves the stored file of the key from "Documents" into that folder, made now when it is not yet; false (logged)
    // when it could not.
    bool keepAside(const QString &key);

    // The uids whose info file holds the text as recognised (the "text" of its "info"); the info files are read at
    // the first call.
    QStringList uidsWithText(const QString &text);
    // Claims the keys (a text, a digest, a document) for one stored file: false, and none claimed, when an earlier
    // file brought back took any of them.
    bool claim(const QStringList &keys);
    QString packagePath() const { return m_packagePath; }

    enum class Place { ItsDocument, NewDocument, Aside };
    // One brought-back file's analysis ended with it placed so (or failed, which leaves it a document). True for the
    // last one expected: every file is placed.
    bool placed(Place place);
    struct Counts {
        qint64 itsDocument = 0;
        qint64 newDocument = 0;
        qint64 aside = 0;
    };
    Counts counts() const;

private:
    const QString m_packagePath;
    qint64 m_expected = 0;
    QString m_asideName;
    mutable QMutex m_lock;
    std::optional<QHash<QByteArray, QStringList>> m_texts; // the text's digest → uids
    QSet<QString> m_claims;
    Counts m_counts;
};
