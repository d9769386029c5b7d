// Runs under a session bus of its own: a fake Ordalo answers org.freedesktop.Application.Open.

#include "platform/plist/QVPropertyList.h"
#include "share/OrdaloOpener.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

class FakeOrdalo : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    QStringList opened;

public slots:
    void Open(const QStringList &uris, const QVariantMap &platformData) { opened += uris; }
};

} // namespace

TEST(Handoff, PostedPackageReachesTheRunningOrdaloThroughOpen)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "run under dbus-run-session";
    FakeOrdalo ordalo;
    const QString service = QStringLiteral(ORDALO_SERVICE);
    ASSERT_TRUE(bus.registerObject(OrdaloOpener::objectPath(service), &ordalo, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(service));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("bill.pdf"));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n");
    file.close();

    // The event loop must run while the program waits for the answer to its call.
    QProcess share;
    QEventLoop loop;
    QObject::connect(&share, &QProcess::finished, &loop, &QEventLoop::quit);
    share.start(QStringLiteral(SHARE_PROGRAM),
                {QStringLiteral("--no-dialog"), QStringLiteral("--print-path"), QStringLiteral("--note"),
                 QStringLiteral("n"), pdf, QStringLiteral("https://example.org/a"),
                 QStringLiteral("https://example.org/a")});
    loop.exec();
    ASSERT_EQ(share.exitCode(), 0) << share.readAllStandardError().toStdString();
    const QString path = QString::fromUtf8(share.readAllStandardOutput()).trimmed();

    EXPECT_EQ(ordalo.opened, QStringList{QUrl::fromLocalFile(path).toString()});
    const QVariantMap info = QVPropertyList::readFile(path + QStringLiteral("/Info.plist")).toMap();
    EXPECT_EQ(info.value(QStringLiteral("note")).toString(), QStringLiteral("n"));
    EXPECT_EQ(info.value(QStringLiteral("urls")).toStringList(), QStringList{QStringLiteral("https://example.org/a")});
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("/Files/bill.pdf")).isFile());

    bus.unregisterService(service);
    bus.unregisterObject(OrdaloOpener::objectPath(service));
}

TEST(Handoff, WithoutOrdaloOnTheBusTheProgramIsStartedWithThePackage)
{
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("argument"));
    const QString program = dir.filePath(QStringLiteral("ordalo"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(record).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString package = dir.filePath(QStringLiteral("x.import2ordalo"));
    EXPECT_EQ(OrdaloOpener::open(package, QStringLiteral("com.morvask.nobody"), program),
              OrdaloOpener::Outcome::Started);
    // The program is started detached; wait for what it leaves (the test's own time limit bounds this).
    while (!QFileInfo::exists(record))
        QThread::msleep(10);
    QFile result(record);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(result.readAll()), package);

    EXPECT_EQ(OrdaloOpener::open(package, QStringLiteral("com.morvask.nobody"), dir.filePath(QStringLiteral("absent"))),
              OrdaloOpener::Outcome::Failed);
}

#include "HandoffTest.moc"
