// script: the program's scripting command line (`Ordalo --export …`, `Ordalo --import …`) without the program:
//   script --library LIB.ordalo --export [--entity NAME] [--format json|ejson|plist] [--paid] [--confirmed]
//          [--mark] [--date-type KEY] [--from DATE] [--to DATE] [--file FILE]
//   script --library LIB.ordalo --import VALUE|- [--type url|path|json|mail|html]
// Without --library it asks the running program over the session bus, else opens the library used last.
#include "ToolCommand.h"

#include "scripting/ScriptingCommandLine.h"

#include <QCommandLineParser>

namespace {

int runScript(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption library(QStringLiteral("library"), QStringLiteral("The library."), QStringLiteral("PATH"));
    parser.addOption(library);
    ScriptingCommandLine::addOptions(parser);
    if (!parser.parse(QStringList{QStringLiteral("ordalo-tool")} + args) ||
        !ScriptingCommandLine::isRequested(parser)) {
        if (!parser.errorText().isEmpty())
            tool::err(parser.errorText());
        return tool::usageError(QStringLiteral(
            "script [--library LIB.ordalo] --export [--entity NAME] [--format json|ejson|plist] [--paid] "
            "[--confirmed] [--mark] [--date-type KEY] [--from DATE] [--to DATE] [--file FILE] | script [--library "
            "LIB.ordalo] --import VALUE|- [--type url|path|json|mail|html]"));
    }
    return ScriptingCommandLine::run(parser, parser.value(library));
}

} // namespace

ORDALO_TOOL_COMMAND("script",
                    "script [--library LIB.ordalo] --export [--entity NAME] [--format json|ejson|plist] [--paid] "
                    "[--confirmed] [--mark] [--date-type KEY] [--from DATE] [--to DATE] [--file FILE] | --import "
                    "VALUE|- [--type url|path|json|mail|html]",
                    ToolApp::Gui, runScript);
