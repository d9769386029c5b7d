#pragma once
// The scripting import: brings a web address, a file, document objects (JSON), a mail message or an HTML page
// into a library through its import service. Arguments by key: the direct parameter (the value) under the empty
// key and "type" ("url" by default, "path", "json", "mail", "html"). The log and the answer name the type and
// the size of the value only, never the value: mails and documents carry addresses and account numbers, and the
// log's tail travels with crash reports. Main thread.

#include <QByteArray>
#include <QString>
#include <QVariantMap>

class QVImport;

class NSImportCommand {
public:
    // Where the command hands its value; the import service in the program, a recorder in tests.
    class Target {
    public:
        virtual ~Target() = default;
        // Files (paths) and web addresses (QUrl) as one batch.
        virtual void importItems(const QVariantList &items) = 0;
        // A document object or a list of them, in a new session.
        virtual void importJSON(const QVariant &json) = 0;
        virtual void importData(const QByteArray &data, const QString &uti) = 0;
    };

    explicit NSImportCommand(QVariantMap arguments) : m_arguments(std::move(arguments)) {}

    // Runs on the first open library's import service; with none, imports nothing. Answers the description.
    QString performDefaultImplementation() const;
    QString performWithService(QVImport *service) const;
    // The work itself; a null target takes nothing.
    QString performWithTarget(Target *target) const;

    // "{type = …; size = N bytes}": what the log line and the answer say about the arguments.
    QString description() const;
    QString type() const;

private:
    QVariantMap m_arguments;
};
