// defaults KEY [VALUE]: prints a user default of the program, or sets it (true, false, whole numbers and other
// text as given; "-" removes it), e.g. `defaults ScriptingEnabled true`.
#include "ToolCommand.h"

#include "platform/defaults/QVUserDefaults.h"

#include "kit/Coercion.h"
#include "kit/QVError.h"

namespace {

int runDefaults(const QStringList &args)
{
    if (args.isEmpty() || args.size() > 2)
        return tool::usageError(QStringLiteral("defaults KEY [VALUE|-]"));
    QVUserDefaults &defaults = QVUserDefaults::standardUserDefaults();
    const QString &key = args[0];
    if (args.size() == 1) {
        const QVariant value = defaults.objectForKey(key);
        if (qv::isNil(value))
            return 1;
        tool::out(value.typeId() == QMetaType::Bool ? QString::fromLatin1(value.toBool() ? "true" : "false")
                                                    : qv::toString(value));
        return 0;
    }
    const QString &text = args[1];
    bool isNumber = false;
    const qlonglong number = text.toLongLong(&isNumber);
    if (text == QLatin1String("-"))
        defaults.removeObjectForKey(key);
    else if (text == QLatin1String("true") || text == QLatin1String("false"))
        defaults.setBool(text == QLatin1String("true"), key);
    else if (isNumber)
        defaults.setInteger(number, key);
    else
        defaults.setObjectForKey(text, key);
    QVError error;
    if (!defaults.synchronize(&error)) {
        tool::err(error.localizedDescription());
        return 1;
    }
    return 0;
}

} // namespace

ORDALO_TOOL_COMMAND("defaults", "defaults KEY [VALUE|-]", ToolApp::Core, runDefaults);
