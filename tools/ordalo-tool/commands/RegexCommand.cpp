// regex PATTERN [OPTIONS] [--check]: matches standard input and prints each match's named groups as a JSON
// object (or the list of all groups when the pattern names none), one line per match. --check compares
// our group numbers with ICU's own.
#include "ToolCommand.h"

#include "kit/QVRegex.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

ORDALO_TOOL_COMMAND("regex", "regex PATTERN [OPTIONS=19] [--check]  (text on standard input)", ToolApp::Core,
                    [](const QStringList &args) {
                        QStringList rest = args;
                        // --check is removed wherever it appears. The remaining one or two
                        // arguments are the pattern and the optional numeric options.
                        const bool check = rest.removeAll(QStringLiteral("--check")) > 0;
                        if (rest.isEmpty() || rest.size() > 2)
                            return tool::usageError(QStringLiteral("regex PATTERN [OPTIONS=19] [--check]"));
                        bool ok = true;
                        // With no options argument the default options are used. A value that is
                        // not an unsigned integer is a usage error.
                        const quint64 options =
                            rest.size() == 2 ? rest.at(1).toULongLong(&ok) : QVRegex::kDefaultOptions;
                        if (!ok)
                            return tool::usageError(QStringLiteral("regex PATTERN [OPTIONS=19] [--check]"));
                        // In check mode nothing is read from standard input. The command prints
                        // "ok", or the mismatch detail with exit code 1.
                        if (check) {
                            QString detail;
                            if (!QVRegex::groupNumbersAgreeWithEngine(rest.at(0), options, &detail)) {
                                tool::err(detail);
                                return 1;
                            }
                            tool::out(QStringLiteral("ok"));
                            return 0;
                        }
                        const QVRegex regex(rest.at(0), options);
                        if (!regex.isValid()) {
                            tool::err(QStringLiteral("the pattern does not compile"));
                            return 1;
                        }
                        // Standard input is opened through its C file handle and read completely,
                        // as UTF-8, before matching starts.
                        QFile input;
                        if (!input.open(stdin, QIODevice::ReadOnly))
                            return 1;
                        const QString text = QString::fromUtf8(input.readAll());
                        // The stop flag is never set, so every match in the text is printed, one
                        // compact JSON line each.
                        regex.enumerateMatchesInString(text, [&](const QVRegexMatch &match, bool *) {
                            QByteArray line;
                            // Without named groups, each match prints an array of every range's
                            // text by index, index 0 included.
                            if (regex.groupNameMappings().isEmpty()) {
                                QJsonArray groups;
                                for (qsizetype g = 0; g < match.numberOfRanges(); ++g)
                                    groups.append(match.inStringAt(g));
                                line = QJsonDocument(groups).toJson(QJsonDocument::Compact);
                            } else {
                                QJsonObject groups;
                                // With named groups, each match prints an object keyed by every
                                // group name from the pattern's name mappings.
                                for (const QString &name : regex.groupNameMappings().keys())
                                    groups.insert(name, match[name]);
                                line = QJsonDocument(groups).toJson(QJsonDocument::Compact);
                            }
                            tool::out(QString::fromUtf8(line));
                        });
                        return 0;
                    });
