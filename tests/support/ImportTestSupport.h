#pragma once
// For the import tests: small PDFs and images made on the spot, a library opened headless with an import queue,
// and running operations on it until they are done.

#include "TestSupport.h"
#include "tests/support/LibraryTestSupport.h"

#include "import/OutsideAddress.h"
#include "import/QVImportOperation.h"
#include "import/QVImportSession.h"

#include "model/DocumentEntity.h"
#include "model/FileEntity.h"
#include "model/FileStorageEntity.h"
#include "model/ManagedObjectKit.h"

#include "platform/queue/QVOperationQueue.h"
#include "platform/types/QVTypeIdentifier.h"
#include "platform/usernotify/QVUserNotificationCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace importtest {

// Hosts outside this machine and the test's own server on it: what a test hands to the roads that fetch.
inline OutsideAddress::Policy alsoFrom(const QUrl &server)
{
    OutsideAddress::Policy policy;
    policy.alsoAllowed = {{QHostAddress(server.host()), quint16(server.port())}};
    return policy;
}

// A one-page A4 PDF whose text is the lines, one under the other.
inline void writeTextPDF(const QString &path, const QStringList &lines, const QString &creator = {})
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    writer.setCreator(creator.isEmpty() ? QStringLiteral("import test") : creator);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    int y = 80;
    for (const QString &line : lines) {
        painter.drawText(60, y, line);
        y += 24;
    }
}

// A white page image with the lines in large black letters (OCR reads it).
inline QImage textImage(const QStringList &lines)
{
    QImage image(1240, 900, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(5906); // 150 dpi
    image.setDotsPerMeterY(5906);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 40));
    int y = 150;
    for (const QString &line : lines) {
        painter.drawText(80, y, line);
        y += 110;
    }
    return image;
}

// A PDF that holds only a page image: a scan.
inline void writeScannedPDF(const QString &path, const QStringList &lines)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(150);
    QPainter painter(&writer);
    painter.drawImage(QPoint(0, 0), textImage(lines));
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives the file at `from` a name of raw bytes (a Latin-1 "ä" and the like, which is no UTF-8 and which Qt could not
// name), in one rename; the new path's bytes.
inline QByteArray renameToBytes(const QString &from, const QByteArray &folder, const QByteArray &name)
{
    const QByteArray to = folder + '/' + name;
    EXPECT_EQ(::rename(QFile::encodeName(from).constData(), to.constData()), 0) << to.toHex().constData();
    return to;
}

inline bool existsByBytes(const QByteArray &path)
{
    return ::access(path.constData(), F_OK) == 0;
}

// The content of a file named by bytes that Qt may not open by their text; empty when it cannot be read.
inline QByteArray readAllByBytes(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return {};
    return file.readAll();
}

inline const QStringList &invoiceLines()
{
    static const QStringList lines{QStringLiteral("Rechnung 2024-117"), QStringLiteral("Datum: 12.03.2024"),
                                   QStringLiteral("Netto 100,00 EUR"), QStringLiteral("MwSt 19% 19,00 EUR"),
                                   QStringLiteral("Gesamtbetrag 119,00 EUR")};
    return lines;
}

// Keeps the notifications a batch sends the user, so that no test reaches the desktop.
class RecordingNotificationCenter : public QVUserNotificationCenter {
public:
    void deliverNotification(const QVUserNotification &notification) override { delivered.append(notification); }
    QList<QVUserNotification> delivered;
};

class ImportTest : public librarytest::LibraryTest {
protected:
    static void SetUpTestSuite() { QVTypeIdentifier::installFileTypeRegistry(); }

    void SetUp() override
    {
        QVUserNotificationCenter::setDefaultCenter(&m_notifications);
        m_library = open(create());
        ASSERT_TRUE(m_library);
        m_queue.setMaxConcurrentOperationCount(8);
        QDir().mkpath(itemsPath());
    }
    void TearDown() override
    {
        m_queue.cancelAllOperations();
        testsupport::waitUntil([&] { return m_queue.operationCount() == 0; }, 60000);
        librarytest::LibraryTest::TearDown();
        QVUserNotificationCenter::setDefaultCenter(nullptr);
    }

    QString itemsPath() const { return m_dir.filePath(QStringLiteral("items")); }
    QString item(const QString &name) const { return QDir(itemsPath()).filePath(name); }

    std::shared_ptr<QVImportOperation> fileOperation(const QString &path,
                                                     const std::shared_ptr<QVImportSession> &session)
    {
        auto operation = std::make_shared<QVImportOperation>();
        operation->setLibrary(m_library);
        operation->setImportSession(session);
        operation->setURL(QUrl::fromLocalFile(path));
        return operation;
    }

    // Runs the operations on the library's queue and waits (running the main loop) until all have finished.
    void run(const QList<std::shared_ptr<QVImportOperation>> &operations)
    {
        for (const auto &operation : operations)
            m_queue.addOperation(operation);
        ASSERT_TRUE(testsupport::waitUntil([&] { return m_queue.operationCount() == 0; }, 300000));
        // The operations handed their saves to the main context before they ended; it takes them in here and
        // saves its own changes at the end of the turn.
        QCoreApplication::sendPostedEvents();
        testsupport::waitUntil([&] { return !m_library->moc()->hasChanges(); });
    }
    std::shared_ptr<QVImportOperation> runFile(const QString &path,
                                               const std::shared_ptr<QVImportSession> &session = nullptr)
    {
        auto operation = fileOperation(path, session ? session : std::make_shared<QVImportSession>());
        run({operation});
        return operation;
    }

    QList<DocumentEntity *> documents() const
    {
        return qv::fetchWithMOC<DocumentEntity>(*m_library->moc()).value_or(QList<DocumentEntity *>());
    }
    DocumentEntity *documentOf(const std::shared_ptr<QVImportOperation> &operation) const
    {
        return dynamic_cast<DocumentEntity *>(m_library->moc()->existingObject(operation->documentID()));
    }
    static QString storedPath(const FileEntity *file)
    {
        return file && file->storage() ? file->storage()->path() : QString();
    }
    QStringList storedFiles() const
    {
        return QDir(packagePath() + QStringLiteral("/Documents")).entryList(QDir::Files);
    }

    QVOrdaloLibrary *m_library = nullptr;
    QVOperationQueue m_queue{QStringLiteral("import")};
    RecordingNotificationCenter m_notifications;
};

} // namespace importtest
