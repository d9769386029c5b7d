#pragma once
// FileTypeRegistry: what the kit's file tests ask of the type table (type identifiers, conformance,
// packages). The kit cannot see the platform layer, so the platform's type layer installs one at start-up
// with qv::setFileTypeRegistry(); without one no file has a type and no folder is a package.

#include <QString>

namespace qv {

class FileTypeRegistry {
public:
    virtual ~FileTypeRegistry() = default;
    // The type identifier of the file at the path; null when unknown.
    virtual QString typeOfFile(const QString &path) const = 0;
    virtual bool typeConformsTo(const QString &type, const QString &parentType) const = 0;
    // True when the folder at the path is a package (a document that is a folder).
    virtual bool isPackage(const QString &path) const = 0;
};
} // namespace qv
