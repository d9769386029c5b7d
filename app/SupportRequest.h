#pragma once
// A support request: the subject type, the sender's name and mail address, the text, the attachments the user
// chose ("Preferences.plist", "app.log" with IBANs and mail addresses masked, the selected documents) and the
// metadata every request carries ("UDID" when there is one, "Physical Memory", "Running Apps"). It is written
// as one ZIP bundle ("Request.json", the attachments, the documents in "Documents/"), atomically.

#include "kit/QVError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class SupportRequest {
public:
    // The user default holding the address requests go to; without one the bundle is only saved.
    static inline const QString kAddressKey = QStringLiteral("SupportAddress");
    static constexpr qsizetype kLogAttachmentSize = 10240;

    enum class Subject { Problem, FeatureRequest };
    struct Attachment {
        QString name;    // the entry's name in the bundle ("Documents/<file>" for documents)
        QByteArray data; // for data attachments
        QString path;    // for documents: the file, read when the bundle is written
    };

    Subject subject = Subject::Problem;
    QString name;
    QString mail;
    QString text;
    QList<Attachment> attachments;

    static QString subjectTitle(Subject subject);

    // The attachments of the support menu.
    static Attachment preferencesAttachment();
    static Attachment logAttachment();
    // One per regular file; the names made unique inside "Documents/".
    static QList<Attachment> documentAttachments(const QStringList &paths);
    // Adds them, replacing one of the same name.
    void attach(const Attachment &attachment);
    void attach(const QList<Attachment> &list);

    // "UDID" (absent without one), "Physical Memory" ("%1 GB"), "Running Apps".
    static QVariantMap metadata();
    // The identifiers of the applications running in the session (their names on the session bus), each once,
    // sorted without regard to case.
    static QStringList runningApplicationsBundleIdentifiers();

    // The request as the bundle's "Request.json" holds it.
    QByteArray requestJSON(const QVariantMap &metadata) const;
    // Writes the bundle; false with the reason when it cannot, and then nothing is left at `path`.
    bool writeBundle(const QString &path, QVError *error = nullptr) const;
    bool writeBundle(const QString &path, const QVariantMap &metadata, QVError *error) const;

    // The configured address; "" when none.
    static QString supportAddress();
    // The mail's subject and text for the bundle at `bundlePath`.
    QString mailSubject() const;
    QString mailBody(const QString &bundlePath) const;
    // A new bundle path in the state folder, kept for the mail program to read.
    static QString outgoingBundlePath();
};
