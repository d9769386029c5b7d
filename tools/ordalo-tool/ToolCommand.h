#pragma once
// A subcommand of the developer driver. Each command file registers one with ORDALO_TOOL_COMMAND,
// so commands of different subsystems never touch a shared file.

#include <QStringList>
#include <functional>

class DocumentEntity;
class QVManagedObjectContext;
class QVOrdaloLibrary;

enum class ToolApp { Core, Gui, Widgets };

struct ToolCommand {
    QString name;
    QString usage;
    ToolApp app;
    std::function<int(const QStringList &args)> run; // args exclude the command name
};

class ToolCommandRegistry {
public:
    static ToolCommandRegistry &instance();
    void add(ToolCommand command);
    const ToolCommand *find(const QString &name) const;
    QList<ToolCommand> commands() const { return m_commands; }

private:
    QList<ToolCommand> m_commands;
};

struct ToolCommandRegistrar {
    ToolCommandRegistrar(ToolCommand command) { ToolCommandRegistry::instance().add(std::move(command)); }
};

#define ORDALO_TOOL_CONCAT2(a, b) a##b
#define ORDALO_TOOL_CONCAT(a, b) ORDALO_TOOL_CONCAT2(a, b)
// ORDALO_TOOL_COMMAND("name", "usage", ToolApp::Core, [](const QStringList &args) { ... return 0; });
#define ORDALO_TOOL_COMMAND(name, usage, app, fn)                                                                      \
    static ToolCommandRegistrar ORDALO_TOOL_CONCAT(s_toolCommand, __COUNTER__)(                                        \
        ToolCommand{QStringLiteral(name), QStringLiteral(usage), app, fn})

// Small helpers shared by commands.
class QWidget;

namespace tool {
void out(const QString &text); // writes text and a line break to stdout, UTF-8
void err(const QString &text); // same to stderr
int usageError(const QString &usage);
// True, with the reason on stderr, when the library path holds bytes that are not UTF-8 (a package by such a name came
// as a stand-in, or there is none): Qt would make or open the library at the name decoded, beside the one meant.
bool refusesUndecodedLibrary(const QString &path);
// Writes the widget's picture to path once pending events ran, and prints the path; 1 when it cannot be written.
int writePicture(QWidget *widget, const QString &path);
// Opens the library headless, runs `work` on it and closes it; 1 (with the reason on stderr) when it does not open.
int withLibrary(const QString &path, const std::function<int(QVOrdaloLibrary &)> &work);
// Runs `work` on the documents (sorted by title) of the library package at `path` opened as the program opens
// it, or, with an empty path, of a store of sample documents made for the run. `folder` is the package folder.
using DocumentsWork = std::function<int(QVManagedObjectContext &context, const QList<DocumentEntity *> &documents,
                                        const QString &folder)>;
int withDocuments(const QString &path, const DocumentsWork &work);
} // namespace tool
