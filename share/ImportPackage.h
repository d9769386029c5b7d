#pragma once
// The import package handed to Ordalo: a folder "<uuidShort>.import2ordalo" in the process's private
// temporary folder, holding "Info.plist" (the note and the shared web addresses) and "Files" (a copy of each
// shared file). The package is built under a working name and renamed into place only when complete, so
// Ordalo never sees half a package.

#include "kit/QVError.h"

#include <QString>
#include <QStringList>
#include <QUrl>

class ImportPackage {
public:
    inline static const QString kSuffix = QStringLiteral("import2ordalo");
    inline static const QString kInfoName = QStringLiteral("Info.plist");
    inline static const QString kFilesName = QStringLiteral("Files");
    inline static const QString kNoteKey = QStringLiteral("note");
    inline static const QString kUrlsKey = QStringLiteral("urls");

    QString note;
    QStringList files; // local paths
    QList<QUrl> urls;  // web addresses; each is written once

    // Sorts a command-line argument into `files` or `urls`: an absolute URL with a scheme other than "file"
    // is a web address, a file URL or anything else a local path. False with `error` set for a URL that
    // cannot be read.
    bool addArgument(const QString &argument, QVError *error = nullptr);

    // Writes the package; its path, or null with `error` set and nothing left behind. A shared file that
    // cannot be copied fails the whole package rather than going missing unnoticed. A second file of an
    // already used name is kept under an unused name ("name 2.pdf").
    QString write(QVError *error = nullptr) const;

    // The shared addresses as written: absolute strings, each once, in the order given.
    QStringList urlStrings() const;
};
