// ejson-demo: prints the extended JSON of a map holding a date, a decimal, bytes, a text, a number, a null,
// a NaN and a URL, the cases the coder must get right. ejson-decode: reads extended JSON from standard input
// and prints it back.
#include "ToolCommand.h"

#include "kit/QVDecimal.h"
#include "kit/QVEJSON.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <QUrl>

#include <cmath>

namespace {
// Takes no arguments and prints one fixed map through QVEJSON::toJSONShared; it returns 1 only
// when the coder gives no JSON form for the map.
int runDemo(const QStringList &args)
{
    if (!args.isEmpty())
        return tool::usageError(QStringLiteral("ejson-demo"));
    // NaN and null appear both as map values and inside the list, so both the map path and the
    // list path of the coder see each of them; the date is UTC with milliseconds, the decimals are
    // QVDecimal values rather than doubles, the text holds non-ASCII letters and quotes, and the
    // URL holds a space.
    const QVariantMap demo{
        {QStringLiteral("date"), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678), QTimeZone::utc())},
        {QStringLiteral("decimal"), QVariant::fromValue(QVDecimal::fromString(u"12.50"))},
        {QStringLiteral("negativeDecimal"), QVariant::fromValue(QVDecimal::fromString(u"-0.07"))},
        {QStringLiteral("bytes"), QByteArray("\x01\x02\x03", 3)},
        {QStringLiteral("text"), QStringLiteral("Grüße \"quoted\"")},
        {QStringLiteral("number"), 7},
        {QStringLiteral("null"), QVariant::fromValue(nullptr)},
        {QStringLiteral("notANumber"), std::nan("")},
        {QStringLiteral("url"), QUrl(QStringLiteral("https://example.com/a b"))},
        {QStringLiteral("list"), QVariantList{std::nan(""), 1, QVariant::fromValue(nullptr)}}};
    // An empty optional is the coder's way of saying the value has no JSON form.
    const std::optional<QString> json = QVEJSON::toJSONShared(demo);
    if (!json) {
        tool::err(QStringLiteral("the value has no JSON form"));
        return 1;
    }
    tool::out(*json);
    return 0;
}
} // namespace

ORDALO_TOOL_COMMAND("ejson-demo", "ejson-demo", ToolApp::Core, runDemo);

ORDALO_TOOL_COMMAND("ejson-decode", "ejson-decode  (extended JSON on standard input)", ToolApp::Core,
                    [](const QStringList &args) {
                        if (!args.isEmpty())
                            return tool::usageError(QStringLiteral("ejson-decode"));
                        // The QFile wraps the process's standard input handle, and readAll reads
                        // until the input ends.
                        QFile input;
                        if (!input.open(stdin, QIODevice::ReadOnly))
                            return 1;
                        const QVariant value = QVEJSON::fromJSONShared(input.readAll());
                        // An invalid QVariant is how the decoder reports input it could not parse.
                        if (!value.isValid()) {
                            tool::err(QStringLiteral("not JSON"));
                            return 1;
                        }
                        // Encodes the decoded value again, so the output shows how it comes back;
                        // if that fails, an empty line is printed and the status is 1.
                        const std::optional<QString> json = QVEJSON::toJSONShared(value);
                        tool::out(json.value_or(QString()));
                        return json ? 0 : 1;
                    });
