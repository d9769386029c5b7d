/*
 * Keeps the program extensions in one function-local list and runs their hooks over it in
 * registration order. A hook that is left empty is skipped, and add always answers true.
 */
#include "app/QVProgramExtensions.h"

namespace {
QList<QVProgramExtension> &registry()
{
    // Made on first use, so an extension added from another file's static initialiser finds the
    // list already built.
    static QList<QVProgramExtension> extensions;
    return extensions;
}
} // namespace

bool QVProgramExtensions::add(QVProgramExtension extension)
{
    registry().append(std::move(extension));
    return true;
}

const QList<QVProgramExtension> &QVProgramExtensions::all()
{
    return registry();
}

void QVProgramExtensions::addOptions(QCommandLineParser &parser)
{
    for (const QVProgramExtension &extension : registry())
        if (extension.addOptions)
            extension.addOptions(parser);
}

void QVProgramExtensions::install(const QCommandLineParser &parser)
{
    for (const QVProgramExtension &extension : registry())
        if (extension.install)
            extension.install(parser);
}

void QVProgramExtensions::launched(const QCommandLineParser &parser, QVOrdaloLibrary *library)
{
    for (const QVProgramExtension &extension : registry())
        if (extension.launched)
            extension.launched(parser, library);
}
