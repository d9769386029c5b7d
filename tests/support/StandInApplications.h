#pragma once
// Stand-in desktop applications for the tests that find and start applications by desktop id: a private
// XDG_DATA_HOME (and no other data folder) whose entries all run one recorder, which writes the arguments it was
// started with. Make it before the process's first application look-up: the desktop's folders are read once.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

class StandInApplications {
public:
    StandInApplications()
    {
        m_applications = m_home.filePath(QStringLiteral("applications"));
        QDir().mkpath(m_applications);
        m_recorder = m_home.filePath(QStringLiteral("record.sh"));
        // Written aside and moved, so a reader never sees half the arguments.
        write(m_recorder,
              QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.$$.tmp\" && "
                             "mv \"$0.$$.tmp\" \"$(dirname \"$0\")/launched.txt\"\n"));
        QFile::setPermissions(m_recorder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        qputenv("XDG_DATA_DIRS", m_home.filePath(QStringLiteral("none")).toUtf8());
    }

    // An entry "<id>.desktop" of that name; `field` is how it takes what it opens (%u addresses, %f files).
    void install(const QString &id, const QString &name, const QString &field = QStringLiteral("%u"),
                 const QString &extraLines = {})
    {
        write(QStringLiteral("%1/%2.desktop").arg(m_applications, id),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %3\n%4")
                  .arg(name, m_recorder, field, extraLines));
    }

    // Makes the entry the desktop's choice for that type ("inode/directory": the file manager).
    void setDefault(const QString &mimeType, const QString &id)
    {
        write(QStringLiteral("%1/mimeapps.list").arg(m_applications),
              QStringLiteral("[Default Applications]\n%1=%2.desktop\n").arg(mimeType, id));
    }

    // The arguments of the last start, one a line; empty when nothing started within the time.
    QStringList launched(int timeoutMs = 10000) const
    {
        const QString path = m_home.filePath(QStringLiteral("launched.txt"));
        waitUntil([&] { return QFile::exists(path); }, timeoutMs);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        lines.removeAll(QString());
        file.remove();
        return lines;
    }

    QString path() const { return m_home.path(); }

    static void write(const QString &path, const QString &text)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }

private:
    QTemporaryDir m_home;
    QString m_applications;
    QString m_recorder;
};

} // namespace testsupport
