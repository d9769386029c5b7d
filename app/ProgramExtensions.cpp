/*
 * Keeps every registered extension in one list; each phase walks that list in order of
 * registration and skips an extension whose function for that phase is empty.
 */
#include "app/ProgramExtensions.h"

namespace {
QList<ProgramExtension> &registry()
{
    // A function-local static, so the list exists before any static registration in another file
    // calls add, whatever order those files are initialised in.
    static QList<ProgramExtension> extensions;
    return extensions;
}
} // namespace

bool ProgramExtensions::add(ProgramExtension extension)
{
    registry().append(std::move(extension));
    return true;
}

const QList<ProgramExtension> &ProgramExtensions::all()
{
    return registry();
}

void ProgramExtensions::addOptions(QCommandLineParser &parser)
{
    for (const ProgramExtension &extension : registry())
        if (extension.addOptions)
            extension.addOptions(parser);
}

void ProgramExtensions::install(const QCommandLineParser &parser)
{
    for (const ProgramExtension &extension : registry())
        if (extension.install)
            extension.install(parser);
}

void ProgramExtensions::launched(const QCommandLineParser &parser, QVOrdaloLibrary *library)
{
    for (const ProgramExtension &extension : registry())
        if (extension.launched)
            extension.launched(parser, library);
}
