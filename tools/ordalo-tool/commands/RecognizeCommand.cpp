// ordalo-tool recognize: the recognition result of one PDF (or plain-text fixture) as one JSON object.

#include "ToolCommand.h"

#include "recognition/RecognitionJson.h"
#include "recognition/Recognizer.h"

#include <QJsonDocument>

ORDALO_TOOL_COMMAND("recognize", "recognize FILE.pdf|FILE.txt [--currency EUR] [--taxes 19,7] [--us-dates]",
                    ToolApp::Core, [](const QStringList &args) {
                        const QString usage =
                            QStringLiteral("recognize FILE.pdf|FILE.txt [--currency EUR] [--taxes 19,7] [--us-dates]");
                        // The first argument that does not start with "--" is the file; a second
                        // one is a usage error.
                        QString path;
                        Recognizer::Options options;
                        for (qsizetype i = 0; i < args.size(); ++i) {
                            const QString &arg = args.at(i);
                            // A value-taking option given as the last argument falls through to
                            // the final branch, because it starts with "--", and is a usage error.
                            if (arg == QLatin1String("--currency") && i + 1 < args.size()) {
                                options.defaultCurrency = args.at(++i).toUpper();
                            } else if (arg == QLatin1String("--taxes") && i + 1 < args.size()) {
                                // An unreadable tax list such as "19;x" gives an empty optional
                                // and a usage error; "19,7" is the list form the usage line shows.
                                const auto taxes = Recognizer::parseTaxes(args.at(++i));
                                if (!taxes)
                                    return tool::usageError(usage);
                                options.taxes = *taxes;
                            } else if (arg == QLatin1String("--us-dates")) {
                                options.dateFormatMDY = true;
                            } else if (path.isEmpty() && !arg.startsWith(QLatin1String("--"))) {
                                path = arg;
                            } else {
                                return tool::usageError(usage);
                            }
                        }
                        if (path.isEmpty())
                            return tool::usageError(usage);
                        QVError error;
                        // Yields the result, or fills error with the message printed on failure.
                        const auto result = Recognizer::recognizeFile(path, options, &error);
                        if (!result) {
                            tool::err(error.localizedDescription());
                            return 1;
                        }
                        // The whole result is printed as one indented JSON object.
                        tool::out(QString::fromUtf8(
                            QJsonDocument(qv::recognitionJsonObject(*result)).toJson(QJsonDocument::Indented)));
                        return 0;
                    });
