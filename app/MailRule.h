#pragma once
// "Send to Ordalo": a small shell script for the "pipe to program" actions of mail clients. It stores the message
// read on its standard input as a private file (0600, in a private folder of the user's cache) named
// "OrdaloMove-mail-....eml" and hands it to the running program over the session bus (the Open call of
// org.freedesktop.Application), else starts the program with it in the background. The program imports the mail
// and then moves that file to the Trash, as with every "OrdaloMove-" file. The message is only stored and
// passed on as a file, never read by the shell.
//
// The installer writes the script where a user's own commands live (~/.local/bin, as the XDG base directories
// name it) once: an existing file there, even an older script, is never replaced.

#include <QString>

class MailRule {
public:
    // The file name of the script.
    static inline const QString kScriptName = QStringLiteral("send-to-ordalo");

    // ~/.local/bin/send-to-ordalo.
    static QString scriptPath();
    // The folder the script stores messages in: ~/.cache/Ordalo/Mail (XDG_CACHE_HOME when set).
    static QString handOffFolder();

    // The script that starts `program` and stores messages in `folder`.
    static QString scriptText(const QString &program, const QString &folder);

    // Writes the script to `target` (mode 0700) unless something is there already; makes its folder. The file
    // appears whole or not at all. True when a script was written; false (with `error` set) on failure, false
    // with `error` empty when a file was there.
    static bool install(const QString &target, const QString &program, const QString &folder, QString *error = nullptr);
};
