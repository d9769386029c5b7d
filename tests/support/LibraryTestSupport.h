#pragma once
// For the library tests: a presenter that answers alerts from a script and records them, and the making and
// headless opening of library packages in a temporary folder.

#include "model/LibraryPresenter.h"
#include "model/QVLibraryController.h"
#include "model/QVOrdaloLibrary.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace librarytest {

class ScriptedPresenter : public LibraryPresenter {
public:
    ScriptedPresenter() { setCurrent(this); }
    ~ScriptedPresenter() override { setCurrent(nullptr); }

    QString runModal(const Alert &alert) override
    {
        alerts.append(alert);
        if (onAlert)
            onAlert(alert);
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QStringList messages() const
    {
        QStringList list;
        for (const auto &alert : alerts)
            list.append(alert.message);
        return list;
    }

    QStringList answers;
    QList<Alert> alerts;
    std::function<void(const Alert &)> onAlert;
};

// Every file below the folder with its content digest: equal maps mean an untouched package.
inline QMap<QString, QByteArray> folderDigest(const QString &folder)
{
    QMap<QString, QByteArray> digest;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        digest.insert(QDir(folder).relativeFilePath(path),
                      it.fileInfo().isDir() || !file.open(QIODevice::ReadOnly)
                          ? QByteArray("folder")
                          : QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return digest;
}

class LibraryTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        QVLibraryController::sharedController()->closeAllDocuments();
        QVOrdaloLibrary::setBundleVersion({});
    }

    QString packagePath(const QString &name = QStringLiteral("Books.ordalo")) const { return m_dir.filePath(name); }
    QUrl create(const QString &name = QStringLiteral("Books.ordalo"))
    {
        const QUrl url = QUrl::fromLocalFile(packagePath(name));
        EXPECT_TRUE(QVOrdaloLibrary::createDocumentAtURL(url));
        return url;
    }
    // Opens through the document controller without a window; null with the error kept when it fails.
    QVOrdaloLibrary *open(const QUrl &url, bool display = false)
    {
        QVOrdaloLibrary *opened = nullptr;
        m_lastError = {};
        QVLibraryController::sharedController()->openDocument(
            url, display, [&](QVOrdaloLibrary *library, bool, const QVError &error) {
                opened = library;
                m_lastError = error;
            });
        return opened;
    }
    // Opens for a window inside the application's own loop, as the program does: a quit meanwhile ends that loop
    // (and the open's own waits); it ends with the open either way.
    QVOrdaloLibrary *openInMainLoop(const QUrl &url)
    {
        QVOrdaloLibrary *library = nullptr;
        QTimer::singleShot(0, [&] {
            library = open(url, true);
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
        return library;
    }
    void closeAll() { ASSERT_TRUE(QVLibraryController::sharedController()->closeAllDocuments()); }

    QTemporaryDir m_dir;
    ScriptedPresenter m_presenter;
    QVError m_lastError;
};

} // namespace librarytest
