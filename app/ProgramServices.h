#pragma once
// What every run of the program installs once its command line is read, before its first library opens: the
// model side, the library's services (import, watched folders, export, report), the export's prompt, and the
// program extensions (the library window and its features). A test that runs the whole program calls the same.

class QCommandLineParser;

class ProgramServices {
public:
    static void install(const QCommandLineParser &parser);
};
