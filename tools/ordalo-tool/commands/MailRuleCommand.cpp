// mail-rule [--print] [--install [--to FILE] [--program PATH]]: where the "Send to Ordalo" script goes and whether
// it is there; --print writes the script's text, --install writes it as the program does at launch (never over an
// existing file). PATH is the program the script starts (default: Ordalo beside this tool).
#include "ToolCommand.h"

#include "app/MailRule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

const QString s_mailRuleUsage = QStringLiteral("mail-rule [--print] [--install [--to FILE] [--program PATH]]");

int runMailRule(const QStringList &args)
{
    QString target = MailRule::scriptPath();
    QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Ordalo"));
    bool print = false;
    bool install = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &option = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (option == QLatin1String("--print"))
            print = true;
        else if (option == QLatin1String("--install"))
            install = true;
        else if (option == QLatin1String("--to") && hasValue)
            target = QFileInfo(args.at(++i)).absoluteFilePath();
        else if (option == QLatin1String("--program") && hasValue)
            program = QFileInfo(args.at(++i)).absoluteFilePath();
        else
            return tool::usageError(s_mailRuleUsage);
    }
    if (print) {
        tool::out(MailRule::scriptText(program, MailRule::handOffFolder()));
        return 0;
    }
    tool::out(QStringLiteral("Script: %1 (%2)")
                  .arg(target, QFileInfo(target).exists() ? QStringLiteral("present") : QStringLiteral("missing")));
    tool::out(QStringLiteral("Messages wait in: %1").arg(MailRule::handOffFolder()));
    if (!install)
        return 0;
    QString error;
    if (MailRule::install(target, program, MailRule::handOffFolder(), &error)) {
        tool::out(QStringLiteral("Written"));
        return 0;
    }
    if (error.isEmpty()) {
        tool::out(QStringLiteral("Left as it is: a file is there"));
        return 0;
    }
    tool::err(error);
    return 1;
}

} // namespace

ORDALO_TOOL_COMMAND("mail-rule", "mail-rule [--print] [--install [--to FILE] [--program PATH]]", ToolApp::Core,
                    [](const QStringList &args) { return runMailRule(args); });
