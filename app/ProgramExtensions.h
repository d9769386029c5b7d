#pragma once
// How the features above the app layer (the window folders) join the program without the app layer linking them.
// A feature writes one source file that registers a ProgramExtension with ORDALO_PROGRAM_EXTENSION and names
// it in its CMakeLists.txt with `ordalo_add_program_extension(SOURCES file.cpp LIBS its_library)`: the program
// itself compiles that file, so the registration is always linked in. main() then, in this order:
//   1. calls every `addOptions` before the command line is parsed (options of their own, e.g. --show-settings);
//   2. calls every `install` once it is parsed and the model side has started: the place to install makers,
//      above all the library window's (`LibraryWindowHooks::setWindowFactory`), which then replaces the
//      placeholder window;
//   3. calls every `launched` once the launch has finished, with the open library (null when none): the place
//      to open the windows or sheets its options asked for. A window opened there is the one `--screenshot`
//      shoots; `Screenshot::addReadyCheck` holds the shot until its content is laid out.

#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <functional>

class QVOrdaloLibrary;

struct ProgramExtension {
    QString name;
    std::function<void(QCommandLineParser &parser)> addOptions;
    std::function<void(const QCommandLineParser &parser)> install;
    std::function<void(const QCommandLineParser &parser, QVOrdaloLibrary *library)> launched;
};

class ProgramExtensions {
public:
    // Always true, so that a registration can initialise a static.
    static bool add(ProgramExtension extension);
    static const QList<ProgramExtension> &all();

    static void addOptions(QCommandLineParser &parser);
    static void install(const QCommandLineParser &parser);
    static void launched(const QCommandLineParser &parser, QVOrdaloLibrary *library);
};

#define ORDALO_PROGRAM_EXTENSION_CAT2(a, b) a##b
#define ORDALO_PROGRAM_EXTENSION_CAT(a, b) ORDALO_PROGRAM_EXTENSION_CAT2(a, b)
// ORDALO_PROGRAM_EXTENSION({QStringLiteral("name"), addOptions, install, launched}); at namespace scope.
#define ORDALO_PROGRAM_EXTENSION(...)                                                                                  \
    static const bool ORDALO_PROGRAM_EXTENSION_CAT(s_programExtension, __COUNTER__) =                                  \
        ProgramExtensions::add(ProgramExtension __VA_ARGS__)
