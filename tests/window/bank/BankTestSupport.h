#pragma once
// For the bank tests: a private XDG_DATA_HOME whose stand-in desktop entries record what they are started with,
// set before the first application look-up of the process, and a library opened headless with documents.

#include "../../model/LibraryTestSupport.h"

#include "model/DocumentEntity.h"
#include "model/QVLibraryWindowHooks.h"
#include "model/QVManagedObjectKit.h"
#include "model/SenderEntity.h"

#include "platform/defaults/QVUserDefaults.h"
#include "platform/store/QVManagedObjectContext.h"

#include "tests/support/TestSupport.h"

#include <QFile>

namespace banktest {

// The applications' folder and the recorder they all run.
class StandInApps {
public:
    StandInApps()
    {
        m_applications = m_home.filePath(QStringLiteral("applications"));
        QDir().mkpath(m_applications);
        m_recorder = m_home.filePath(QStringLiteral("record.sh"));
        write(m_recorder,
              QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.$$.tmp\" && "
                             "mv \"$0.$$.tmp\" \"$(dirname \"$0\")/launched.txt\"\n"));
        QFile::setPermissions(m_recorder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        // No entries of the machine's own: only the stand-ins count.
        qputenv("XDG_DATA_DIRS", m_home.filePath(QStringLiteral("none")).toUtf8());
    }

    void install(const QString &id, const QString &name, const QString &field = QStringLiteral("%u"))
    {
        write(QStringLiteral("%1/%2.desktop").arg(m_applications, id),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %3\n").arg(name, m_recorder, field));
    }

    // The arguments of the last start, one a line; empty when nothing started within the time.
    QStringList launched(int timeoutMs = 10000) const
    {
        const QString path = m_home.filePath(QStringLiteral("launched.txt"));
        testsupport::waitUntil([&] { return QFile::exists(path); }, timeoutMs);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        lines.removeAll(QString());
        file.remove();
        return lines;
    }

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

class BankLibraryTest : public librarytest::LibraryTest {
protected:
    void SetUp() override
    {
        for (const char *key : {"QVPrefPayAppID", "SteuerAppDisclaimerAccepted", "SteuerAppDisclaimerAcceptedDate",
                                "SteuerAppDisclaimerAcceptedTerm", "LastSetting"})
            QVUserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(key));
        QVLibraryWindowHooks::setOpenURL([this](const QUrl &url) {
            openedPages.append(url);
            return true;
        });
        m_library = open(create());
        ASSERT_TRUE(m_library);
    }
    void TearDown() override
    {
        QVLibraryWindowHooks::setOpenURL({});
        librarytest::LibraryTest::TearDown();
    }

    QVManagedObjectContext &moc() { return *m_library->moc(); }

    DocumentEntity *expense(const char *gross, const QString &senderTitle = QStringLiteral("Stadtwerke"))
    {
        auto *document = qv::makeWithMOC<DocumentEntity>(moc());
        document->setCredit(false);
        document->setGross(QVDecimal::fromString(QString::fromLatin1(gross)));
        document->setDate(QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
        if (!senderTitle.isNull()) {
            auto *sender = qv::makeWithMOC<SenderEntity>(moc());
            sender->setTitle(senderTitle);
            document->setSender(sender);
        }
        EXPECT_TRUE(moc().save());
        return document;
    }

    QVOrdaloLibrary *m_library = nullptr;
    QList<QUrl> openedPages;
};

} // namespace banktest
